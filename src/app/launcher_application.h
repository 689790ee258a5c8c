#pragma once

#include <QApplication>

// The application object. Its notify() is the event loop's handler of last resort: a failure
// escaping any event handler (click, timer, signal delivery) becomes one CRITICAL record and
// the loop goes on.
class LauncherApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
