#pragma once

#include <QByteArrayView>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

#include "core/environment.h"
#include "core/platform/process_start.h"
#include "texts/failure_reason.h"

class QFile;
class WorkerSignals;

// What a self-update does to the system at its end; tests replace some of it. Empty members
// take their defaults.
struct LauncherUpdateSteps {
    // Writes the new executable (the verified bytes) at `target`; throws on failure. The
    // default writes and forces it to disk, with `like`'s modification time, and the
    // permissions of the executable it replaces.
    std::function<void(QByteArrayView bytes, const QString& target, const QString& like,
                       const QString& replaced)>
        write_executable;
    std::function<void(const platform::ProcessStart&)> start;  // default: platform::start_detached
    // The pause before a start held by another program is tried again.
    std::function<void(std::chrono::milliseconds)> wait;  // default: std::this_thread::sleep_for
    std::function<void()> release_guard;  // default: platform::release_single_instance
    std::function<void()> take_guard;     // again, after a failed start
    // Whether another process (the new launcher) holds the guard now.
    std::function<bool()> guard_taken;  // default: platform::single_instance_taken
    // Ends the process at once with code 0, without clean-up (the default never returns).
    std::function<void()> end_process;
    // Renames `from` to `to` (the running executable to ".old"); the default is the file
    // system's rename. Tests stand for a folder the player's rights do not reach.
    std::function<std::error_code(const QString& from, const QString& to)> rename;
};

// One self-update: streams the new launcher executable into DOSSIER_TEMP (refusing one too
// small to be one, or past a bound), checks its Ed25519 signature against the build's key,
// then in packaged mode moves the running executable aside as ".old", writes the verified
// bytes in its place, remembers the attempt in the data folder, lets go of the
// single-instance guard, starts the new executable detached and ends the process once the new
// one holds the guard. In development mode nothing is moved. Runs on the check worker, one run
// at a time in the process, and reaches the window only through `signals`.
class LauncherUpdateRun {
public:
    enum class End {
        Replaced,          // the new launcher runs; returned only when end_process returns
        DevelopmentReady,  // "MAJ prête (Mode Dev)": nothing replaced
        AlreadyRunning,    // the file served is the launcher that runs: nothing replaced
        Failed,            // "Échec de la MAJ": the running executable is where it was
    };

    static constexpr qint64 kSizeFloor = 5000000;              // bytes: 5 x 10^6, not 5 MiB
    static constexpr qint64 kSizeCeiling = qint64{256} << 20;  // bytes: 256 MiB
    // A new file may be held a moment (a virus scan right after it is written): a start refused
    // for that is tried again this many times, this far apart, before the update is undone.
    static constexpr int kHeldStartRetries = 5;
    static constexpr std::chrono::seconds kHeldStartPause{1};

    LauncherUpdateRun(const LauncherEnvironment& env, WorkerSignals& signals,
                      LauncherUpdateSteps steps = {});

    // `signature` is the version record's signature_launcher, `announced` its
    // launcher_version (remembered with the file's digest).
    End run(const QString& url, const std::optional<QString>& signature, const QString& announced);

    // The description of what failed, after a run that ended in End::Failed: in the language
    // of `texts` where the failure has words of its own (a protected folder), else French.
    QString failure_text(const TextDictionary& texts) const;

    int timeout_s = 10;                  // connect and idle time-out of the download
    int guard_wait_s = 20;               // how long the new launcher has to take the guard
    qint64 size_ceiling = kSizeCeiling;  // the largest file taken

private:
    End attempt(const QString& url, const std::optional<QString>& signature,
                const QString& announced);
    void download(const QString& url, QFile& file);
    void check_signature(QByteArrayView bytes, const std::optional<QString>& signature) const;
    void replace(QByteArrayView bytes, const QString& announced, const QString& digest);
    void start_new_launcher(const platform::ProcessStart& start) const;
    bool wait_for_guard() const;
    void put_back(const QString& reason) const;

    const LauncherEnvironment& env_;
    WorkerSignals& signals_;
    LauncherUpdateSteps steps_;
    const QString downloaded_;
    QString failure_;
    std::shared_ptr<const ReasonedFailure> reason_;  // of the failure, when it has one
};

// The default of LauncherUpdateSteps::write_executable.
void write_executable(QByteArrayView bytes, const QString& target, const QString& like,
                      const QString& replaced);
