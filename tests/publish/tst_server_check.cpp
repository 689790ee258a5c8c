// The check of a served tree: a whole release passes every check, and each kind of damage
// fails the check that looks at it: a tampered archive, a wrong digest, a broken signature, a
// manifest that lists a file the archive lacks, addresses that lead nowhere.
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "core/json_file.h"
#include "publish/release_publish.h"
#include "publish/server_check.h"
#include "publish/signing_key.h"
#include "published_tree.h"
#include "support/test_environment.h"

namespace {

using Damage = std::function<void(const QString& root)>;

QString file_in(const QString& root, const char* relative) {
    return root + '/' + QString::fromUtf8(relative);
}

// Flips one byte at the middle of the file.
void flip_middle(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    QByteArray bytes = file.readAll();
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    file.seek(0);
    file.write(bytes);
}

// Changes the JSON document at `relative` below the root.
Damage edit(const char* relative, std::function<void(Json&)> change) {
    return [relative, change](const QString& root) {
        Json document = read_json_object(file_in(root, relative));
        change(document);
        TestEnvironment::write(file_in(root, relative),
                               QByteArray::fromStdString(document.dump(4)));
    };
}

Damage flip(const char* relative) {
    return [relative](const QString& root) { flip_middle(file_in(root, relative)); };
}

void copy_folder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(path, target);
    }
}

}  // namespace

Q_DECLARE_METATYPE(Damage)

class TestServerCheck : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString published_;
    QString public_key_;

private Q_SLOTS:
    // One release with everything: a patch, a rollback, a signed launcher.
    void initTestCase() {
        GameTree old_tree;
        // Mostly data, so that the middle byte of an archive is deflated data.
        old_tree.files = {{"Game.exe", "v1"},
                          {"data/monde.txt", QByteArray("carte du monde\n").repeated(4000)},
                          {"Saves/a.sav", "x"}};
        GameTree new_tree = old_tree;
        new_tree.files["Game.exe"] = "v2";
        new_tree.files["data/lanternes.txt"] = QByteArray("lanternes\n").repeated(4000);
        const SigningKey key;
        const QString key_file = dir_.filePath(QStringLiteral("key.pem"));
        key.save(key_file);
        public_key_ = key.public_key();
        published_ = dir_.filePath(QStringLiteral("published"));

        ReleaseOptions release;
        release.game = write_tree(dir_.filePath(QStringLiteral("1.0.0")), old_tree);
        release.version = QStringLiteral("1.0.0");
        release.out = published_;
        release.base_url = QStringLiteral("https://maj.example/kb");
        publish_release(release);
        release.previous = release.game;
        release.previous_version = release.version;
        release.game = write_tree(dir_.filePath(QStringLiteral("1.0.1")), new_tree);
        release.version = QStringLiteral("1.0.1");
        release.rollback = published_ + QStringLiteral("/jeu/kalimor_1.0.0_complet.zip");
        release.rollback_version = QStringLiteral("1.0.0");
        release.launcher = write_launcher(dir_.filePath(QStringLiteral("launcher.exe")));
        release.launcher_version = QStringLiteral("0.1.0");
        release.key = key_file;
        publish_release(release);
    }

    void damage_fails_its_check_data() {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("public_key");
        QTest::addColumn<QString>("failing");  // empty: every check passes
        const QString key = public_key_;
        QTest::newRow("whole") << Damage([](const QString&) {}) << key << "";
        QTest::newRow("tampered base archive")
            << flip("jeu/kalimor_1.0.1_complet.zip") << key << "manifest";
        QTest::newRow("tampered patch archive")
            << flip("jeu/kalimor_1.0.0_vers_1.0.1.zip") << key << "hash_sha256";
        QTest::newRow("wrong digest") << edit("maj/version.json", [](Json& record) {
            record["hash_sha256"] = std::string(64, 'a');
        }) << key << "hash_sha256";
        QTest::newRow("digest in upper case") << edit("maj/version.json", [](Json& record) {
            record["hash_sha256"] =
                QString::fromStdString(record["hash_sha256"]).toUpper().toStdString();
        }) << key << "hash_sha256";
        QTest::newRow("tampered launcher")
            << flip("launcher/VantrelLauncher_0.1.0.exe") << key << "signature_launcher";
        QTest::newRow("launcher under the size floor") << Damage([](const QString& root) {
            QFile(file_in(root, "launcher/VantrelLauncher_0.1.0.exe")).resize(4999999);
        }) << key << "url_launcher";
        QTest::newRow("broken signature") << edit("maj/version.json", [](Json& record) {
            QByteArray raw = QByteArray::fromBase64(
                QByteArray::fromStdString(record["signature_launcher"].get<std::string>()));
            raw[10] = static_cast<char>(raw[10] ^ 0x01);
            record["signature_launcher"] = raw.toBase64().toStdString();
        }) << key << "signature_launcher";
        QTest::newRow("no signature")
            << edit("maj/version.json", [](Json& record) { record.erase("signature_launcher"); })
            << key << "signature_launcher";
        QTest::newRow("another key")
            << Damage([](const QString&) {}) << SigningKey().public_key() << "signature_launcher";
        QTest::newRow("no key given") << Damage([](const QString&) {}) << ""
                                      << "signature_launcher";
        QTest::newRow("manifest lists a file the archive lacks")
            << edit("maj/manifest.json",
                    [](Json& manifest) { manifest["data/absent.txt"] = std::string(64, '0'); })
            << key << "manifest";
        QTest::newRow("manifest misses a file")
            << edit("maj/manifest.json", [](Json& manifest) { manifest.erase("Game.exe"); }) << key
            << "manifest";
        QTest::newRow("manifest names a save") << edit("maj/manifest.json", [](Json& manifest) {
            manifest["Saves/a.sav"] = std::string(64, '0');
        }) << key << "manifest";
        QTest::newRow("manifest names a file the repair refuses")
            << edit("maj/manifest.json",
                    [](Json& manifest) { manifest["../Game.exe"] = manifest["Game.exe"]; })
            << key << "manifest";
        QTest::newRow("address to no file") << edit("maj/version.json", [](Json& record) {
            record["url_rollback"] = "https://maj.example/kb/jeu/absent.zip";
        }) << key << "url_rollback";
        QTest::newRow("address on another server") << edit("maj/version.json", [](Json& record) {
            record["url_rollback"] = "https://ailleurs.example/kb/jeu/kalimor_1.0.0_complet.zip";
        }) << key << "url_rollback";
        QTest::newRow("plain http address") << edit("maj/version.json", [](Json& record) {
            record["url_telechargement"] = "http://maj.example/kb/jeu/kalimor_1.0.0_vers_1.0.1.zip";
        }) << key << "url_telechargement";
        QTest::newRow("archive that is no ZIP") << Damage([](const QString& root) {
            TestEnvironment::write(file_in(root, "jeu/kalimor_1.0.0_complet.zip"), "not a zip");
        }) << key << "url_rollback";
        QTest::newRow("rollback not older")
            << edit("maj/version.json", [](Json& record) { record["version_rollback"] = "1.0.10"; })
            << key << "versions";
    }
    void damage_fails_its_check() {
        QFETCH(Damage, damage);
        QFETCH(QString, public_key);
        QFETCH(QString, failing);
        QTemporaryDir root;
        copy_folder(published_, root.path());
        damage(root.path());
        QStringList failed;
        QStringList all;
        for (const ServerCheck& check : check_server_tree(root.path(), public_key, 2)) {
            all << check.name + ": " + check.detail;
            if (!check.passed) {
                failed << check.name;
            }
        }
        QVERIFY2(failed == (failing.isEmpty() ? QStringList() : QStringList({failing})),
                 qPrintable(all.join('\n')));
        if (failing.isEmpty()) {
            QCOMPARE(all.size(), 9);  // nothing skipped
        }
    }

    // A record that does not read ends the checks there.
    void unreadable_record_ends_the_checks() {
        QTemporaryDir root;
        TestEnvironment::write(root.filePath(QStringLiteral("maj/version.json")), "<html>");
        const std::vector<ServerCheck> checks = check_server_tree(root.path(), public_key_);
        QCOMPARE(checks.size(), std::size_t{1});
        QCOMPARE(checks[0].name, QStringLiteral("version record"));
        QVERIFY(!checks[0].passed);
    }
};

QTEST_GUILESS_MAIN(TestServerCheck)
#include "tst_server_check.moc"
