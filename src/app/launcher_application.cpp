#include "app/launcher_application.h"

#include "core/crash_handler.h"

bool LauncherApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        log_crash();
    }
    return false;
}
