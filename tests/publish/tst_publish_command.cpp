// The command line: wrong ones refused with the usage and code 2, a key pair whose printed
// public key checks what the private key signs, and release then verify through the commands.
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "publish/publish_command.h"
#include "publish/signing_key.h"
#include "published_tree.h"
#include "support/test_environment.h"
#include "update/launcher_signature.h"
#include "update/record_trust.h"

namespace {

struct Ran {
    int code = -1;
    QString out;
    QString err;
};

Ran run(const QStringList& arguments) {
    Ran ran;
    QTextStream out(&ran.out);
    QTextStream err(&ran.err);
    ran.code = run_publish_command(arguments, out, err);
    return ran;
}

}  // namespace

class TestPublishCommand : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

private Q_SLOTS:
    void wrong_command_lines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("unknown command") << QStringList({"publish"});
        QTest::newRow("unknown option") << QStringList({"keygen", "--output", "k.pem"});
        QTest::newRow("no value") << QStringList({"keygen", "--out"});
        QTest::newRow("twice") << QStringList({"verify", "--root", "a", "--root", "b"});
        QTest::newRow("flag twice") << QStringList({"release", "--replace", "--replace"});
        QTest::newRow("flag of another command") << QStringList({"verify", "--replace"});
        QTest::newRow("required missing") << QStringList({"release", "--game", "g"});
        QTest::newRow("resign without key") << QStringList({"resign", "--root", "a"});
        QTest::newRow("expiry not from 1 day")
            << QStringList({"resign", "--root", "a", "--key", "k.pem", "--expires-days", "0"});
        QTest::newRow("threads not a number")
            << QStringList({"verify", "--root", "a", "--threads", "all"});
    }
    void wrong_command_lines() {
        QFETCH(QStringList, arguments);
        const Ran ran = run(arguments);
        QCOMPARE(ran.code, 2);
        QVERIFY(ran.err.contains(QStringLiteral("usage:")));
        QVERIFY(ran.out.isEmpty());
    }

    // The printed public key is the one that checks what the saved key signs; the key is
    // readable by its owner only and never written over.
    void keygen_pairs_the_keys() {
        const QString pem = dir_.filePath(QStringLiteral("publisher.pem"));
        const Ran ran = run({"keygen", "--out", pem});
        QCOMPARE(ran.code, 0);
        const QRegularExpressionMatch printed =
            QRegularExpression(QStringLiteral("VANTREL_LAUNCHER_PUBLIC_KEY\\): (\\S+)\\n"))
                .match(ran.out);
        QVERIFY2(printed.hasMatch(), qPrintable(ran.out));
        // The owner's bits and, since the owner runs the test, the user's; no group, no others.
        QCOMPARE(QFileInfo(pem).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadUser | QFileDevice::WriteUser);
        const QByteArray launcher = "MZ a launcher";
        verify_launcher_signature(launcher, SigningKey(pem).sign(launcher), printed.captured(1));

        QFile file(pem);
        file.open(QIODevice::ReadOnly);
        const QByteArray saved = file.readAll();
        file.close();
        const Ran again = run({"keygen", "--out", pem});
        QCOMPARE(again.code, 1);
        file.open(QIODevice::ReadOnly);
        QCOMPARE(file.readAll(), saved);
    }

    // A release published and verified by the commands; verify fails once a file is damaged.
    void release_then_verify() {
        GameTree tree;
        tree.files = {{"Game.exe", "v1"}, {"data/monde.txt", "carte"}};
        const QString game = write_tree(dir_.filePath(QStringLiteral("game")), tree);
        const QString root = dir_.filePath(QStringLiteral("root"));
        const Ran published = run({"release", "--game", game, "--version", "1.0.0", "--out", root,
                                   "--base-url", "https://maj.example", "--threads", "2"});
        QCOMPARE(published.code, 0);
        QVERIFY(published.out.endsWith(QStringLiteral("written: maj/version.json\n")));
        const Ran verified = run({"verify", "--root", root});
        QCOMPARE(verified.code, 0);
        QVERIFY(verified.out.endsWith(QStringLiteral("verified\n")));

        TestEnvironment::write(root + QStringLiteral("/maj/manifest.json"), "{}");
        const Ran damaged = run({"verify", "--root", root});
        QCOMPARE(damaged.code, 1);
        QVERIFY(damaged.out.contains(QStringLiteral("FAIL  manifest: installed but not listed")));
    }

    // What is left out is said; a published archive is replaced by other bytes only with
    // --replace, and the same bytes again are said to be unchanged.
    void release_reports_and_keeps_published_bytes() {
        GameTree tree;
        tree.files = {{"Game.exe", "v1"}, {"Saves/a.sav", "mine"}};
        const QString game = write_tree(dir_.filePath(QStringLiteral("kept-game")), tree);
        const QString root = dir_.filePath(QStringLiteral("kept-root"));
        const QStringList release = {"release",   "--game",     game,
                                     "--version", "1.0.0",      "--out",
                                     root,        "--base-url", "https://maj.example"};
        const Ran first = run(release);
        QCOMPARE(first.code, 0);
        QVERIFY2(first.out.startsWith(QStringLiteral(
                     "left out: Saves/ (a save folder: no install writes over the player's)\n"
                     "written: jeu/kalimor_1.0.0_complet.zip\n")),
                 qPrintable(first.out));
        QVERIFY(run(release).out.contains(
            QStringLiteral("unchanged: jeu/kalimor_1.0.0_complet.zip (the same bytes are "
                           "published)\n")));

        TestEnvironment::write(game + QStringLiteral("/Game.exe"), "v1, rebuilt");
        const Ran refused = run(release);
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("--replace")) &&
                     refused.err.contains(QStringLiteral("jeu/kalimor_1.0.0_complet.zip")),
                 qPrintable(refused.err));
        const Ran replaced = run(release + QStringList({"--replace"}));
        QCOMPARE(replaced.code, 0);
        QVERIFY(replaced.out.contains(QStringLiteral("replaced: jeu/kalimor_1.0.0_complet.zip\n")));
        QCOMPARE(run({"verify", "--root", root}).code, 0);
    }

    // A signed release verifies with the key; resign gives the same record a higher serial
    // and a new expiry and changes no other file; a record changed behind the publisher is
    // neither resigned nor released over.
    void signed_release_then_resign() {
        GameTree tree;
        tree.files = {{"Game.exe", "v1"}, {"data/monde.txt", "carte"}};
        const QString game = write_tree(dir_.filePath(QStringLiteral("signed-game")), tree);
        const QString root = dir_.filePath(QStringLiteral("signed-root"));
        const QString pem = dir_.filePath(QStringLiteral("signed.pem"));
        SigningKey().save(pem);
        const QString public_key = SigningKey(pem).public_key();
        const Ran published =
            run({"release", "--game", game, "--version", "1.0.0", "--out", root, "--base-url",
                 "https://maj.example", "--key", pem, "--expires-days", "3"});
        QCOMPARE(published.code, 0);
        QVERIFY(published.out.endsWith(QStringLiteral("written: maj/version.json.sig\n")));
        const Ran verified = run({"verify", "--root", root, "--public-key", public_key});
        QVERIFY2(verified.code == 0 && verified.out.contains(QStringLiteral("ok    serial: 1")) &&
                     verified.out.contains(QStringLiteral("ok    hash_sha256_base")),
                 qPrintable(verified.out));

        const QString record_path = root + QStringLiteral("/maj/version.json");
        Json before = read_json_object(record_path);
        QMap<QString, QByteArray> files = contents_of(root);
        const Ran resigned = run({"resign", "--root", root, "--key", pem, "--expires-days", "10"});
        QCOMPARE(resigned.code, 0);
        QVERIFY2(resigned.out.startsWith(QStringLiteral("signed: maj/version.json serial 2")),
                 qPrintable(resigned.out));
        Json after = read_json_object(record_path);
        QCOMPARE(after["serial"].get<int>(), 2);
        const qint64 ahead = QDateTime::currentDateTimeUtc().secsTo(
            *read_rfc3339(QString::fromStdString(after["expires"].get<std::string>())));
        QVERIFY2(ahead > 10 * 86400 - 60 && ahead <= 10 * 86400,
                 qPrintable(QString::number(ahead)));
        for (Json* record : {&before, &after}) {
            record->erase("serial");
            record->erase("expires");
        }
        QVERIFY(before == after);
        const QMap<QString, QByteArray> resigned_files = contents_of(root);
        for (const QString& name :
             {QStringLiteral("maj/version.json"), QStringLiteral("maj/version.json.sig")}) {
            QVERIFY(resigned_files.value(name) != files.value(name));
            files.remove(name);
        }
        QCOMPARE(resigned_files.keys().size(), files.size() + 2);
        for (auto it = files.begin(); it != files.end(); ++it) {
            QCOMPARE(resigned_files.value(it.key()), it.value());
        }
        QCOMPARE(run({"verify", "--root", root, "--public-key", public_key}).code, 0);

        // Someone with the server but not the key changes the record.
        Json tampered = read_json_object(record_path);
        tampered["version"] = "9.9.9";
        TestEnvironment::write(record_path, QByteArray::fromStdString(tampered.dump(4)));
        const QByteArray kept = contents_of(root).value(QStringLiteral("maj/version.json"));
        for (const QStringList& again :
             {QStringList({"resign", "--root", root, "--key", pem}),
              QStringList({"release", "--game", game, "--version", "1.0.1", "--out", root,
                           "--base-url", "https://maj.example", "--key", pem})}) {
            const Ran refused = run(again);
            QCOMPARE(refused.code, 1);
            QVERIFY2(refused.err.contains(QStringLiteral("signature does not verify")),
                     qPrintable(refused.err));
        }
        QCOMPARE(contents_of(root).value(QStringLiteral("maj/version.json")), kept);
        QCOMPARE(run({"verify", "--root", root, "--public-key", public_key}).code, 1);
    }
};

QTEST_GUILESS_MAIN(TestPublishCommand)
#include "tst_publish_command.moc"
