// The single-instance guard on this system: the first taker holds it, a second is refused, and
// another name is another guard; once released, the guard can be taken again.
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/single_instance.h"

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void second_taker_is_refused() {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QVERIFY(platform::take_single_instance("Local\\Vantrel.Test.Guard"));
        QVERIFY(QFile::exists(runtime.filePath(QStringLiteral("Local_Vantrel.Test.Guard.lock"))));
        QVERIFY(!platform::take_single_instance("Local\\Vantrel.Test.Guard"));
        QVERIFY(platform::take_single_instance("Local\\Vantrel.Test.Other"));
        platform::release_single_instance();
    }

    void released_guard_is_free_again() {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QVERIFY(platform::take_single_instance("Local\\Vantrel.Test.Released"));
        QVERIFY(!platform::take_single_instance("Local\\Vantrel.Test.Released"));
        platform::release_single_instance();
        QVERIFY(platform::take_single_instance("Local\\Vantrel.Test.Released"));
        platform::release_single_instance();
        platform::release_single_instance();  // holding none: nothing happens
        QVERIFY(platform::take_single_instance("Local\\Vantrel.Test.Released"));
        platform::release_single_instance();
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
