#include "update/install_run.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/logging.h"
#include "core/worker_signals.h"
#include "update/archive_download.h"
#include "update/archive_extract.h"
#include "update/copy_tree.h"
#include "update/disk_space.h"
#include "update/download_retry.h"
#include "update/failure_status.h"
#include "update/file_digest.h"
#include "update/heal_run.h"
#include "update/write_failure.h"

InstallRun::InstallRun(const LauncherEnvironment& env, LauncherState& state, WorkerSignals& signals,
                       InstallTarget target, std::function<void(const QString&)> record_version)
    : env_(env),
      state_(state),
      signals_(signals),
      target_(std::move(target)),
      record_version_(std::move(record_version)),
      archive_(env.temp_dir + QStringLiteral("/maj_temp.zip")),
      extraction_(env.dossier_temp),
      ca_bundle_(env.ca_bundle),
      pace_(state.speed_limit) {}

InstallRun::End InstallRun::run() {
    // A leftover of an install cut short (a crash) goes at the next one.
    ExtractionFolder::remove_staging(state_.dossier_jeu.get());
    End end = End::Failed;
    try {
        end = download_and_install();
    } catch (const std::exception& failure) {
        fail(failure);
    }
    // After a failure or a cancel too: no hidden folder stays beside the player's game.
    extraction_.remove();
    return end;
}

InstallRun::End InstallRun::download_and_install() {
    state_.etat_telechargement = DownloadState::Downloading;
    show(ActionButton::Downloading);
    const std::optional<QString>& address = target_.address;
    vlog::info(fill_placeholder(QStringLiteral("Démarrage téléchargement : {}"),
                                address.value_or(QString())));
    const std::optional<QString>& version = target_.version;
    // The server's version is healed from the manifest; an older one (a rollback) is not.
    const bool heals = version && version == state_.version_distante.get();
    const std::pair<QString, QString> healed{address.value_or(QString()),
                                             version.value_or(QString())};
    std::unordered_set<std::string> written;
    if (!heals || state_.heal_pending.get() != healed) {
        const End end = download_and_copy([this] { return target_.address; }, true, written);
        if (end != End::Installed) return end;
    }
    if (heals) {
        state_.heal_pending.set(healed);
        const End end = heal(written);
        if (end != End::Installed) return end;
        state_.heal_pending.set(std::nullopt);
    }
    // An install that left no game to start is none: INSTALLER would come back.
    if (!state_.trouver_executable()) {
        throw std::runtime_error("L'exécutable du jeu manque après l'installation");
    }

    if (!version) {
        throw std::runtime_error("Aucune version à enregistrer");
    }
    record_version_(*target_.version);
    state_.etat_telechargement = DownloadState::Idle;
    Q_EMIT signals_.progress_val_updated(1.0);
    vlog::info(QStringLiteral("Installation terminée avec succès."));
    return End::Installed;
}

// Download, check, extraction and copy of the archive at `address`; `written` receives the
// files it put in the game folder.
InstallRun::End InstallRun::download_and_copy(
    const std::function<std::optional<QString>()>& address, bool may_check,
    std::unordered_set<std::string>& written) {
    status("dl_data", "Récupération des données...");
    const bool check = may_check && target_.digest.has_value();
    ArchiveDownload download{archive_, ca_bundle_, address, check, env_.retry_clock};
    download.before_writing = [this](const QString& url, qint64 rest, qint64 whole) {
        require_download_room(env_, {env_.temp_dir, state_.dossier_jeu.get(), rest, whole,
                                     [&] { return remote_unpacked_size(url, ca_bundle_); }});
    };
    download.pace = &pace_;
    download.retrying = [this](int seconds_left) {
        if (seconds_left > 0) {
            Q_EMIT signals_.status_updated(retry_status(*state_.t(), seconds_left));
        } else {
            status("dl_data", "Récupération des données...");
        }
    };
    const auto [end, digest] = paced_download(download);
    if (end == DownloadEnd::Paused) {
        status("dl_paused", "En pause");
        show(ActionButton::Resume);
        return End::Paused;
    }
    if (end == DownloadEnd::Cancelled) {
        delete_archive(archive_);
        cancelled();
        return End::Cancelled;
    }

    state_.etat_telechargement = DownloadState::Extracting;
    show(ActionButton::Extracting);
    Q_EMIT signals_.progress_val_updated(1.0);
    Q_EMIT signals_.progress_text_updated(QStringLiteral("100%"), QString());
    if (may_check) {
        check_integrity(digest);
    }
    extract();
    install(written);

    extraction_.remove();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    delete_archive(archive_);
    return End::Installed;
}

// The archive's download; what the speed limit held back goes to the log, a failure's too.
DownloadResult InstallRun::paced_download(const ArchiveDownload& download) {
    const auto log_account = [this] {
        const std::vector<DownloadPace::Span> account = pace_.take_account();
        if (!account.empty()) {
            vlog::info(QStringLiteral("Débit limité : ") + pace_account_text(account));
        }
    };
    try {
        const DownloadResult result =
            download_archive(download, state_.etat_telechargement, signals_);
        log_account();
        return result;
    } catch (...) {
        log_account();
        throw;
    }
}

// The folder made whole from the manifest; the whole base archive when it cannot be read in
// parts, and then only a check.
InstallRun::End InstallRun::heal(const std::unordered_set<std::string>& written) {
    // As during an extraction: a click waits; the fetch shows the download's own state.
    state_.etat_telechargement = DownloadState::Extracting;
    show(ActionButton::Extracting);
    HealRun run(env_, state_, signals_);
    HealRun::End end = run.run(written, true);
    if (end == HealRun::End::NeedsWholeArchive) {
        std::unordered_set<std::string> base_files;
        const End copied =
            download_and_copy([this] { return state_._url_base.get(); }, false, base_files);
        if (copied != End::Installed) return copied;
        end = run.run(base_files, false);
    }
    switch (end) {
        case HealRun::End::Paused:
            status("dl_paused", "En pause");
            show(ActionButton::Resume);
            return End::Paused;
        case HealRun::End::Cancelled:
            state_.heal_pending.set(std::nullopt);
            cancelled();
            return End::Cancelled;
        default: return End::Installed;
    }
}

void InstallRun::cancelled() {
    Q_EMIT signals_.progress_val_updated(0.0);
    Q_EMIT signals_.progress_text_updated(QString(), QString());
}

// The one failure path: the archive stays for the next attempt, the progress as it was.
void InstallRun::fail(const std::exception& failure) {
    state_.etat_telechargement = DownloadState::Idle;
    const QString description = QString::fromUtf8(failure.what());
    vlog::error(
        fill_placeholder(QStringLiteral("Erreur Fatale durant l'installation: {}"), description),
        failure);
    // What happened and what to do, in the window's language; the rest in the tooltip.
    const FailureStatus shown = failure_status(failure, *state_.t(), state_.lang_code.get());
    vlog::info(QStringLiteral("Détail de l'échec : ") + shown.detail);
    Q_EMIT signals_.status_updated(shown.text);
    Q_EMIT signals_.status_detail_updated(shown.detail);
    show(ActionButton::Retry);
}

// `computed` is the digest taken while downloading; it is missing when the archive was whole
// already (nothing was downloaded), and the archive is read again then.
void InstallRun::check_integrity(const std::optional<QString>& computed) {
    const std::optional<ExpectedDigest>& expected = target_.digest;
    if (!expected) {
        vlog::info(QStringLiteral("Téléchargement du jeu de base : Vérification hash ignorée."));
        return;
    }
    vlog::info(
        QStringLiteral("Vérification de l'intégrité %1 (Hash SHA-256)...").arg(expected->of));
    status("dl_verif", "Vérification...");
    const QString received = computed ? *computed : sha256_file(archive_);
    if (received != expected->digest) {
        vlog::warning(QStringLiteral("ATTENTION: Hash mismatch! Attendu: %1 | Reçu: %2")
                          .arg(expected->digest, received));
        // Known bad: the retry fetches it anew rather than judging the same bytes again.
        delete_archive(archive_);
        throw std::runtime_error("Archive corrompue (hash SHA-256 différent)");
    }
    vlog::info(QStringLiteral("Intégrité %1 validée avec succès.").arg(expected->of));
}

void InstallRun::extract() {
    status("dl_extract", "Extraction...");
    Q_EMIT signals_.progress_val_updated(0.0);
    const QString game_folder = state_.dossier_jeu.get();
    const QString folder = extraction_.make(game_folder);
    const ZipArchive archive(archive_);
    vlog::info(fill_placeholder(QStringLiteral("Extraction de {} fichiers..."),
                                QString::number(archive.entry_count())));
    // A clear message before anything is written, rather than a failure halfway: the files
    // go to the extraction folder, then to the game folder (a copy when on another volume).
    const qint64 needed = archive.declared_size();
    require_free_space(folder, needed);
    require_free_space(game_folder, needed);
    archive.extract_all(
        folder, [this](double fraction) { Q_EMIT signals_.progress_val_updated(fraction); });
}

void InstallRun::install(std::unordered_set<std::string>& written) {
    status("dl_install", "Installation...");
    const QString source = copy_source(extraction_.path());
    written = files_below(source);
    // A valid archive of no file (or of folders only) would record a version over an empty
    // folder, and INSTALLER would come back.
    if (written.empty()) {
        throw std::runtime_error("L'archive n'installe aucun fichier");
    }
    // The extraction folder goes afterwards: its files can move rather than be copied.
    move_tree(source, state_.dossier_jeu.get());
}

void InstallRun::status(const char* key, const char* fallback) {
    Q_EMIT signals_.status_updated(state_.t()->get(key, fallback));
}

void InstallRun::show(ActionButton button) {
    show_action_button(signals_, button, *state_.t(), state_.theme());
}
