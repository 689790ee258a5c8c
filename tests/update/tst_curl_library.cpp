// libcurl and the libraries it brings load at the first request, not with the program (on
// Linux; the Windows build links its libcurl).
#include <QFile>
#include <QTest>
#include <memory>

#include "update/curl_library.h"

namespace {
bool libcurl_mapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl");
}
}  // namespace

class TestCurlLibrary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opens_at_the_first_call() {
        QVERIFY(!libcurl_mapped());
        const CurlLibrary& curl = curl_library();
        QVERIFY(libcurl_mapped());
        QCOMPARE(&curl_library(), &curl);  // once
        const std::unique_ptr<CURL, decltype(curl.easy_cleanup)> handle(curl.easy_init(),
                                                                        curl.easy_cleanup);
        QVERIFY(handle != nullptr);
        QCOMPARE(curl.easy_setopt(handle.get(), CURLOPT_URL, "https://127.0.0.1:9/"), CURLE_OK);
    }
};

QTEST_GUILESS_MAIN(TestCurlLibrary)
#include "tst_curl_library.moc"
