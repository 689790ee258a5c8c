#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// The settings a launcher program was built with (cmake/BuildSettings.cmake). The logic library
// never reads the generated build_settings.h itself: a program hands them over
// (core/build_settings_values.h), so that two programs on the same library can be built
// differently (the self-update test runs an older and a newer launcher).
struct BuildSettings {
    bool packaged = false;
    QString update_server;
    QString invite_url;
    QString discord_client_id;
    bool discord_presence = false;
    QString mutex_name;
    QString ca_bundle_name;
    QString source_dir;
    QString launcher_version;     // VERSION_LAUNCHER
    QString launcher_public_key;  // base64 of the raw Ed25519 key; empty: none
};

// What the waits between the tries of a download read; an empty member takes the system's
// (tests give their own, so that nothing sleeps).
struct RetryClock {
    std::function<void(std::chrono::milliseconds)> sleep;  // one slice of a wait
    std::function<double()> jitter;                        // a draw in [-1, 1]
    std::function<QDateTime()> now;                        // for a "Retry-After" date
};

// Everything the launcher takes from where and how it was built and started: the mode, the
// path table and the server addresses. The entry fills it from the build settings; tests fill
// their own with temporary folders and a local server.
struct LauncherEnvironment {
    bool packaged = false;
    QString version_launcher;     // VERSION_LAUNCHER
    QString launcher_public_key;  // trusted key of a new launcher (base64); empty: none
    QString mutex_name;           // the single-instance guard's name

    QString base_dir;         // BASE_DIR
    QString bundle_dir;       // BUNDLE_DIR (":/bundle" in packaged mode: the Qt resources)
    QString data_dir;         // DATA_DIR
    QString temp_dir;         // the system temporary folder
    QString dossier_temp;     // DOSSIER_TEMP: temp_dir + "Vantrel_TempMaj"
    QString data_file;        // DATA_FILE: external theme document
    QString user_prefs_file;  // USER_PREFS_FILE
    QString dossier_assets;   // DOSSIER_ASSETS
    QString log_file;         // LOG_FILE

    QString executable_path;           // the running launcher executable (packaged mode)
    QString old_exe;                   // executable_path + ".old" (packaged mode)
    bool started_from_update = false;  // packaged, with an ".old" beside it at start
    QString ca_bundle;  // CA bundle given to every request; empty: default trust store
    RetryClock retry_clock;

    QString url_version_json;        // URL_VERSION_JSON
    QString url_manifest;            // URL_MANIFEST
    QString lien_discord;            // LIEN_DISCORD
    QString discord_client_id;       // DISCORD_CLIENT_ID
    bool discord_available = false;  // DISCORD_AVAILABLE

    // Free bytes on the volume of a folder that exists; nothing when unknown. Empty: the
    // system's answer. Tests set it, to stand for a disk that is nearly full.
    std::function<std::optional<qint64>(const QString& folder)> free_space;

    // The path table of a launcher whose BASE_DIR, BUNDLE_DIR and temporary folder are given;
    // addresses from `server` (base address of the update server, no trailing slash), the
    // identifiers and versions from `built`.
    static LauncherEnvironment make(const BuildSettings& built, bool packaged,
                                    const QString& base_dir, const QString& bundle_dir,
                                    const QString& temp_dir, const QString& server);

    // The launcher as built: mode, addresses and identifiers from the build settings.
    static LauncherEnvironment from_build(const BuildSettings& built,
                                          const QString& executable_path);
    // The same in the given mode (development: the source folder; packaged: the folder of
    // `executable_path`, the bundle in the resources, the CA bundle beside the executable).
    static LauncherEnvironment for_mode(const BuildSettings& built, bool packaged,
                                        const QString& executable_path);
};

// NOM_EXECUTABLE: fixed in the program.
inline const QString NOM_EXECUTABLE = QStringLiteral("Game.exe");
