// The install worker: download the archive named by the download target, check a patch's
// digest, extract, copy over the game folder, record the version, then check again.
#include <QDir>
#include <QFile>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/logging.h"
#include "core/vantrel_launcher.h"
#include "update/archive_download.h"
#include "update/archive_extract.h"
#include "update/copy_tree.h"
#include "update/file_digest.h"

namespace {

class InstallRun {
public:
    enum class End { Installed, Paused, Cancelled };

    explicit InstallRun(VantrelLauncher& launcher)
        : launcher_(launcher),
          signals_(*launcher.signals),
          archive_(launcher.env().temp_dir + QStringLiteral("/maj_temp.zip")),
          extraction_(launcher.env().dossier_temp) {}

    End run() {
        launcher_.etat_telechargement = DownloadState::Downloading;
        button("btn_dl_ing", "TÉLÉCHARGEMENT...", QStringLiteral("#E67E22"), true);
        vlog::info(fill_placeholder(QStringLiteral("Démarrage téléchargement : {}"),
                           launcher_.url_telechargement_actuelle.get().value_or(QString())));
        status("dl_data", "Récupération des données...");
        const DownloadEnd end = download_archive(
            {archive_, launcher_.env().ca_bundle,
             [this] { return launcher_.url_telechargement_actuelle.get(); }},
            launcher_.etat_telechargement, signals_);
        if (end == DownloadEnd::Paused) {
            status("dl_paused", "En pause");
            button("btn_resume", "REPRENDRE", QStringLiteral("#2980B9"), true);
            return End::Paused;
        }
        if (end == DownloadEnd::Cancelled) {
            delete_archive(archive_);
            Q_EMIT signals_.progress_val_updated(0.0);
            Q_EMIT signals_.progress_text_updated(QString(), QString());
            return End::Cancelled;
        }

        launcher_.etat_telechargement = DownloadState::Extracting;
        button("dl_extract_btn", "EXTRACTION...", QStringLiteral("#555"), false);
        Q_EMIT signals_.progress_val_updated(1.0);
        Q_EMIT signals_.progress_text_updated(QStringLiteral("100%"), QString());
        verifier_integrite();
        extraire();
        installer();

        QDir(extraction_).removeRecursively();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        delete_archive(archive_);
        const std::optional<QString> version = launcher_.version_cible.get();
        if (!version) {
            throw std::runtime_error("Aucune version à enregistrer");
        }
        launcher_.ecrire_version_locale(*version);
        launcher_.etat_telechargement = DownloadState::Idle;
        Q_EMIT signals_.progress_val_updated(1.0);
        vlog::info(QStringLiteral("Installation terminée avec succès."));
        return End::Installed;
    }

    // The one failure path: the archive stays for the next attempt, the progress as it was.
    void fail(const std::exception& failure) {
        launcher_.etat_telechargement = DownloadState::Idle;
        const QString description = QString::fromUtf8(failure.what());
        vlog::error(fill_placeholder(QStringLiteral("Erreur Fatale durant l'installation: {}"), description),
                    failure);
        Q_EMIT signals_.status_updated(launcher_.t()->format(
            QStringLiteral("dl_err"), QStringLiteral("Erreur: {}"), description));
        button("btn_retry", "RÉESSAYER", QStringLiteral("#C0392B"), true);
    }

private:
    // Only a patch is checked, and only against a digest the server gave.
    void verifier_integrite() {
        const std::optional<QString> expected = launcher_.hash_distant.get();
        const std::optional<QString> url = launcher_.url_telechargement_actuelle.get();
        if (!expected || expected->isEmpty() || !url || url != launcher_._url_patch.get()) {
            vlog::info(QStringLiteral("Téléchargement du jeu de base : Vérification hash ignorée."));
            return;
        }
        vlog::info(QStringLiteral("Vérification de l'intégrité du patch (Hash SHA-256)..."));
        status("dl_verif", "Vérification...");
        const QString received = sha256_file(archive_);
        if (received != *expected) {
            vlog::warning(QStringLiteral("ATTENTION: Hash mismatch! Attendu: %1 | Reçu: %2")
                              .arg(*expected, received));
            throw std::runtime_error("Archive corrompue (hash SHA-256 différent)");
        }
        vlog::info(QStringLiteral("Intégrité du patch validée avec succès."));
    }

    void extraire() {
        status("dl_extract", "Extraction...");
        Q_EMIT signals_.progress_val_updated(0.0);
        QDir(extraction_).removeRecursively();
        if (!QDir().mkpath(extraction_)) {
            throw std::runtime_error(
                QStringLiteral("Impossible de créer %1").arg(extraction_).toStdString());
        }
        const ZipArchive archive(archive_);
        vlog::info(fill_placeholder(QStringLiteral("Extraction de {} fichiers..."),
                           QString::number(archive.entry_count())));
        archive.extract_all(extraction_, [this](double fraction) {
            Q_EMIT signals_.progress_val_updated(fraction);
        });
    }

    void installer() {
        status("dl_install", "Installation...");
        copy_tree(copy_source(extraction_), launcher_.dossier_jeu.get());
    }

    void status(const char* key, const char* fallback) {
        Q_EMIT signals_.status_updated(
            launcher_.t()->get(QString::fromUtf8(key), QString::fromUtf8(fallback)));
    }
    void button(const char* key, const char* fallback, const QString& colour, bool enabled) {
        Q_EMIT signals_.button_updated(
            launcher_.t()->get(QString::fromUtf8(key), QString::fromUtf8(fallback)), colour,
            enabled);
    }

    VantrelLauncher& launcher_;
    WorkerSignals& signals_;
    const QString archive_;
    const QString extraction_;
};

}  // namespace

void VantrelLauncher::telecharger_et_installer() {
    // One install worker at a time: a second one waits here until the first has ended, so the
    // archive and the extraction folder never have two writers.
    ++installs_waiting;
    const std::lock_guard one_install(install_running);
    --installs_waiting;
    InstallRun run(*this);
    InstallRun::End end;
    try {
        end = run.run();
    } catch (const std::exception& failure) {
        run.fail(failure);
        return;
    }
    // A worker already waiting shows its own state and ends with its own check; a check here
    // would only replace the target it was started for (a confirmed rollback, say).
    if (end == InstallRun::End::Paused || installs_waiting.load() > 0) {
        return;
    }
    scan_local_statut();
    verifier_mise_a_jour();
}
