// Placeholder until the game launch is built.
#include "core/vantrel_launcher.h"

void VantrelLauncher::lancer_jeu() {}
