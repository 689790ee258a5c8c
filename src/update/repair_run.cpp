#include "update/repair_run.h"

#include <stdexcept>

#include "core/logging.h"
#include "core/worker_signals.h"
#include "texts/text_dictionary.h"
#include "update/download_loop.h"
#include "update/https_client.h"
#include "update/manifest.h"

namespace {

constexpr int kManifestTimeoutSeconds = 5;

// The manifest, fetched past any cache. An answer of 400 or more is a failure whatever its
// body: a CDN's "{}" on a 404 must not read as a manifest listing nothing.
QByteArray fetch_manifest(const LauncherEnvironment& env) {
    const HttpsRequest request =
        fresh_document_request(env.url_manifest, kManifestTimeoutSeconds, env.ca_bundle);
    QByteArray body;
    const HttpsResponseHead head = https_get(
        request, [](const HttpsResponseHead& answer) { return answer.status < 400; },
        [&body, &request](QByteArrayView chunk) {
            if (body.size() + chunk.size() > kMaxManifestBytes) {
                throw HttpsError("err_too_large", "Document trop volumineux", QString(),
                                 request.url);
            }
            body.append(chunk);
            return true;
        });
    if (head.status >= 400) {
        throw HttpsError("err_http", "Réponse HTTP {}", QString::number(head.status), request.url);
    }
    return body;
}

}  // namespace

RepairRun::RepairRun(const LauncherEnvironment& env, LauncherState& state, WorkerSignals& signals,
                     std::function<void(const QString&)> record_version)
    : env_(env), state_(state), signals_(signals), record_version_(std::move(record_version)) {}

RepairRun::End RepairRun::run() {
    End end = End::Failed;
    try {
        end = examine();
    } catch (const std::exception& failure) {
        vlog::error(fill_placeholder(QStringLiteral("Erreur pendant réparation: {}"),
                                     QString::fromUtf8(failure.what())));
    }
    empty_progress();
    return end;
}

RepairRun::End RepairRun::examine() {
    vlog::info(QStringLiteral("Lancement de la réparation..."));
    Q_EMIT signals_.status_updated(QStringLiteral("Vérification..."));
    const std::vector<ManifestMember> members = read_manifest(fetch_manifest(env_));
    verdict_ =
        check_game_files(state_.dossier_jeu.get(), members,
                         [this](qint64 done, qint64 total) { report_progress(done, total); });
    if (verdict_->kind == GameFilesVerdict::Kind::Intact) {
        return End::Intact;
    }
    vlog::info((verdict_->kind == GameFilesVerdict::Kind::Missing
                    ? QStringLiteral("Fichier manquant : %1")
                    : QStringLiteral("Fichier différent du manifeste : %1"))
                   .arg(verdict_->member));
    vlog::warning(QStringLiteral("Fichiers corrompus détectés. Forçage de la mise à jour."));
    record_version_(QStringLiteral("0.0.0"));
    return End::Damaged;
}

// The share of bytes checked, shown when its whole percentage changes.
void RepairRun::report_progress(qint64 done, qint64 total) {
    if (total <= 0) return;
    const int percent = static_cast<int>(std::min<qint64>(done, total) * 100 / total);
    if (percent == shown_percent_) return;
    shown_percent_ = percent;
    Q_EMIT signals_.progress_val_updated(static_cast<double>(std::min(done, total)) /
                                         static_cast<double>(total));
    Q_EMIT signals_.progress_text_updated(percentage_text(std::min(done, total), total), QString());
}

void RepairRun::empty_progress() {
    if (shown_percent_ < 0) return;
    Q_EMIT signals_.progress_val_updated(0.0);
    Q_EMIT signals_.progress_text_updated(QString(), QString());
}
