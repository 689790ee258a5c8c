// A release and its patch published from real folders, then installed and updated by the
// launcher's own install run from the local HTTPS server; the same inputs giving the same
// bytes; options refused before anything is written.
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "publish/release_publish.h"
#include "publish/signing_key.h"
#include "published_tree.h"
#include "support/local_launcher.h"
#include "support/test_environment.h"
#include "update/archive_extract.h"
#include "update/copy_tree.h"
#include "update/ed25519_signature.h"
#include "update/file_digest.h"
#include "update/https_client.h"
#include "update/install_run.h"
#include "update/record_trust.h"
#include "update/version_record.h"

namespace {

QByteArray noise(qsizetype size) {
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(42);
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.generate() & 0xFF);
    }
    return bytes;
}

// Release 1.0.0: the game, its data, and save folders at two depths that are never shipped.
GameTree release_1_0_0() {
    GameTree tree;
    tree.files = {{"Game.exe", "#!/bin/sh\necho v1\n"},
                  {"data/monde.txt", "carte 1.0.0\n"},
                  {"data/textures.pak", noise(300'000)},
                  {"save.dat", "shipped: only save folders are left out"},
                  {"Saves/exemple.sav", "never shipped"},
                  {"www/save/file1.rpgsave", "never shipped"}};
    tree.executables = {"Game.exe"};
    return tree;
}

// Release 1.0.1: the executable changed, a file added, the rest as in 1.0.0.
GameTree release_1_0_1() {
    GameTree tree = release_1_0_0();
    tree.files["Game.exe"] = "#!/bin/sh\necho v2\n";
    tree.files["data/lanternes.txt"] = "les lanternes des marais\n";
    return tree;
}

// What an install of `tree` must leave in a game folder: everything but the save folders.
QMap<QString, QByteArray> installed(const GameTree& tree) {
    QMap<QString, QByteArray> files;
    for (auto it = tree.files.begin(); it != tree.files.end(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('/'));
        if (std::none_of(parts.begin(), parts.end(), is_save_name)) {
            files.insert(it.key(), it.value());
        }
    }
    return files;
}

VersionRecord record_of(const QString& root) {
    return read_version_record(read_json_object(root + QStringLiteral("/maj/version.json")));
}

// A launcher in a temporary folder whose update server serves what was published.
class InstallFixture : public LocalLauncher {
public:
    // The install the launcher runs for `address`, with the digest check when `digest` is set.
    InstallRun::End install(const QString& address, const QString& version,
                            const std::optional<QString>& digest = std::nullopt) {
        state.url_telechargement_actuelle.set(address);
        state.version_cible.set(version);
        state._url_patch.set(digest ? address : QString());
        state.hash_distant.set(digest.value_or(QString()));
        return InstallRun(test_env.env, state, signals, state.download_target(),
                          [](const QString&) {})
            .run();
    }
};

}  // namespace

class TestPublishRelease : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

    ReleaseOptions options(const QString& root, const QString& base_url) const {
        ReleaseOptions release;
        release.game = write_tree(path(QStringLiteral("1.0.1")), release_1_0_1());
        release.version = QStringLiteral("1.0.1");
        release.out = root;
        release.base_url = base_url;
        release.previous = write_tree(path(QStringLiteral("1.0.0")), release_1_0_0());
        release.previous_version = QStringLiteral("1.0.0");
        return release;
    }

private Q_SLOTS:
    void initTestCase() { https_global_init(); }

    // The base archive installs the whole game; the patch holds only what changed, passes the
    // digest check, and updates that game to the new release; the player's saves stay.
    void install_then_update_by_patch() {
        InstallFixture f;
        const QString root = path(QStringLiteral("root-install"));
        ReleaseOptions first;
        first.game = write_tree(path(QStringLiteral("1.0.0")), release_1_0_0());
        first.version = QStringLiteral("1.0.0");
        first.out = root;
        first.base_url = f.server.url(QString());
        publish_release(first);
        serve_tree(f.server, root);
        TestEnvironment::write(f.game() + QStringLiteral("/Saves/slot1.sav"), "mine");

        QCOMPARE(f.install(*record_of(root).url_jeu_de_base, QStringLiteral("1.0.0")),
                 InstallRun::End::Installed);
        QMap<QString, QByteArray> expected = installed(release_1_0_0());
        expected.insert(QStringLiteral("Saves/slot1.sav"), "mine");
        QCOMPARE(contents_of(f.game()), expected);
        QVERIFY(QFileInfo(f.game() + QStringLiteral("/Game.exe")).isExecutable());

        const QStringList written = publish_release(options(root, f.server.url(QString()))).written;
        QCOMPARE(written.last(), QStringLiteral("maj/version.json"));
        serve_tree(f.server, root);
        const VersionRecord record = record_of(root);
        QCOMPARE(*record.url_telechargement,
                 f.server.url(QStringLiteral("/jeu/kalimor_1.0.0_vers_1.0.1.zip")));
        // The top folder, the changed executable and the added file.
        const ZipArchive patch(root + QStringLiteral("/jeu/kalimor_1.0.0_vers_1.0.1.zip"));
        QCOMPARE(patch.entry_count(), qint64{3});
        QCOMPARE(f.install(*record.url_telechargement, QStringLiteral("1.0.1"), record.hash_sha256),
                 InstallRun::End::Installed);
        expected = installed(release_1_0_1());
        expected.insert(QStringLiteral("Saves/slot1.sav"), "mine");
        QCOMPARE(contents_of(f.game()), expected);
        QVERIFY(QFileInfo(f.game() + QStringLiteral("/Game.exe")).isExecutable());
        QVERIFY(f.test_env.log().contains(QStringLiteral("Intégrité du patch validée")));
    }

    // Whatever the top level of a release, its base archive installs it as it is: a release
    // whose top level is one folder keeps that folder. (Such a release has no executable at
    // its top, so its install ends failed, its files in place.)
    void any_top_level_installs_as_is_data() {
        QTest::addColumn<GameTree>("tree");
        QTest::addColumn<int>("end");
        QTest::newRow("files at the top") << release_1_0_0() << int(InstallRun::End::Installed);
        GameTree one_folder;
        one_folder.files = {{"data/monde.txt", "carte"}, {"data/sons/vent.ogg", "vent"}};
        QTest::newRow("one folder at the top") << one_folder << int(InstallRun::End::Failed);
        GameTree beside_saves;
        beside_saves.files = {{"data/monde.txt", "carte"}, {"Saves/a.sav", "never shipped"}};
        QTest::newRow("one folder beside a save folder")
            << beside_saves << int(InstallRun::End::Failed);
    }
    void any_top_level_installs_as_is() {
        QFETCH(GameTree, tree);
        QFETCH(int, end);
        InstallFixture f;
        const QString root = path(QStringLiteral("root-") + QTest::currentDataTag());
        ReleaseOptions release;
        release.game = write_tree(path(QStringLiteral("game-") + QTest::currentDataTag()), tree);
        release.version = QStringLiteral("2.0");
        release.out = root;
        release.base_url = f.server.url(QString());
        publish_release(release);
        serve_tree(f.server, root);
        QCOMPARE(int(f.install(*record_of(root).url_jeu_de_base, QStringLiteral("2.0"))), end);
        QCOMPARE(contents_of(f.game()), installed(tree));
    }

    // Every file but the saves, "/"-separated, with its lower-case digest, in name order; the
    // record's members in the launcher's documented order.
    void manifest_and_record() {
        const QString root = path(QStringLiteral("root-documents"));
        ReleaseOptions release = options(root, QStringLiteral("https://maj.example/jeu-kb/"));
        release.changelog = TestEnvironment::write(path(QStringLiteral("notes.txt")),
                                                   "- Les lanternes éclairent la nuit.\n\n");
        release.rollback = root + QStringLiteral("/jeu/kalimor_1.0.1_complet.zip");
        release.rollback_version = QStringLiteral("1.0.0");
        publish_release(options(root, release.base_url));  // the archive to roll back to
        release.launcher = write_launcher(path(QStringLiteral("launcher.exe")));
        release.launcher_version = QStringLiteral("0.1.0");
        release.key = path(QStringLiteral("key.pem"));
        SigningKey().save(release.key);
        publish_release(release);

        const Json manifest = read_json_object(root + QStringLiteral("/maj/manifest.json"));
        QStringList names;
        for (const auto& [name, digest] : manifest.items()) {
            const QString file = QString::fromStdString(name);
            names << file;
            QCOMPARE(QString::fromStdString(digest.get<std::string>()),
                     sha256_file(release.game + '/' + file));
        }
        QCOMPARE(names, QStringList(installed(release_1_0_1()).keys()));

        const Json record = read_json_object(root + QStringLiteral("/maj/version.json"));
        QStringList members;
        for (const auto& [name, value] : record.items()) {
            members << QString::fromStdString(name);
        }
        QCOMPARE(members,
                 QStringList({"launcher_version", "url_launcher", "signature_launcher", "version",
                              "hash_sha256", "hash_manifest", "url_jeu_de_base", "hash_sha256_base",
                              "url_telechargement", "version_rollback", "url_rollback",
                              "hash_sha256_rollback", "changelog", "serial", "expires"}));
        QCOMPARE(QString::fromStdString(record["hash_manifest"].get<std::string>()),
                 sha256_file(root + QStringLiteral("/maj/manifest.json")));
        const VersionRecord read = record_of(root);
        QCOMPARE(read.url_launcher,
                 QStringLiteral("https://maj.example/jeu-kb/launcher/VantrelLauncher_0.1.0.exe"));
        QCOMPARE(read.url_rollback,
                 QStringLiteral("https://maj.example/jeu-kb/jeu/kalimor_1.0.0_complet.zip"));
        QCOMPARE(read.changelog, QStringLiteral("- Les lanternes éclairent la nuit."));
        QCOMPARE(*read.hash_sha256,
                 sha256_file(root + QStringLiteral("/jeu/kalimor_1.0.0_vers_1.0.1.zip")));
        QCOMPARE(sha256_file(root + QStringLiteral("/jeu/kalimor_1.0.0_complet.zip")),
                 sha256_file(release.rollback));
        // Signed: the full archives' digests, the first serial of a root, a month's freshness.
        QCOMPARE(*read.hash_sha256_base,
                 sha256_file(root + QStringLiteral("/jeu/kalimor_1.0.1_complet.zip")));
        QCOMPARE(*read.hash_sha256_rollback, sha256_file(release.rollback));
        QVERIFY(read.serial == Json(1));
        const QDateTime expires = *read_rfc3339(*read.expires);
        QVERIFY(std::llabs(QDateTime::currentDateTimeUtc().addDays(30).secsTo(expires)) < 60);
        const QByteArray signature =
            contents_of(root).value(QStringLiteral("maj/version.json.sig"));
        QVERIFY(verify_ed25519(contents_of(root).value(QStringLiteral("maj/version.json")),
                               QString::fromLatin1(signature),
                               SigningKey(release.key).public_key()) == SignatureVerdict::Valid);
    }

    // The same inputs give the same bytes, whatever the files' dates, the thread count or the
    // folder the release is read from.
    void same_inputs_same_bytes() {
        const QString key = path(QStringLiteral("same-key.pem"));
        SigningKey().save(key);
        QMap<QString, QByteArray> runs[2];
        for (int run = 0; run < 2; ++run) {
            const QString root = path(QStringLiteral("root-same-%1").arg(run));
            ReleaseOptions release = options(root, QStringLiteral("https://maj.example"));
            release.game = write_tree(path(QStringLiteral("copy-%1").arg(run)), release_1_0_1());
            release.launcher = write_launcher(path(QStringLiteral("launcher.exe")));
            release.launcher_version = QStringLiteral("0.1.0");
            release.key = key;
            release.expires = QDateTime(QDate(2031, 1, 1), QTime(0, 0), Qt::UTC);
            release.threads = run == 0 ? 1 : 7;
            QDirIterator it(release.game, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                file.open(QIODevice::ReadWrite);
                file.setFileTime(QDateTime::currentDateTime().addDays(-run * 400),
                                 QFileDevice::FileModificationTime);
            }
            publish_release(release);
            runs[run] = contents_of(root);
        }
        QCOMPARE(runs[0].keys(), runs[1].keys());
        QVERIFY(runs[0] == runs[1]);
    }

    // A published archive or launcher is never replaced by other bytes unless asked: servers
    // and players' caches keep it. The same bytes again are fine; a refusal leaves every file
    // under the root as it was.
    void published_files_keep_their_bytes_data() {
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QStringList>("replaced");
        QTest::newRow("the game") << "game"
                                  << QStringList({"jeu/kalimor_1.0.1_complet.zip",
                                                  "jeu/kalimor_1.0.0_vers_1.0.1.zip"});
        QTest::newRow("the launcher")
            << "launcher" << QStringList({"launcher/VantrelLauncher_0.1.0.exe"});
    }
    void published_files_keep_their_bytes() {
        QFETCH(QString, changed);
        QFETCH(QStringList, replaced);
        const QString root = path(QStringLiteral("root-kept-") + changed);
        ReleaseOptions release = options(root, QStringLiteral("https://maj.example"));
        release.launcher = write_launcher(path(QStringLiteral("kept-launcher.exe")));
        release.launcher_version = QStringLiteral("0.1.0");
        release.key = path(QStringLiteral("kept-key-") + changed);
        SigningKey().save(release.key);
        const QStringList first = publish_release(release).written;

        const QStringList documents = {"maj/manifest.json", "maj/version.json",
                                       "maj/version.json.sig"};
        const PublishedRelease again = publish_release(release);
        QCOMPARE(again.unchanged, first.mid(0, first.size() - documents.size()));
        QCOMPARE(again.written, documents);
        QVERIFY(record_of(root).serial == Json(2));  // one more than the served record's

        if (changed == QStringLiteral("game")) {
            TestEnvironment::write(release.game + QStringLiteral("/data/monde.txt"), "autre");
        } else {
            release.launcher = write_launcher(path(QStringLiteral("other-launcher.exe")), 5000001);
        }
        const QMap<QString, QByteArray> before = contents_of(root);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, publish_release(release));
        QVERIFY(contents_of(root) == before);

        release.replace = true;
        const PublishedRelease forced = publish_release(release);
        QCOMPARE(forced.replaced, replaced);
        QCOMPARE(forced.written, replaced + documents);
        QVERIFY(contents_of(root) != before);
        QCOMPARE(contents_of(root).keys(), before.keys());  // nothing staged is left behind
    }

    // What no archive holds is listed with the reason: the save folders and a file so named.
    void left_out_names_are_listed() {
        GameTree tree = release_1_0_1();
        tree.files["data/save"] = "a file named like a save folder";
        ReleaseOptions release =
            options(path(QStringLiteral("root-left-out")), QStringLiteral("https://maj.example"));
        release.game = write_tree(path(QStringLiteral("left-out")), tree);
        const PublishedRelease published = publish_release(release);
        QStringList listed;
        for (const LeftOut& left : published.left_out) {
            listed << left.name + QStringLiteral(": ") + left.reason;
        }
        QCOMPARE(listed,
                 QStringList({"Saves/: a save folder: no install writes over the player's",
                              "data/save: named like a save folder: no install copies it",
                              "www/save/: a save folder: no install writes over the player's"}));
    }

    // A name the install would drop or merge with another is refused before anything is out:
    // otherwise verify fails and every repair reports damage it cannot mend.
    void names_the_install_drops_are_refused_data() {
        QTest::addColumn<QStringList>("names");
        for (const char* name : {"data/what?.txt", "data/trailing.", "x<y>|z", "trailing ",
                                 "data/trailing folder /a.txt", "CONIN$", "data/conout$.log",
                                 "com0.txt", "lpt\u00B9.txt", "back\\slash", "tab\t"}) {
            QTest::newRow(name) << QStringList({QString::fromUtf8(name)});
        }
        QTest::newRow("A.txt beside a.txt") << QStringList({"A.txt", "a.txt"});
        QTest::newRow("Data/ beside data/") << QStringList({"Data/x.txt", "data/y.txt"});
        QTest::newRow("a file beside a folder") << QStringList({"DATA", "data/y.txt"});
    }
    void names_the_install_drops_are_refused() {
        QFETCH(QStringList, names);
        const QString root = path(QStringLiteral("root-named-") + QTest::currentDataTag());
        ReleaseOptions release = options(root, QStringLiteral("https://maj.example"));
        release.game =
            write_tree(path(QStringLiteral("named-") + QTest::currentDataTag()), release_1_0_1());
        for (const QString& name : names) {
            TestEnvironment::write(release.game + '/' + name, "x");
        }
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, publish_release(release));
        QVERIFY(!QFileInfo::exists(root));
    }

    // A wrong option fails before anything is written under the root.
    void wrong_options_write_nothing_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("version not dotted") << "version" << QByteArray("1.0.1-beta");
        QTest::newRow("previous not older") << "previous-version" << QByteArray("1.0.1");
        QTest::newRow("rollback without its version") << "rollback" << QByteArray("x");
        QTest::newRow("rollback not an archive") << "rollback+version" << QByteArray("not a zip");
        QTest::newRow("plain http") << "base-url" << QByteArray("http://maj.example");
        QTest::newRow("launcher without key") << "launcher" << QByteArray("x");
        QTest::newRow("launcher under the size floor") << "small launcher" << QByteArray();
        QTest::newRow("change log not UTF-8") << "changelog" << QByteArray("\xE9t\xE9");
        QTest::newRow("a link in the release") << "link" << QByteArray();
        QTest::newRow("a link in the previous release") << "previous link" << QByteArray();
        QTest::newRow("a name Windows refuses") << "name" << QByteArray("aux.txt");
    }
    void wrong_options_write_nothing() {
        QFETCH(QString, option);
        QFETCH(QByteArray, value);
        const QString root = path(QStringLiteral("root-wrong-") + QTest::currentDataTag());
        ReleaseOptions release = options(root, QStringLiteral("https://maj.example"));
        const QString file = TestEnvironment::write(path(QStringLiteral("some-file")), value);
        if (option == QStringLiteral("version")) release.version = QString::fromUtf8(value);
        if (option == QStringLiteral("previous-version")) {
            release.previous_version = QString::fromUtf8(value);
        }
        if (option == QStringLiteral("rollback")) release.rollback = file;
        if (option == QStringLiteral("rollback+version")) {
            release.rollback = file;
            release.rollback_version = QStringLiteral("1.0.0");
        }
        if (option == QStringLiteral("base-url")) release.base_url = QString::fromUtf8(value);
        if (option == QStringLiteral("launcher")) {
            release.launcher = file;
            release.launcher_version = QStringLiteral("0.1.0");
        }
        if (option == QStringLiteral("small launcher")) {
            release.launcher = write_launcher(path(QStringLiteral("small.exe")), 4999999);
            release.launcher_version = QStringLiteral("0.1.0");
            release.key = path(QStringLiteral("small-key.pem"));
            QFile::remove(release.key);
            SigningKey().save(release.key);
        }
        if (option == QStringLiteral("changelog")) release.changelog = file;
        if (option == QStringLiteral("link")) {
            release.game = write_tree(path(QStringLiteral("linked")), release_1_0_1());
            QFile::link(file, release.game + QStringLiteral("/data/link"));
        }
        if (option == QStringLiteral("previous link")) {
            release.previous = write_tree(path(QStringLiteral("linked-before")), release_1_0_0());
            QFile::link(file, release.previous + QStringLiteral("/data/link"));
        }
        if (option == QStringLiteral("name")) {
            release.game = write_tree(path(QStringLiteral("named")), release_1_0_1());
            TestEnvironment::write(release.game + "/data/" + QString::fromUtf8(value), "x");
        }
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, publish_release(release));
        QVERIFY(!QFileInfo::exists(root));
    }
};

QTEST_GUILESS_MAIN(TestPublishRelease)
#include "tst_publish_release.moc"
