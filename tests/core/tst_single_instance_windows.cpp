// The single-instance guard on Windows: a named mutex. The first taker holds it, a second
// meets 183, another name is another guard, and a guard this process may not open (made by an
// elevated instance) means another instance too.
#include <windows.h>

#include <QTest>

#include "core/platform/single_instance.h"

class TestSingleInstanceWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void second_taker_is_refused() {
        QVERIFY(platform::take_single_instance("Local\\Vantrel.Test.Guard"));
        QVERIFY(!platform::take_single_instance("Local\\Vantrel.Test.Guard"));
        QVERIFY(platform::take_single_instance("Local\\Vantrel.Test.Other"));
    }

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
        CloseHandle(held);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstanceWindows)
#include "tst_single_instance_windows.moc"
