// The command line: wrong ones refused with the usage and code 2, a key pair whose printed
// public key checks what the private key signs, and release then verify through the commands.
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "publish/publish_command.h"
#include "publish/signing_key.h"
#include "published_tree.h"
#include "support/test_environment.h"
#include "update/launcher_signature.h"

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
};

QTEST_GUILESS_MAIN(TestPublishCommand)
#include "tst_publish_command.moc"
