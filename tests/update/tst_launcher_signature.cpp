// The check of a new launcher's signature: only the exact bytes, signed with the build's key,
// pass; every other case fails with a description that says which.
#include <QTest>
#include <optional>

#include "publish/signing_key.h"
#include "update/launcher_signature.h"

class TestLauncherSignature : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signed_bytes_pass() {
        const SigningKey key;
        const QByteArray bytes = "the new launcher's bytes";
        verify_launcher_signature(bytes, key.sign(bytes), key.public_key());
        verify_launcher_signature(QByteArray(), key.sign(QByteArray()), key.public_key());
    }

    void refused_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("description");
        QTest::newRow("no key in the build") << 0 << QStringLiteral("clé publique absente");
        QTest::newRow("key of 31 bytes") << 1 << QStringLiteral("clé publique du build illisible");
        QTest::newRow("no signature") << 2 << QStringLiteral("signature absente");
        QTest::newRow("empty signature") << 3 << QStringLiteral("signature absente");
        QTest::newRow("signature not base64") << 4 << QStringLiteral("signature illisible");
        QTest::newRow("signature of 63 bytes") << 5 << QStringLiteral("signature illisible");
        QTest::newRow("signature without its padding")
            << 6 << QStringLiteral("signature illisible");
        QTest::newRow("signature with a line feed") << 7 << QStringLiteral("signature illisible");
        QTest::newRow("another key") << 8 << QStringLiteral("signature invalide");
        QTest::newRow("one byte of the file flipped") << 9 << QStringLiteral("signature invalide");
        QTest::newRow("one bit of the signature flipped")
            << 10 << QStringLiteral("signature invalide");
        QTest::newRow("one byte more in the file") << 11 << QStringLiteral("signature invalide");
    }
    void refused() {
        QFETCH(int, fault);
        QFETCH(QString, description);
        const SigningKey key;
        const SigningKey other;
        QByteArray bytes(100000, 'x');
        QString public_key = key.public_key();
        std::optional<QString> signature = key.sign(bytes);
        const QByteArray raw = QByteArray::fromBase64(signature->toLatin1());
        switch (fault) {
            case 0: public_key.clear(); break;
            case 1:
                public_key = QString::fromLatin1(
                    QByteArray::fromBase64(public_key.toLatin1()).left(31).toBase64());
                break;
            case 2: signature.reset(); break;
            case 3: signature = QString(); break;
            case 4: signature = QStringLiteral("not base64 at all!"); break;
            case 5: signature = QString::fromLatin1(raw.left(63).toBase64()); break;
            case 6: signature->chop(2); break;  // "==" dropped
            case 7: signature->insert(40, QLatin1Char('\n')); break;
            case 8: signature = other.sign(bytes); break;
            case 9: bytes[50000] = 'y'; break;
            case 10: {
                QByteArray flipped = raw;
                flipped[10] = static_cast<char>(flipped[10] ^ 0x01);
                signature = QString::fromLatin1(flipped.toBase64());
                break;
            }
            case 11: bytes.append('x'); break;
            default: QFAIL("unknown fault");
        }
        try {
            verify_launcher_signature(bytes, signature, public_key);
            QFAIL("accepted");
        } catch (const std::runtime_error& failure) {
            QVERIFY2(QString::fromUtf8(failure.what()).contains(description), failure.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestLauncherSignature)
#include "tst_launcher_signature.moc"
