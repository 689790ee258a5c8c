// The entry of VantrelLauncher.
#include <cstdlib>
#include <exception>

#include "build_settings.h"
#include "core/crash_handler.h"
#include "core/environment.h"
#include "core/global_style.h"
#include "core/launcher_application.h"
#include "core/platform/process_info.h"
#include "core/platform/single_instance.h"
#include "core/startup.h"
#include "core/vantrel_launcher.h"
#include "update/https_client.h"

int main(int argc, char** argv) {
    LauncherEnvironment env;
    try {
        env = preparer_demarrage(
            LauncherEnvironment::from_build(QString::fromStdString(platform::chemin_executable())));
    } catch (...) {
        journaliser_crash();  // recorded only when the logger already exists
        return EXIT_FAILURE;
    }
    try {
        https_global_init();  // before any worker exists
        LauncherApplication app(argc, argv);
        app.setStyleSheet(GLOBAL_STYLE);
        if (!platform::prendre_instance_unique(build_settings::kMutexName)) {
            std::_Exit(EXIT_SUCCESS);
        }
        new VantrelLauncher(env);  // lives until the process ends
        const int code = app.exec();
        // Workers may still run: end here, without the destructors they could be using.
        std::_Exit(code);
    } catch (...) {
        journaliser_crash();
    }
    std::_Exit(EXIT_FAILURE);
}
