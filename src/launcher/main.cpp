// The entry of VantrelLauncher.
#include <cstdlib>
#include <exception>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/launcher_application.h"
#include "app/vantrel_launcher.h"
#include "core/build_settings_values.h"
#include "core/crash_handler.h"
#include "core/environment.h"
#include "core/platform/process_exit.h"
#include "core/platform/process_info.h"
#include "core/platform/single_instance.h"
#include "core/startup.h"
#include "core/window_raise_channel.h"
#include "texts/langues.h"
#include "theme/global_style.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // A fixed threshold: glibc would raise it to the first large block freed (a decoded
    // picture), and blocks of that size would then stay in the heap once freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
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
        WindowRaiseChannel channel(env.mutex_name);
        if (!take_guard_at_start(env)) {
            // No window of its own: the first instance's comes forward, the log tells why.
            leave_to_first_instance(channel);
            platform::end_process(EXIT_SUCCESS);
        }
        auto* launcher = new VantrelLauncher(env);  // lives until the process ends; shown
        // Once the window is mapped: a second start meanwhile tries again until it listens.
        channel.listen();
        QObject::connect(&channel, &WindowRaiseChannel::raise_requested, launcher,
                         &VantrelLauncher::bring_forward);
        start_old_exe_removal(env);
        const int code = app.exec();
        // Workers may still run: end here, without the destructors they could be using.
        platform::end_process(code);
    } catch (...) {
        log_crash();
    }
    platform::end_process(EXIT_FAILURE);
}
