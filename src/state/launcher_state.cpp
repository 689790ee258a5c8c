#include "state/launcher_state.h"

#include "core/game_folder.h"

std::optional<QString> LauncherState::trouver_executable() const {
    return find_executable(dossier_jeu.get(), nom_jeu);
}
