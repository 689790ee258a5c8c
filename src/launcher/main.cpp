// The entry of VantrelLauncher.
#include <cstdlib>
#include <exception>

#include "app/launcher_application.h"
#include "app/vantrel_launcher.h"
#include "core/build_settings_values.h"
#include "core/crash_handler.h"
#include "core/environment.h"
#include "core/logging.h"
#include "core/platform/process_exit.h"
#include "core/platform/process_info.h"
#include "core/platform/single_instance.h"
#include "core/startup.h"
#include "texts/langues.h"
#include "theme/global_style.h"

int main(int argc, char** argv) {
    LauncherEnvironment env;
    try {
        env = prepare_startup(LauncherEnvironment::from_build(
            build_settings_values(), QString::fromStdString(platform::running_executable_path())));
        langues::LANG();  // the text tables, built before any thread reads them
    } catch (...) {
        log_crash();  // recorded only when the logger already exists
        return EXIT_FAILURE;
    }
    try {
        LauncherApplication app(argc, argv);
        app.setStyleSheet(GLOBAL_STYLE);
        if (!take_guard_at_start(env)) {
            // No window shows: the log alone tells why nothing started.
            vlog::info(platform::other_instance_elevated()
                           ? QStringLiteral("Launcher déjà ouvert en administrateur : ce "
                                            "démarrage s'arrête")
                           : QStringLiteral("Launcher déjà ouvert : ce démarrage s'arrête"));
            platform::end_process(EXIT_SUCCESS);
        }
        new VantrelLauncher(env);  // lives until the process ends; its window is shown
        start_old_exe_removal(env);
        const int code = app.exec();
        // Workers may still run: end here, without the destructors they could be using.
        platform::end_process(code);
    } catch (...) {
        log_crash();
    }
    platform::end_process(EXIT_FAILURE);
}
