#include "update/launcher_update_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/logging.h"
#include "core/platform/flush_to_disk.h"
#include "core/platform/process_exit.h"
#include "core/platform/single_instance.h"
#include "core/worker_signals.h"
#include "texts/failure_reason.h"
#include "update/download_loop.h"
#include "update/file_digest.h"
#include "update/https_client.h"
#include "update/launcher_attempt.h"
#include "update/launcher_environment.h"
#include "update/launcher_signature.h"
#include "update/write_failure.h"

namespace {

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

std::filesystem::path fs_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

std::error_code rename_path(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(fs_path(from), fs_path(to), error);
    return error;
}

std::runtime_error rename_failure(const QString& from, const QString& to,
                                  const std::error_code& error) {
    return failure(QStringLiteral("Impossible de renommer %1 en %2 : %3")
                       .arg(from, to, QString::fromStdString(error.message())));
}

void rename_file(const QString& from, const QString& to) {
    if (const std::error_code error = rename_path(from, to)) {
        throw rename_failure(from, to, error);
    }
}

void force_to_disk(QFile& file) {
    if (!file.flush() || !platform::flush_to_disk(file.handle())) {
        throw write_failure(file);
    }
}

}  // namespace

void write_executable(QByteArrayView bytes, const QString& target, const QString& like,
                      const QString& replaced) {
    QFile file(target);
    // New only: the running executable was just moved away, whatever stands there now is not
    // to be written through.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        throw failure(QStringLiteral("%1 : %2").arg(target, file.errorString()));
    }
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        throw write_failure(file);
    }
    force_to_disk(file);
    // The downloaded file's time; the permissions of the executable it replaces (a download is
    // not executable where that is a permission).
    if (!file.setFileTime(QFileInfo(like).lastModified(), QFileDevice::FileModificationTime) ||
        !file.setPermissions(QFile::permissions(replaced))) {
        throw failure(QStringLiteral("%1 : %2").arg(target, file.errorString()));
    }
}

LauncherUpdateRun::LauncherUpdateRun(const LauncherEnvironment& env, WorkerSignals& signals,
                                     LauncherUpdateSteps steps)
    : env_(env),
      signals_(signals),
      steps_(std::move(steps)),
      downloaded_(env.dossier_temp + QStringLiteral("/Launcher_Update.exe")) {
    if (!steps_.write_executable) {
        steps_.write_executable = &::write_executable;
    }
    if (!steps_.start) {
        steps_.start = &platform::start_detached;
    }
    if (!steps_.wait) {
        steps_.wait = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    }
    if (!steps_.release_guard) {
        steps_.release_guard = &platform::release_single_instance;
    }
    if (!steps_.take_guard) {
        steps_.take_guard = [name = env.mutex_name.toUtf8()] {
            platform::take_single_instance(name.constData());
        };
    }
    if (!steps_.guard_taken) {
        steps_.guard_taken = [name = env.mutex_name.toUtf8()] {
            return platform::single_instance_taken(name.constData());
        };
    }
    if (!steps_.rename) {
        steps_.rename = &rename_path;
    }
    if (!steps_.end_process) {
        // Without closing the window or waiting for any worker: the new launcher runs.
        steps_.end_process = [] { platform::end_process(EXIT_SUCCESS); };
    }
}

LauncherUpdateRun::End LauncherUpdateRun::run(const QString& url,
                                              const std::optional<QString>& signature,
                                              const QString& announced) {
    // One at a time in the process: a second check that finds the newer launcher too (after a
    // language change, say) waits, then tries again unless the first one ended the process.
    static std::mutex one_at_a_time;
    const std::lock_guard lock(one_at_a_time);
    failure_.clear();
    reason_.reset();
    try {
        return attempt(url, signature, announced);
    } catch (const std::exception& error) {
        failure_ = QString::fromUtf8(error.what());
        if (const auto* reasoned = dynamic_cast<const ReasonedFailure*>(&error)) {
            reason_ = std::make_shared<const ReasonedFailure>(*reasoned);
        }
        vlog::error(fill_placeholder(QStringLiteral("Erreur MAJ Launcher: {}"), failure_));
        // Nothing refused stays on disk to be taken for a launcher later.
        QFile::remove(downloaded_);
        Q_EMIT signals_.status_updated(QStringLiteral("Échec de la MAJ"));
        return End::Failed;
    }
}

LauncherUpdateRun::End LauncherUpdateRun::attempt(const QString& url,
                                                  const std::optional<QString>& signature,
                                                  const QString& announced) {
    launcher_public_key(env_.launcher_public_key);  // a build that accepts none fetches none
    QFile file(downloaded_);
    download(url, file);
    // Checked, hashed and copied from the file this run wrote and still holds open, mapped
    // rather than read into memory.
    const uchar* mapped = file.map(0, file.size());
    if (mapped == nullptr) {
        throw failure(QStringLiteral("%1 : %2").arg(downloaded_, file.errorString()));
    }
    const QByteArrayView bytes(mapped, file.size());
    check_signature(bytes, signature);
    Sha256 hash;
    hash.add(bytes);
    const QString digest = QString::fromStdString(hash.hex());
    if (env_.packaged && !env_.executable_path.isEmpty() &&
        QFileInfo::exists(env_.executable_path) && sha256_file(env_.executable_path) == digest) {
        vlog::warning(fill_placeholder(
            QStringLiteral("Le launcher servi pour la v{} est celui qui tourne déjà : il ne porte "
                           "pas cette version. Pas de remplacement."),
            announced));
        return End::AlreadyRunning;
    }
    Q_EMIT signals_.progress_val_updated(1.0);
    Q_EMIT signals_.progress_text_updated(QStringLiteral("100%"), QString());
    Q_EMIT signals_.status_updated(QStringLiteral("Application de la MAJ..."));
    vlog::info(QStringLiteral("Téléchargement du launcher validé : remplacement..."));
    if (!env_.packaged) {
        vlog::info(QStringLiteral("Mode DEV : Pas d'auto-remplacement."));
        Q_EMIT signals_.status_updated(QStringLiteral("MAJ prête (Mode Dev)"));
        return End::DevelopmentReady;
    }
    replace(bytes, announced, digest);
    return End::Replaced;
}

// Streams the body into `file`, made anew, and leaves it open for reading, forced to disk.
void LauncherUpdateRun::download(const QString& url, QFile& file) {
    if (!QDir().mkpath(env_.dossier_temp)) {
        throw failure(QStringLiteral("Impossible de créer %1").arg(env_.dossier_temp));
    }
    // Made anew: a file (or a link) left at the name is removed, never written through.
    QFile::remove(downloaded_);
    if (!file.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        throw failure(QStringLiteral("%1 : %2").arg(downloaded_, file.errorString()));
    }

    HttpsRequest request;
    request.url = url;
    request.connect_timeout_s = timeout_s;
    request.idle_timeout_s = timeout_s;
    request.ca_bundle = env_.ca_bundle;
    const auto too_large = [this](qint64 size) {
        return failure(QStringLiteral("Fichier du launcher trop grand (%1 octets) : %2 au plus.")
                           .arg(size)
                           .arg(size_ceiling));
    };
    std::optional<DownloadLoop> loop;
    https_get(
        request,
        [&](const HttpsResponseHead& head) {
            if (head.status >= 400 && head.status <= 599) {
                throw ReasonedFailure("err_http", "Réponse HTTP {}", QString::number(head.status),
                                      url);
            }
            // Refused before the body: the file would not be taken anyway.
            if (head.content_length.value_or(0) > size_ceiling) {
                throw too_large(*head.content_length);
            }
            loop.emplace(file, signals_, head.content_length.value_or(0), 0);
            return true;
        },
        [&](QByteArrayView chunk) {
            if (loop->written() + chunk.size() > size_ceiling) {
                throw too_large(loop->written() + chunk.size());
            }
            return loop->feed(chunk);
        });
    force_to_disk(file);

    if (file.size() < kSizeFloor) {
        vlog::error(fill_placeholder(QStringLiteral("Fichier téléchargé trop petit ({} octets). "
                                                    "C'est sûrement une page d'erreur web."),
                                     QString::number(file.size())));
        throw failure(
            QStringLiteral("Le fichier téléchargé est invalide ou corrompu (Trop petit)."));
    }
}

// Packaged, a refusal is a failure; in development mode it is only logged.
void LauncherUpdateRun::check_signature(QByteArrayView bytes,
                                        const std::optional<QString>& signature) const {
    try {
        verify_launcher_signature(bytes, signature, env_.launcher_public_key);
        vlog::info(QStringLiteral("Signature du nouveau launcher vérifiée."));
    } catch (const std::exception& refusal) {
        if (env_.packaged) {
            throw;
        }
        vlog::warning(QStringLiteral("Signature du nouveau launcher refusée : ") +
                      QString::fromUtf8(refusal.what()));
    }
}

void LauncherUpdateRun::replace(QByteArrayView bytes, const QString& announced,
                                const QString& digest) {
    const QString& exe = env_.executable_path;
    const QString& old = env_.old_exe;
    if (exe.isEmpty() || old.isEmpty()) {
        throw failure(QStringLiteral("Chemin du launcher inconnu"));
    }
    const QFileInfo exe_info(exe);
    const std::vector<std::string> environment =
        replacement_environment(QProcessEnvironment::systemEnvironment().toStringList());

    if (QFileInfo::exists(old) || QFileInfo(old).isSymLink()) {
        QFile::remove(old);  // a failure shows in the move
    }
    if (QFileInfo::exists(old) || QFileInfo(old).isSymLink()) {
        throw failure(QStringLiteral("Impossible de supprimer %1").arg(old));
    }
    // Before anything moves: the new launcher finds it at its first check.
    write_launcher_attempt(env_.data_dir, {announced, digest});
    if (const std::error_code error = steps_.rename(exe, old)) {
        forget_launcher_attempt(env_.data_dir);
        // A folder under Program Files: the way out, not "Access denied".
        if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
            throw write_failure(exe_info.absolutePath(), error);
        }
        throw rename_failure(exe, old, error);
    }

    try {
        steps_.write_executable(bytes, exe, downloaded_, old);
    } catch (const std::exception& error) {
        put_back(QString::fromUtf8(error.what()));
        throw;
    }
    // The new launcher takes the guard at its start: this one lets go first.
    steps_.release_guard();
    try {
        start_new_launcher({.executable = exe_info.filesystemAbsoluteFilePath(),
                            .working_dir = exe_info.absoluteDir().filesystemAbsolutePath(),
                            .environment_entries = environment,
                            .windows_flags = platform::kDetachedProcess});
    } catch (const std::exception& error) {
        steps_.take_guard();
        put_back(QString::fromUtf8(error.what()));
        throw;
    }
    // This one ends only for a launcher that runs: one that exits at once, or hangs before it
    // holds the guard, leaves it to this one again.
    if (!wait_for_guard()) {
        steps_.take_guard();
        const QString reason =
            fill_placeholder(QStringLiteral("le nouveau launcher n'a pas pris la main en {} s"),
                             QString::number(guard_wait_s));
        put_back(reason);
        throw failure(reason);
    }
    vlog::info(QStringLiteral("Nouveau launcher lancé. Extinction !"));
    steps_.end_process();
}

// A start refused because the file is held is tried again; any other refusal is final.
void LauncherUpdateRun::start_new_launcher(const platform::ProcessStart& start) const {
    for (int retry = 1;; ++retry) {
        try {
            steps_.start(start);
            return;
        } catch (const std::system_error& refusal) {
            if (retry > kHeldStartRetries || !platform::start_refused_as_held(refusal)) {
                throw;
            }
            vlog::warning(QStringLiteral("Nouveau launcher retenu par un autre programme (%1) : "
                                         "nouvel essai dans %2 s (%3/%4)")
                              .arg(QString::fromUtf8(refusal.what()))
                              .arg(kHeldStartPause.count())
                              .arg(retry)
                              .arg(kHeldStartRetries));
            steps_.wait(kHeldStartPause);
        }
    }
}

QString LauncherUpdateRun::failure_text(const TextDictionary& texts) const {
    return reason_ ? reason_->text(texts) : failure_;
}

bool LauncherUpdateRun::wait_for_guard() const {
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::seconds(guard_wait_s);
    for (;;) {
        if (steps_.guard_taken()) {
            return true;
        }
        if (clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// After a failed copy or start, or a new launcher that did not take over: the launcher goes
// back under its own name, for the next start to try again.
void LauncherUpdateRun::put_back(const QString& reason) const {
    vlog::warning(QStringLiteral("Remplacement du launcher abandonné (%1) : retour de %2")
                      .arg(reason, env_.old_exe));
    forget_launcher_attempt(env_.data_dir);
    // A new launcher still running cannot be deleted on Windows, only renamed.
    if (!QFile::remove(env_.executable_path) && QFileInfo::exists(env_.executable_path)) {
        const QString aside = env_.executable_path + QStringLiteral(".refused");
        QFile::remove(aside);
        QFile::rename(env_.executable_path, aside);
    }
    try {
        rename_file(env_.old_exe, env_.executable_path);
    } catch (const std::exception& error) {
        vlog::critical(QString::fromUtf8(error.what()));
    }
}
