// The single-instance guard on this system: the first taker holds it, a second is refused, and
// another name is another guard; once released, the guard can be taken again. On Windows a
// guard this process may not open (made by an elevated instance) means another instance too.
// A look at the guard takes nothing.
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "core/platform/single_instance.h"

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void second_taker_is_refused() {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QVERIFY(platform::take_single_instance("Local\\Vantrel.Test.Guard"));
#ifndef Q_OS_WIN
        QVERIFY(QFile::exists(runtime.filePath(QStringLiteral("Local_Vantrel.Test.Guard.lock"))));
#endif
        QVERIFY(!platform::take_single_instance("Local\\Vantrel.Test.Guard"));
        QVERIFY(!platform::other_instance_elevated());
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

    // The look a self-update takes at its replacement's guard: it sees a guard held by another
    // taker, and leaves a free one free.
    void look_takes_nothing() {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QVERIFY(!platform::single_instance_taken("Local\\Vantrel.Test.Look"));
        QVERIFY(platform::take_single_instance("Local\\Vantrel.Test.Look"));
        QVERIFY(platform::single_instance_taken("Local\\Vantrel.Test.Look"));
        QVERIFY(!platform::single_instance_taken("Local\\Vantrel.Test.Other"));
        platform::release_single_instance();
        QVERIFY(!platform::single_instance_taken("Local\\Vantrel.Test.Look"));
        QVERIFY(platform::take_single_instance("Local\\Vantrel.Test.Look"));
        platform::release_single_instance();
    }

#ifdef Q_OS_WIN
    void guard_that_cannot_be_opened_means_another_instance() {
        // An empty access list grants nobody anything, as a guard of an elevated instance
        // grants nothing to a normal one.
        SECURITY_DESCRIPTOR descriptor;
        QVERIFY(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
        ACL acl;
        QVERIFY(InitializeAcl(&acl, sizeof acl, ACL_REVISION));
        QVERIFY(SetSecurityDescriptorDacl(&descriptor, TRUE, &acl, FALSE));
        SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
        const HANDLE held = CreateMutexW(&attributes, FALSE, L"Local\\Vantrel.Test.Elevated");
        QVERIFY(held != nullptr);
        QVERIFY(CreateMutexW(nullptr, FALSE, L"Local\\Vantrel.Test.Elevated") == nullptr);
        QCOMPARE(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

        QVERIFY(!platform::take_single_instance("Local\\Vantrel.Test.Elevated"));
        QVERIFY(platform::other_instance_elevated());  // the start that ends logs why
        // A second instance of the same rights is not taken for an elevated one.
        QVERIFY(platform::take_single_instance("Local\\Vantrel.Test.Plain"));
        QVERIFY(!platform::take_single_instance("Local\\Vantrel.Test.Plain"));
        QVERIFY(!platform::other_instance_elevated());
        platform::release_single_instance();
        CloseHandle(held);
    }
#endif
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
