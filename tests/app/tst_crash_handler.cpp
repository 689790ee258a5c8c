// The handler of last resort: a failure escaping an event handler of the running loop becomes
// exactly one CRITICAL record, and the loop goes on. Runs under a LauncherApplication, whose
// notify() is that handler, instead of QTEST_MAIN's QApplication.
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

#include "app/launcher_application.h"
#include "core/crash_handler.h"
#include "support/test_environment.h"

namespace {

// Records in the log that begin with the crash message, and the line after each.
QStringList crash_records(const QString& log) {
    const QStringList lines = log.split(kLogEol);
    QStringList found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(QStringLiteral(" - [CRITICAL] - ") +
                              QString::fromUtf8(kCrashMessage))) {
            found << lines.value(i + 1);
        }
    }
    return found;
}

using Thrower = std::function<void()>;

}  // namespace

Q_DECLARE_METATYPE(Thrower)

class TestCrashHandler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failure_in_event_handler_data();
    void failure_in_event_handler();
};

void TestCrashHandler::failure_in_event_handler_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("description");
    const Thrower runtime = [] { throw std::runtime_error("boom"); };
    QTest::newRow("timer") << QStringLiteral("timer") << runtime
                           << QStringLiteral("std::runtime_error: boom");
    QTest::newRow("button click") << QStringLiteral("click") << runtime
                                  << QStringLiteral("std::runtime_error: boom");
    QTest::newRow("queued call") << QStringLiteral("queued") << runtime
                                 << QStringLiteral("std::runtime_error: boom");
    QTest::newRow("not a std::exception") << QStringLiteral("timer") << Thrower([] { throw 42; })
                                          << QStringLiteral("unknown failure");
}

void TestCrashHandler::failure_in_event_handler() {
    QFETCH(QString, source);
    QFETCH(Thrower, thrower);
    QFETCH(QString, description);
    TestEnvironment test;

    QPushButton button(QStringLiteral("Réparer"));
    connect(&button, &QPushButton::clicked, this, [thrower] { thrower(); });
    button.show();
    if (source == QStringLiteral("timer")) {
        QTimer::singleShot(0, this, [thrower] { thrower(); });
    } else if (source == QStringLiteral("click")) {
        QTimer::singleShot(0, &button, [&button] { QTest::mouseClick(&button, Qt::LeftButton); });
    } else {
        QMetaObject::invokeMethod(&button, &QPushButton::click, Qt::QueuedConnection);
    }

    // The loop goes on: later events still run, and the button still answers.
    bool later_ran = false;
    QTimer::singleShot(10, this, [&later_ran] { later_ran = true; });
    QTRY_VERIFY(later_ran);
    QCOMPARE(crash_records(test.log()), QStringList{description});

    int clicks = 0;
    disconnect(&button, &QPushButton::clicked, this, nullptr);
    connect(&button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QCOMPARE(crash_records(test.log()).size(), 1);
}

int main(int argc, char** argv) {
    LauncherApplication app(argc, argv);
    TestCrashHandler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_handler.moc"
