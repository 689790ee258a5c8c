#include "core/startup.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "core/crash_handler.h"
#include "core/logging.h"
#include "core/platform/console_output.h"
#include "core/platform/environment_variable.h"
#include "core/platform/process_info.h"
#include "core/platform/single_instance.h"
#include "core/window_raise_channel.h"

void clean_old_exe(const QString& old_exe) {
    const std::filesystem::path path(old_exe.toStdU16String());
    for (int attempt = 1;; ++attempt) {
        std::error_code error;
        if (std::filesystem::remove(path, error) || attempt == 10) {
            return;  // removed, or left for the next start
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

void start_old_exe_removal(const LauncherEnvironment& env) {
    if (env.started_from_update) {
        std::thread(clean_old_exe, env.old_exe).detach();
    }
}

bool take_guard_at_start(const LauncherEnvironment& env) {
    const QByteArray name = env.mutex_name.toUtf8();
    // Started by a self-update, whose old launcher looks at the guard until this one holds it:
    // a take that meets such a look tries again a moment later.
    const int attempts = env.started_from_update ? 50 : 1;
    for (int attempt = 1;; ++attempt) {
        if (platform::take_single_instance(name.constData())) {
            return true;
        }
        if (attempt == attempts) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void leave_to_first_instance(const WindowRaiseChannel& channel) {
    if (channel.ask_to_raise()) {
        vlog::info(
            QStringLiteral("Launcher déjà ouvert : sa fenêtre est ramenée au premier plan, "
                           "ce démarrage s'arrête"));
    } else if (platform::other_instance_elevated()) {
        vlog::info(
            QStringLiteral("Launcher déjà ouvert en administrateur : ce démarrage s'arrête"));
    } else {
        vlog::info(QStringLiteral("Launcher déjà ouvert : ce démarrage s'arrête"));
    }
}

LauncherEnvironment prepare_startup(const LauncherEnvironment& built) {
    LauncherEnvironment env = built;
    bool bundle_missing = false;
    if (env.packaged) {
        const QFileInfo bundle(env.ca_bundle);
        if (bundle.isFile() && bundle.size() > 0) {
            platform::set_environment_variable(
                "SSL_CERT_FILE", QDir::toNativeSeparators(env.ca_bundle).toStdString());
        } else {
            // Kept all the same: the portable folder trusts its bundle alone, and every request
            // then fails saying the bundle is missing, where the system's store would refuse
            // the server as an untrusted certificate.
            bundle_missing = true;
        }
        env.started_from_update = !env.old_exe.isEmpty() && QFileInfo::exists(env.old_exe);
    } else {
        env.ca_bundle.clear();
    }
    if (!QDir().mkpath(env.data_dir)) {
        throw std::runtime_error("dossier de données impossible à créer");
    }
    const bool console = platform::has_standard_output();
    if (console) {
        platform::use_utf8_console();
    }
    vlog::init(env.log_file, console);
    if (bundle_missing) {
        vlog::warning(QStringLiteral("Fichier de certificats absent ou vide : ") + env.ca_bundle);
    }
    install_crash_handler();
    return env;
}
