#include "update/install_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/logging.h"
#include "core/worker_signals.h"
#include "texts/failure_reason.h"
#include "update/archive_download.h"
#include "update/archive_extract.h"
#include "update/copy_tree.h"
#include "update/file_digest.h"
#include "update/write_failure.h"

InstallRun::InstallRun(const LauncherEnvironment& env, LauncherState& state, WorkerSignals& signals,
                       std::function<void(const QString&)> record_version)
    : state_(state),
      signals_(signals),
      record_version_(std::move(record_version)),
      archive_(env.temp_dir + QStringLiteral("/maj_temp.zip")),
      extraction_(env.dossier_temp),
      ca_bundle_(env.ca_bundle) {}

InstallRun::End InstallRun::run() {
    try {
        return download_and_install();
    } catch (const std::exception& failure) {
        fail(failure);
        return End::Failed;
    }
}

InstallRun::End InstallRun::download_and_install() {
    state_.etat_telechargement = DownloadState::Downloading;
    show(ActionButton::Downloading);
    vlog::info(fill_placeholder(QStringLiteral("Démarrage téléchargement : {}"),
                                state_.url_telechargement_actuelle.get().value_or(QString())));
    status("dl_data", "Récupération des données...");
    const auto [end, digest] = download_archive(
        {archive_, ca_bundle_, [this] { return state_.url_telechargement_actuelle.get(); },
         expected_digest().has_value()},
        state_.etat_telechargement, signals_);
    if (end == DownloadEnd::Paused) {
        status("dl_paused", "En pause");
        show(ActionButton::Resume);
        return End::Paused;
    }
    if (end == DownloadEnd::Cancelled) {
        delete_archive(archive_);
        Q_EMIT signals_.progress_val_updated(0.0);
        Q_EMIT signals_.progress_text_updated(QString(), QString());
        return End::Cancelled;
    }

    state_.etat_telechargement = DownloadState::Extracting;
    show(ActionButton::Extracting);
    Q_EMIT signals_.progress_val_updated(1.0);
    Q_EMIT signals_.progress_text_updated(QStringLiteral("100%"), QString());
    check_integrity(digest);
    extract();
    install();

    remove_extraction_folder();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    delete_archive(archive_);
    const std::optional<QString> version = state_.version_cible.get();
    if (!version) {
        throw std::runtime_error("Aucune version à enregistrer");
    }
    record_version_(*version);
    state_.etat_telechargement = DownloadState::Idle;
    Q_EMIT signals_.progress_val_updated(1.0);
    vlog::info(QStringLiteral("Installation terminée avec succès."));
    return End::Installed;
}

// The one failure path: the archive stays for the next attempt, the progress as it was.
void InstallRun::fail(const std::exception& failure) {
    state_.etat_telechargement = DownloadState::Idle;
    const QString description = QString::fromUtf8(failure.what());
    vlog::error(
        fill_placeholder(QStringLiteral("Erreur Fatale durant l'installation: {}"), description),
        failure);
    // In the window's language where the failure says why in words of its own.
    const std::shared_ptr<const TextDictionary> texts = state_.t();
    const auto* reasoned = dynamic_cast<const ReasonedFailure*>(&failure);
    Q_EMIT signals_.status_updated(texts->format(
        "dl_err", "Erreur: {}", reasoned != nullptr ? reasoned->text(*texts) : description));
    show(ActionButton::Retry);
}

// Each archive against the digest the server gave for it: the patch's `hash_sha256`, the base
// and rollback archives' own. Nothing when the target is none of them or has no digest.
std::optional<InstallRun::ExpectedDigest> InstallRun::expected_digest() const {
    const std::optional<QString> url = state_.url_telechargement_actuelle.get();
    if (!url || url->isEmpty()) {
        return std::nullopt;
    }
    const auto given = [](const std::optional<QString>& digest) {
        return digest && !digest->isEmpty();
    };
    if (const auto patch = state_.hash_distant.get();
        given(patch) && url == state_._url_patch.get()) {
        return ExpectedDigest{*patch, QStringLiteral("du patch")};
    }
    if (const auto base = state_.hash_distant_base.get();
        given(base) && url == state_._url_base.get()) {
        return ExpectedDigest{*base, QStringLiteral("du jeu de base")};
    }
    if (const auto rollback = state_.hash_distant_rollback.get();
        given(rollback) && *url == state_.url_rollback.get()) {
        return ExpectedDigest{*rollback, QStringLiteral("de l'ancienne version")};
    }
    return std::nullopt;
}

// `computed` is the digest taken while downloading; it is missing when the download target
// gained a digest only since (a check ran meanwhile), and the archive is read again then.
void InstallRun::check_integrity(const std::optional<QString>& computed) {
    const std::optional<ExpectedDigest> expected = expected_digest();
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
        throw std::runtime_error("Archive corrompue (hash SHA-256 différent)");
    }
    vlog::info(QStringLiteral("Intégrité %1 validée avec succès.").arg(expected->of));
}

void InstallRun::extract() {
    status("dl_extract", "Extraction...");
    Q_EMIT signals_.progress_val_updated(0.0);
    make_extraction_folder();
    const ZipArchive archive(archive_);
    vlog::info(fill_placeholder(QStringLiteral("Extraction de {} fichiers..."),
                                QString::number(archive.entry_count())));
    // A clear message before anything is written, rather than a failure halfway: the files
    // go to the extraction folder, then to the game folder (a copy when on another volume).
    const qint64 needed = archive.declared_size();
    require_free_space(extraction_, needed);
    require_free_space(state_.dossier_jeu.get(), needed);
    archive.extract_all(
        extraction_, [this](double fraction) { Q_EMIT signals_.progress_val_updated(fraction); });
}

// The folder may sit in a temporary folder that other users share: a link found at its name
// goes (never what it points to), and the folder is made anew, for this user alone.
void InstallRun::remove_extraction_folder() const {
    if (QFileInfo(extraction_).isSymLink()) {
        QFile::remove(extraction_);
    }
    QDir(extraction_).removeRecursively();
}

void InstallRun::make_extraction_folder() const {
    remove_extraction_folder();
    if (!QDir().mkpath(extraction_) || QFileInfo(extraction_).isSymLink() ||
        !QFile::setPermissions(extraction_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner)) {
        throw std::runtime_error(
            QStringLiteral("Impossible de créer %1").arg(extraction_).toStdString());
    }
}

void InstallRun::install() {
    status("dl_install", "Installation...");
    // The extraction folder goes afterwards: its files can move rather than be copied.
    move_tree(copy_source(extraction_), state_.dossier_jeu.get());
}

void InstallRun::status(const char* key, const char* fallback) {
    Q_EMIT signals_.status_updated(state_.t()->get(key, fallback));
}

void InstallRun::show(ActionButton button) {
    show_action_button(signals_, button, *state_.t(), state_.theme());
}
