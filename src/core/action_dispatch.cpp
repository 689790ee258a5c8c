// Placeholder until the action dispatch and the quit flow are built.
#include "core/vantrel_launcher.h"

void VantrelLauncher::bouton_clique() {}
void VantrelLauncher::demander_quitter() {}
void VantrelLauncher::quitter_app() {}
