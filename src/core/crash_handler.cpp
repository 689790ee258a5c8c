#include "core/crash_handler.h"

#include <cstdlib>
#include <exception>

#include "core/logging.h"
#include "core/platform/process_exit.h"

void log_crash() {
    const QString message = QString::fromUtf8(kCrashMessage);
    const std::exception_ptr failure = std::current_exception();
    if (!failure) {
        vlog::critical_unknown(message);
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        vlog::critical(message, e);
    } catch (...) {
        vlog::critical_unknown(message);
    }
}

namespace {
[[noreturn]] void gestion_crash_global() {
    log_crash();
    platform::end_process(EXIT_FAILURE);
}
}  // namespace

void install_crash_handler() { std::set_terminate(gestion_crash_global); }
