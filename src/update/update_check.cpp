#include "update/update_check.h"

#include <QDateTime>

#include "core/logging.h"
#include "core/worker_signals.h"
#include "update/failure_status.h"
#include "update/file_digest.h"
#include "update/https_client.h"
#include "update/launcher_attempt.h"
#include "update/record_trust.h"

namespace {

constexpr int kCheckTimeoutSeconds = 5;

// The exact bytes of a small document of the update server, fetched past any cache; nothing
// for a 404 when `absent_allowed`.
std::optional<QByteArray> fetch_document(const QString& url, const LauncherEnvironment& env,
                                         bool absent_allowed = false) {
    const HttpsRequest request = fresh_document_request(url, kCheckTimeoutSeconds, env.ca_bundle);
    const HttpsBody answer = https_get_all(request);
    if (absent_allowed && answer.head.status == 404) {
        return std::nullopt;
    }
    if (answer.head.status >= 400 && answer.head.status <= 599) {
        throw HttpsError("err_http", "Réponse HTTP {}", QString::number(answer.head.status),
                         request.url);
    }
    return answer.body;
}

// The version record; with a key in the build, only once its signature verifies.
VersionRecord fetch_version_record(const LauncherEnvironment& env, const RecordTrust& trust) {
    const QByteArray bytes = *fetch_document(env.url_version_json, env);
    if (trust.required()) {
        trust.check_signature(
            bytes, fetch_document(env.url_version_json + QStringLiteral(".sig"), env, true));
    }
    try {
        return read_version_record(parse_json_object(bytes));
    } catch (const std::exception& unreadable) {
        // Answered, but not with a record (a captive portal's page, say): no network failure.
        throw ReasonedFailure("err_unreadable", "Réponse illisible : {}",
                              QString::fromUtf8(unreadable.what()), env.url_version_json);
    }
}

}  // namespace

void UpdateCheckOutcome::apply(LauncherState& state, WorkerSignals& signals,
                               const InstallTurns& turns) const {
    if (record) {
        state.version_distante.set(record->version);
        state.hash_distant.set(record->hash_sha256);
        state.hash_manifest.set(record->hash_manifest);
        state._url_base.set(record->url_jeu_de_base);
        state._url_patch.set(record->url_telechargement);
        state.version_rollback.set(record->version_rollback);
        state.url_rollback.set(record->url_rollback);
        state.hash_distant_base.set(record->hash_sha256_base);
        state.hash_distant_rollback.set(record->hash_sha256_rollback);
    }
    if (patchnote) {
        Q_EMIT signals.patchnote_updated(*patchnote);
    }
    if (turns.waiting() > 0 || state.etat_telechargement.load() != DownloadState::Idle) {
        return;
    }
    // Before the button: a click on it finds the target it was shown for.
    if (target) {
        if (!target->keeps_address) {
            state.url_telechargement_actuelle.set(target->address);
        }
        state.version_cible.set(target->version);
    }
    if (status) {
        Q_EMIT signals.status_updated(*status);
    }
    if (status_detail) {
        Q_EMIT signals.status_detail_updated(*status_detail);
    }
    if (button) {
        show_action_button(signals, *button, *texts, state.theme());
    }
}

UpdateCheck::UpdateCheck(const LauncherEnvironment& env, const LauncherState& state)
    : env_(env), state_(state), texts_(state.t()) {}

UpdateCheckOutcome UpdateCheck::run() const {
    // Decided once, before the request: the failure path uses it too.
    const bool installed = state_.trouver_executable().has_value();
    try {
        vlog::info(QStringLiteral("Vérification des mises à jour sur le serveur..."));
        const RecordTrust trust(env_.launcher_public_key, accepted_serial_file(env_.data_dir));
        const VersionRecord record = fetch_version_record(env_, trust);
        if (trust.required()) {
            trust.check_freshness(record, QDateTime::currentDateTimeUtc());
        }
        if (launcher_update_needed(record, env_.version_launcher)) {
            if (const std::optional<QString> reason = launcher_held_back(record)) {
                vlog::warning(*reason);
                return decide(record, installed);
            }
            vlog::info(QStringLiteral("Mise à jour du launcher requise : %1 -> %2")
                           .arg(env_.version_launcher, json_text(record.launcher_version)));
            UpdateCheckOutcome outcome(texts_);
            outcome.status = QStringLiteral("Mise à jour du launcher...");
            outcome.button = ActionButton::LauncherUpdate;
            outcome.launcher_url = record.url_launcher;
            outcome.launcher_signature = record.signature_launcher;
            outcome.launcher_record = record;
            outcome.installed = installed;
            return outcome;
        }
        return decide(record, installed);
    } catch (const std::exception& failure) {
        vlog::error(QStringLiteral("Erreur vérification MAJ: ") +
                    QString::fromUtf8(failure.what()));
        return failed(installed, failure);
    }
}

UpdateCheckOutcome UpdateCheck::without_launcher(const UpdateCheckOutcome& announcing) const {
    return decide(*announcing.launcher_record, announcing.installed);
}

std::optional<QString> UpdateCheck::launcher_held_back(const VersionRecord& record) const {
    const QString announced = json_text(record.launcher_version);
    if (state_.launcher_update_failed.load()) {
        return QStringLiteral(
                   "MAJ du launcher v%1 déjà en échec : nouvel essai au prochain "
                   "démarrage.")
            .arg(announced);
    }
    if (!env_.started_from_update) {
        return std::nullopt;
    }
    // Started from the update to this announcement, and it still says newer: the file served
    // for it does not carry the version announced. Another try would only loop.
    const std::optional<LauncherAttempt> last = read_launcher_attempt(env_.data_dir);
    if (!last || last->version != announced) {
        return std::nullopt;
    }
    try {
        if (sha256_file(env_.executable_path) != last->sha256) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return QStringLiteral(
               "Le launcher installé pour la v%1 ne porte pas cette version (il "
               "annonce %2) : pas de nouvelle MAJ pour cette annonce.")
        .arg(announced, env_.version_launcher);
}

UpdateCheckOutcome UpdateCheck::decide(const VersionRecord& record, bool installed) const {
    UpdateCheckOutcome outcome(texts_);
    outcome.record = record;
    const QString local = state_.version_locale.get();
    const bool rollback = rollback_available(record, installed, local);
    outcome.rollback = RollbackOffer{
        rollback,
        rollback ? texts_->format("tooltip_rollback", "Restaurer la v{}", record.version_rollback)
                 : texts_->get("tooltip_rollback", "Restauration non disponible")};
    vlog::info(QStringLiteral("Serveur v%1 | Local v%2").arg(record.version, local));
    outcome.patchnote = patch_notes_text(record);

    switch (decide_game(installed, local, record.version)) {
        case GameDecision::Install:
            // The install state of the local scan stays on show.
            vlog::info(QStringLiteral("Jeu non installé. Ciblage: Jeu de base."));
            outcome.target = TargetChange{record.version, false, record.url_jeu_de_base};
            break;
        case GameDecision::Update:
            vlog::info(QStringLiteral("Mise à jour disponible. Ciblage: Patch."));
            outcome.status = texts_->format("status_maj", "Mise à jour (v{})", record.version);
            outcome.button = ActionButton::Update;
            outcome.target = TargetChange{record.version, false, record.url_telechargement};
            break;
        case GameDecision::Play:
            vlog::info(QStringLiteral("Jeu à jour."));
            outcome.status = texts_->get("status_ok", "Jeu à jour");
            outcome.button = ActionButton::Play;
            outcome.target = TargetChange{local, true, std::nullopt};
            break;
    }
    return outcome;
}

UpdateCheckOutcome UpdateCheck::failed(bool installed, const std::exception& failure) const {
    UpdateCheckOutcome outcome(texts_);
    const FailureStatus shown = failure_status(failure, *texts_, state_.lang_code.get());
    vlog::info(QStringLiteral("Détail de l'échec : ") + shown.detail);
    outcome.status_detail = shown.detail;
    const bool playable = installed && state_.version_locale.get() != defaults::kNoVersion;
    outcome.button = playable ? ActionButton::PlayOffline : ActionButton::Offline;
    if (const auto* untrusted = dynamic_cast<const UntrustedRecord*>(&failure)) {
        // Not a network failure: the status says what the server's answer lacked.
        outcome.status = texts_->format("err_record_refused", "Mise à jour refusée : {}",
                                        untrusted->text(*texts_));
    } else if (shown.kind == FailureKind::CaBundle) {
        // A launcher folder without its certificates is offline for good: the status says why.
        outcome.status = shown.text;
    } else if (playable) {
        // Offline play is what matters; why, in the tooltip.
        outcome.status = texts_->get("status_offline_play", "Mode Hors-Ligne");
        outcome.status_detail = shown.text + QLatin1Char('\n') + shown.detail;
    } else if (shown.kind == FailureKind::NoNetwork) {
        outcome.status = texts_->get("status_err", "Erreur réseau");
    } else {
        outcome.status = shown.text;
    }
    return outcome;
}
