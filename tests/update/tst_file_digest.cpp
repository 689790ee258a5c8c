#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

#include "support/test_environment.h"
#include "update/file_digest.h"

class TestFileDigest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    void digest_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty")
            << QByteArray() << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        QTest::newRow("abc") << QByteArray("abc")
                             << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        // Several blocks and a short last one.
        const QByteArray large(3 * 65536 + 17, 'q');
        QTest::newRow("blocks")
            << large
            << QString::fromLatin1(
                   QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex());
    }
    void digest() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        const QString path = TestEnvironment::write(dir_.filePath(QStringLiteral("f")), content);
        QCOMPARE(sha256_file(path), expected);
    }

    void missing_file_throws() {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 sha256_file(dir_.filePath(QStringLiteral("none"))));
    }
};

QTEST_GUILESS_MAIN(TestFileDigest)
#include "tst_file_digest.moc"
