#pragma once
// The generated build settings as a BuildSettings value. For programs only (the entry, tests,
// benchmarks): the logic library is handed the value and never includes build_settings.h.

#include "build_settings.h"
#include "core/environment.h"

namespace {  // one copy per program file: two programs may be built with different settings

[[maybe_unused]] BuildSettings build_settings_values() {
    BuildSettings built;
    built.packaged = build_settings::kPackaged;
    built.update_server = QString::fromUtf8(build_settings::kUpdateServer);
    built.invite_url = QString::fromUtf8(build_settings::kInviteUrl);
    built.discord_client_id = QString::fromUtf8(build_settings::kDiscordClientId);
    built.discord_presence = build_settings::kDiscordPresence;
    built.mutex_name = QString::fromUtf8(build_settings::kMutexName);
    built.ca_bundle_name = QString::fromUtf8(build_settings::kCaBundleName);
    built.source_dir = QString::fromUtf8(build_settings::kSourceDir);
    built.launcher_version = QString::fromUtf8(build_settings::kLauncherVersion);
    built.launcher_public_key = QString::fromUtf8(build_settings::kLauncherPublicKey);
    return built;
}

}  // namespace
