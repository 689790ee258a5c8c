#include "update/launcher_update_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "core/logging.h"
#include "core/platform/flush_to_disk.h"
#include "core/platform/process_exit.h"
#include "core/platform/single_instance.h"
#include "core/worker_signals.h"
#include "texts/failure_reason.h"
#include "update/download_loop.h"
#include "update/https_client.h"
#include "update/launcher_environment.h"
#include "update/launcher_signature.h"
#include "update/write_failure.h"

namespace {

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

std::filesystem::path fs_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

void rename_file(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(fs_path(from), fs_path(to), error);
    if (error) {
        throw failure(QStringLiteral("Impossible de renommer %1 en %2 : %3")
                          .arg(from, to, QString::fromStdString(error.message())));
    }
}

void force_to_disk(QFile& file) {
    if (!file.flush() || !platform::flush_to_disk(file.handle())) {
        throw write_failure(file);
    }
}

}  // namespace

void write_executable(const QByteArray& bytes, const QString& target, const QString& like,
                      const QString& replaced) {
    QFile file(target);
    // New only: the running executable was just moved away, whatever stands there now is not
    // to be written through.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        throw failure(QStringLiteral("%1 : %2").arg(target, file.errorString()));
    }
    if (file.write(bytes) != bytes.size()) {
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
    if (!steps_.release_guard) {
        steps_.release_guard = &platform::release_single_instance;
    }
    if (!steps_.take_guard) {
        steps_.take_guard = [name = env.mutex_name.toUtf8()] {
            platform::take_single_instance(name.constData());
        };
    }
    if (!steps_.end_process) {
        // Without closing the window or waiting for any worker: the new launcher runs.
        steps_.end_process = [] { platform::end_process(EXIT_SUCCESS); };
    }
}

LauncherUpdateRun::End LauncherUpdateRun::run(const QString& url,
                                              const std::optional<QString>& signature) {
    // One at a time in the process: a second check that finds the newer launcher too (after a
    // language change, say) waits, then tries again unless the first one ended the process.
    static std::mutex one_at_a_time;
    const std::lock_guard lock(one_at_a_time);
    try {
        const QByteArray bytes = download(url);
        check_signature(bytes, signature);
        Q_EMIT signals_.progress_val_updated(1.0);
        Q_EMIT signals_.progress_text_updated(QStringLiteral("100%"), QString());
        Q_EMIT signals_.status_updated(QStringLiteral("Application de la MAJ..."));
        vlog::info(QStringLiteral("Téléchargement du launcher validé : remplacement..."));
        if (!env_.packaged) {
            vlog::info(QStringLiteral("Mode DEV : Pas d'auto-remplacement."));
            Q_EMIT signals_.status_updated(QStringLiteral("MAJ prête (Mode Dev)"));
            return End::DevelopmentReady;
        }
        replace(bytes);
        return End::Replaced;
    } catch (const std::exception& error) {
        vlog::error(fill_placeholder(QStringLiteral("Erreur MAJ Launcher: {}"),
                                     QString::fromUtf8(error.what())));
        Q_EMIT signals_.status_updated(QStringLiteral("Échec de la MAJ"));
        return End::Failed;
    }
}

QByteArray LauncherUpdateRun::download(const QString& url) {
    if (!QDir().mkpath(env_.dossier_temp)) {
        throw failure(QStringLiteral("Impossible de créer %1").arg(env_.dossier_temp));
    }
    // Made anew: a file (or a link) left at the name is removed, never written through.
    QFile::remove(downloaded_);
    QFile file(downloaded_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        throw failure(QStringLiteral("%1 : %2").arg(downloaded_, file.errorString()));
    }

    HttpsRequest request;
    request.url = url;
    request.connect_timeout_s = timeout_s;
    request.idle_timeout_s = timeout_s;
    request.ca_bundle = env_.ca_bundle;
    // The bytes checked are the bytes received, kept as they arrive: whatever reaches the file
    // in a shared temporary folder later does not count.
    QByteArray bytes;
    std::optional<DownloadLoop> loop;
    https_get(
        request,
        [&](const HttpsResponseHead& head) {
            if (head.status >= 400 && head.status <= 599) {
                throw ReasonedFailure("err_http", "Réponse HTTP {}", QString::number(head.status),
                                      url);
            }
            loop.emplace(file, signals_, head.content_length.value_or(0), 0);
            return true;
        },
        [&](QByteArrayView chunk) {
            bytes.append(chunk);
            return loop->feed(chunk);
        });
    force_to_disk(file);
    file.close();

    if (bytes.size() < kSizeFloor) {
        vlog::error(fill_placeholder(QStringLiteral("Fichier téléchargé trop petit ({} octets). "
                                                    "C'est sûrement une page d'erreur web."),
                                     QString::number(bytes.size())));
        throw failure(
            QStringLiteral("Le fichier téléchargé est invalide ou corrompu (Trop petit)."));
    }
    return bytes;
}

// Packaged, a refusal is a failure; in development mode it is only logged.
void LauncherUpdateRun::check_signature(const QByteArray& bytes,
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

void LauncherUpdateRun::replace(const QByteArray& bytes) {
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
    rename_file(exe, old);

    try {
        steps_.write_executable(bytes, exe, downloaded_, old);
    } catch (const std::exception& error) {
        put_back(QString::fromUtf8(error.what()));
        throw;
    }
    // The new launcher takes the guard at its start: this one lets go first.
    steps_.release_guard();
    try {
        steps_.start({.executable = exe_info.filesystemAbsoluteFilePath(),
                      .working_dir = exe_info.absoluteDir().filesystemAbsolutePath(),
                      .environment_entries = environment,
                      .windows_flags = platform::kDetachedProcess});
    } catch (const std::exception& error) {
        steps_.take_guard();
        put_back(QString::fromUtf8(error.what()));
        throw;
    }
    vlog::info(QStringLiteral("Nouveau launcher lancé. Extinction !"));
    steps_.end_process();
}

// After a failed copy or start: the launcher goes back under its own name, for the next check
// to try again.
void LauncherUpdateRun::put_back(const QString& reason) const {
    vlog::warning(QStringLiteral("Remplacement du launcher abandonné (%1) : retour de %2")
                      .arg(reason, env_.old_exe));
    QFile::remove(env_.executable_path);
    try {
        rename_file(env_.old_exe, env_.executable_path);
    } catch (const std::exception& error) {
        vlog::critical(QString::fromUtf8(error.what()));
    }
}
