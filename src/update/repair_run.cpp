#include "update/repair_run.h"

#include <QFile>
#include <stdexcept>

#include "core/logging.h"
#include "core/worker_signals.h"
#include "texts/failure_reason.h"
#include "texts/text_dictionary.h"
#include "update/download_loop.h"
#include "update/game_index.h"
#include "update/manifest_download.h"

namespace {

QString damage_line(GameFilesVerdict::Kind kind) {
    switch (kind) {
        case GameFilesVerdict::Kind::Missing: return QStringLiteral("Fichier manquant : %1");
        case GameFilesVerdict::Kind::NotAFile:
            return QStringLiteral("Autre chose qu'un fichier à la place de : %1");
        default: return QStringLiteral("Fichier différent du manifeste : %1");
    }
}

}  // namespace

RepairRun::RepairRun(const LauncherEnvironment& env, LauncherState& state, WorkerSignals& signals,
                     std::function<void(const QString&)> record_version)
    : env_(env), state_(state), signals_(signals), record_version_(std::move(record_version)) {}

RepairRun::End RepairRun::run() {
    End end = End::Failed;
    const std::shared_ptr<const TextDictionary> texts = state_.t();
    closing_status_.reset();
    try {
        end = examine();
        if (end == End::Intact) {
            closing_status_ = texts->get("repair_clean", "Aucun fichier endommagé.");
        }
    } catch (const std::exception& failure) {
        const QString description = QString::fromUtf8(failure.what());
        vlog::error(fill_placeholder(QStringLiteral("Erreur pendant réparation: {}"), description));
        // In the window's language where the failure says why in words of its own.
        const auto* reasoned = dynamic_cast<const ReasonedFailure*>(&failure);
        closing_status_ = texts->format("repair_failed", "Échec de la réparation : {}",
                                        reasoned != nullptr ? reasoned->text(*texts) : description);
    }
    empty_progress();
    return end;
}

RepairRun::End RepairRun::examine() {
    vlog::info(QStringLiteral("Lancement de la réparation..."));
    Q_EMIT signals_.status_updated(QStringLiteral("Vérification..."));
    // The files are digested as the manifest comes; its refusal, or a digest of its bytes other
    // than announced, ends the check with no answer.
    GameFilesCheck check(state_.dossier_jeu.get());
    const Manifest manifest = fetch_manifest(env_, state_.hash_manifest.get(), check.adder());
    verdict_ = check.finish([this](qint64 done, qint64 total) { report_progress(done, total); });
    if (verdict_->kind == GameFilesVerdict::Kind::Intact) {
        return End::Intact;
    }
    vlog::info(damage_line(verdict_->kind).arg(verdict_->member));
    vlog::warning(QStringLiteral("Fichiers corrompus détectés. Forçage de la mise à jour."));
    // A damage that kept its file's size and time: the heal that follows trusts no index.
    QFile::remove(game_index_path(env_.data_dir));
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
