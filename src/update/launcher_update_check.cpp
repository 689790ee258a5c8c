// The update check: asks the server for the version record and turns it into the window's
// state. Runs on a worker thread, never on the UI thread.
#include <QDateTime>
#include <QPushButton>

#include "core/logging.h"
#include "core/vantrel_launcher.h"
#include "update/https_client.h"
#include "update/update_check.h"

namespace {

constexpr int kCheckTimeoutSeconds = 5;

// The version record, fetched past any cache.
Json fetch_version_record(const LauncherEnvironment& env) {
    HttpsRequest request;
    request.url = env.url_version_json + QStringLiteral("?t=") +
                  QString::number(QDateTime::currentSecsSinceEpoch());
    request.connect_timeout_s = kCheckTimeoutSeconds;
    request.idle_timeout_s = kCheckTimeoutSeconds;
    request.ca_bundle = env.ca_bundle;
    const HttpsBody answer = https_get_all(request);
    if (answer.head.status >= 400 && answer.head.status <= 599) {
        throw HttpsError("le serveur a répondu " + std::to_string(answer.head.status) + " pour " +
                         request.url.toStdString());
    }
    return parse_json_object(answer.body);
}

}  // namespace

void VantrelLauncher::verifier_mise_a_jour() {
    const bool installed = trouver_executable().has_value();
    try {
        vlog::info(QStringLiteral("Vérification des mises à jour sur le serveur..."));
        const VersionRecord record = read_version_record(fetch_version_record(env()));

        if (launcher_update_needed(record)) {
            vlog::info(QStringLiteral("Mise à jour du launcher requise : %1 -> %2")
                           .arg(VERSION_LAUNCHER, json_text(record.launcher_version)));
            Q_EMIT signals->status_updated(QStringLiteral("Mise à jour du launcher..."));
            Q_EMIT signals->button_updated(QStringLiteral("TÉLÉCHARGEMENT..."),
                                           QStringLiteral("#E67E22"), false);
            // The self-update takes over from here once it exists.
            return;
        }

        version_distante.set(record.version);
        hash_distant.set(record.hash_sha256);
        _url_base.set(record.url_jeu_de_base);
        _url_patch.set(record.url_telechargement);
        version_rollback.set(record.version_rollback);
        url_rollback.set(record.url_rollback);

        const std::shared_ptr<const TextDictionary> texts = t();
        const QString local_version = version_locale.get();
        const bool rollback = rollback_available(record, installed, local_version);
        const QString tooltip =
            rollback ? texts->format(QStringLiteral("tooltip_rollback"),
                                     QStringLiteral("Restaurer la v{}"), record.version_rollback)
                     : texts->get(QStringLiteral("tooltip_rollback"),
                                  QStringLiteral("Restauration non disponible"));
        QMetaObject::invokeMethod(
            this,
            [this, rollback, tooltip] {
                btn_rollback->setEnabled(rollback);
                btn_rollback->setToolTip(tooltip);
            },
            Qt::QueuedConnection);

        vlog::info(QStringLiteral("Serveur v%1 | Local v%2").arg(record.version, local_version));
        Q_EMIT signals->patchnote_updated(patch_notes_text(record));

        const ThemeGroup couleurs = theme().group("bouton_action");
        switch (decide_game(installed, local_version, record.version)) {
            case GameDecision::Install:
                vlog::info(QStringLiteral("Jeu non installé. Ciblage: Jeu de base."));
                url_telechargement_actuelle.set(record.url_jeu_de_base);
                version_cible.set(record.version);
                break;
            case GameDecision::Update:
                vlog::info(QStringLiteral("Mise à jour disponible. Ciblage: Patch."));
                Q_EMIT signals->status_updated(texts->format(QStringLiteral("status_maj"),
                                                             QStringLiteral("Mise à jour (v{})"),
                                                             record.version));
                Q_EMIT signals->button_updated(
                    texts->get(QStringLiteral("btn_maj"), QStringLiteral("METTRE À JOUR")),
                    couleurs.colour("couleur_maj"), true);
                url_telechargement_actuelle.set(record.url_telechargement);
                version_cible.set(record.version);
                break;
            case GameDecision::Play:
                vlog::info(QStringLiteral("Jeu à jour."));
                Q_EMIT signals->status_updated(
                    texts->get(QStringLiteral("status_ok"), QStringLiteral("Jeu à jour")));
                Q_EMIT signals->button_updated(
                    texts->get(QStringLiteral("btn_play"), QStringLiteral("JOUER")),
                    couleurs.colour("couleur_jouer"), true);
                version_cible.set(local_version);
                break;
        }
    } catch (const std::exception& failure) {
        vlog::error(QStringLiteral("Erreur vérification MAJ: ") +
                    QString::fromUtf8(failure.what()));
        const std::shared_ptr<const TextDictionary> texts = t();
        if (installed && version_locale.get() != QStringLiteral("0.0.0")) {
            Q_EMIT signals->status_updated(texts->get(QStringLiteral("status_offline_play"),
                                                      QStringLiteral("Mode Hors-Ligne")));
            Q_EMIT signals->button_updated(
                texts->get(QStringLiteral("btn_play_offline"), QStringLiteral("JOUER HORS-LIGNE")),
                theme().group("bouton_action").colour("couleur_offline"), true);
        } else {
            Q_EMIT signals->status_updated(
                texts->get(QStringLiteral("status_err"), QStringLiteral("Erreur réseau")));
            Q_EMIT signals->button_updated(QStringLiteral("HORS-LIGNE"), QStringLiteral("#555"),
                                           false);
        }
    }
}
