// The game launch of VantrelLauncher: the Discord presence, then the game, or the reinstall
// state when its executable has vanished.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <system_error>

#include "app/vantrel_launcher.h"
#include "core/logging.h"
#include "core/platform/process_start.h"
#include "game/discord_presence.h"
#include "state/action_button.h"

namespace {

#ifdef Q_OS_WIN
constexpr std::uint32_t kGameCreationFlags = platform::kCreateNoWindow;
#else
constexpr std::uint32_t kGameCreationFlags = 0;
#endif

}  // namespace

void VantrelLauncher::lancer_jeu() {
    // The presence is a nicety: its failures are silent and never stop the launch.
    if (env().discord_available) {
        rpc = DiscordPresence::create(env().discord_client_id);
        if (rpc->connect()) {
            const QString state = lang_code.get() == QStringLiteral("fr")
                                      ? QStringLiteral("Joue")
                                      : QStringLiteral("Playing");
            rpc->update_activity(state, nom_jeu, QDateTime::currentSecsSinceEpoch());
        }
    }

    if (const std::optional<QString> executable = trouver_executable()) {
        vlog::info(QStringLiteral("Lancement du jeu: ") + *executable);
        const QFileInfo game(*executable);
        try {
            platform::start_detached({.executable = game.filesystemAbsoluteFilePath(),
                                      .working_dir = game.absoluteDir().filesystemAbsolutePath(),
                                      .environment_entries = std::nullopt,  // the launcher's own
                                      .windows_flags = kGameCreationFlags});
        } catch (const std::exception& failure) {
            // The window stays, with the reason on its status line.
            vlog::error(QStringLiteral("Échec du lancement du jeu: ") +
                        QString::fromUtf8(failure.what()));
            // A path the system cannot take says so: its own error there names something else.
            const auto* system = dynamic_cast<const std::system_error*>(&failure);
            const QString reason =
                system != nullptr && system->code() == std::errc::filename_too_long
                    ? t()->get("game_path_too_long", "chemin du dossier du jeu trop long")
                    : QString::fromUtf8(failure.what());
            Q_EMIT signals->status_updated(t()->format("dl_err", "Erreur: {}", reason));
            return;
        }
        leave_screen();  // the tray icon, or the task bar, brings the window back
        return;
    }

    vlog::warning(
        QStringLiteral("Impossible de trouver l'exécutable. Les fichiers ont été supprimés."));
    Q_EMIT signals->status_updated(t()->get("files_missing", "Fichiers introuvables"));
    ecrire_version_locale(defaults::kNoVersion);
    // A version record read since start: the base archive becomes the target, even when the
    // record named no base address (the install then fails through its own failure path).
    if (const std::optional<QString> remote = version_distante.get()) {
        url_telechargement_actuelle.set(_url_base.get());
        version_cible.set(*remote);
    }
    show_action_button(*signals, ActionButton::Reinstall, *t(), theme());
    Q_EMIT signals->title_updated(theme().group("chapitre").text("texte") +
                                  QStringLiteral(" (Non installé)"));
}
