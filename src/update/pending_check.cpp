// Placeholder until the update check is built.
#include "core/vantrel_launcher.h"

void VantrelLauncher::verifier_mise_a_jour() {}
