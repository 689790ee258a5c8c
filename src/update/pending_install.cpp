// Placeholder until the install pipeline is built.
#include "core/vantrel_launcher.h"

void VantrelLauncher::telecharger_et_installer() {}
