// Placeholder until the language toggle is built.
#include "core/vantrel_launcher.h"

void VantrelLauncher::changer_langue() {}
