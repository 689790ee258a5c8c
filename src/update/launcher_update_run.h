#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "core/environment.h"
#include "core/platform/process_start.h"

class WorkerSignals;

// What a self-update does to the system at its end; tests replace some of it. Empty members
// take their defaults.
struct LauncherUpdateSteps {
    // Writes the new executable (the verified bytes) at `target`; throws on failure. The
    // default writes and forces it to disk, with `like`'s modification time, and the
    // permissions of the executable it replaces.
    std::function<void(const QByteArray& bytes, const QString& target, const QString& like,
                       const QString& replaced)>
        write_executable;
    std::function<void(const platform::ProcessStart&)> start;  // default: platform::start_detached
    std::function<void()> release_guard;  // default: platform::release_single_instance
    std::function<void()> take_guard;     // again, after a failed start
    // Ends the process at once with code 0, without clean-up (the default never returns).
    std::function<void()> end_process;
};

// One self-update: downloads the new launcher executable into DOSSIER_TEMP, rejects a file too
// small to be one, checks its Ed25519 signature against the build's key, then in packaged mode
// moves the running executable aside as ".old", writes the verified bytes in its place, lets go
// of the single-instance guard, starts the new executable detached and ends the process. In
// development mode nothing is moved. Runs on the check worker, one run at a time in the
// process, and reaches the window only through `signals`; the caller runs the local status
// scan when run() returns.
class LauncherUpdateRun {
public:
    enum class End {
        Replaced,          // the new launcher runs; returned only when end_process returns
        DevelopmentReady,  // "MAJ prête (Mode Dev)": nothing replaced
        Failed,            // "Échec de la MAJ": the running executable is where it was
    };

    static constexpr qint64 kSizeFloor = 5000000;  // bytes: 5 x 10^6, not 5 MiB

    LauncherUpdateRun(const LauncherEnvironment& env, WorkerSignals& signals,
                      LauncherUpdateSteps steps = {});

    // `signature` is the version record's signature_launcher.
    End run(const QString& url, const std::optional<QString>& signature);

    int timeout_s = 10;  // connect and idle time-out of the download

private:
    QByteArray download(const QString& url);
    void check_signature(const QByteArray& bytes, const std::optional<QString>& signature) const;
    void replace(const QByteArray& bytes);
    void put_back(const QString& reason) const;

    const LauncherEnvironment& env_;
    WorkerSignals& signals_;
    LauncherUpdateSteps steps_;
    const QString downloaded_;
};

// The default of LauncherUpdateSteps::write_executable.
void write_executable(const QByteArray& bytes, const QString& target, const QString& like,
                      const QString& replaced);
