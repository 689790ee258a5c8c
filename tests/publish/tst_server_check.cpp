// The check of a served tree: a whole release passes every check, and each kind of damage
// fails the check that looks at it: a tampered archive, a wrong digest, a broken signature, a
// manifest that lists a file the archive lacks, addresses that lead nowhere.
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "core/json_file.h"
#include "publish/release_archive.h"
#include "publish/release_digests.h"
#include "publish/release_publish.h"
#include "publish/server_check.h"
#include "publish/signing_key.h"
#include "published_tree.h"
#include "support/test_environment.h"
#include "update/file_digest.h"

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

// The publisher's key, which signed the release.
const SigningKey& publisher_key() {
    static const SigningKey key;
    return key;
}

// Changes the JSON document at `relative` below the root. The record is signed again, as its
// publisher would: only the check that looks at the change sees it.
Damage edit(const char* relative, std::function<void(Json&)> change, bool sign = true) {
    return [relative, change, sign](const QString& root) {
        Json document = read_json_object(file_in(root, relative));
        change(document);
        const QByteArray bytes = QByteArray::fromStdString(document.dump(4));
        TestEnvironment::write(file_in(root, relative), bytes);
        if (sign && QByteArray(relative) == "maj/version.json") {
            TestEnvironment::write(file_in(root, "maj/version.json.sig"),
                                   publisher_key().sign(bytes).toLatin1());
        }
    };
}

// Changes the manifest, and the record's hash_manifest with it: only the manifest's own check
// sees the change.
Damage edit_manifest(std::function<void(Json&)> change) {
    return [change](const QString& root) {
        edit("maj/manifest.json", change)(root);
        edit("maj/version.json", [&root](Json& record) {
            record["hash_manifest"] = sha256_file(file_in(root, "maj/manifest.json")).toStdString();
        })(root);
    };
}

// Puts a patch archive of `items` (below the top folder) in place, with its digest in the
// record.
Damage patch_of(QList<std::pair<QByteArray, QByteArray>> files) {
    return [files](const QString& root) {
        QTemporaryDir sources;
        std::vector<ArchiveItem> items{{"Kalimor Brumelis/", {}, false, 0}};
        for (const auto& [name, bytes] : files) {
            items.push_back(
                {"Kalimor Brumelis/" + name,
                 TestEnvironment::write(sources.filePath(QString::fromUtf8(name)), bytes), false,
                 bytes.size()});
        }
        const QString patch = file_in(root, "jeu/kalimor_1.0.0_vers_1.0.1.zip");
        write_archive(patch, items);
        edit("maj/version.json", [&patch](Json& record) {
            record["hash_sha256"] = sha256_file(patch).toStdString();
        })(root);
    };
}

// The previous version's full archive no longer served, nor offered as the rollback.
void unserve_previous(const QString& root) {
    QFile::remove(file_in(root, "jeu/kalimor_1.0.0_complet.zip"));
    edit("maj/version.json", [](Json& record) {
        record.erase("version_rollback");
        record.erase("url_rollback");
    })(root);
}

QByteArray read_whole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    QByteArray lanternes_;  // the file 1.0.1 adds

private Q_SLOTS:
    // One release with everything: a patch, a rollback, a signed launcher.
    void initTestCase() {
        GameTree old_tree;
        // Mostly data that does not deflate, so that the middle byte of an archive is data.
        QByteArray noise(60'000, '\0');
        QRandomGenerator generator(7);
        for (char& byte : noise) {
            byte = static_cast<char>(generator.generate() & 0xFF);
        }
        old_tree.files = {{"Game.exe", "v1"}, {"data/monde.txt", noise}, {"Saves/a.sav", "x"}};
        GameTree new_tree = old_tree;
        new_tree.files["Game.exe"] = "v2";
        new_tree.files["data/lanternes.txt"] = noise.right(40'000);
        lanternes_ = new_tree.files["data/lanternes.txt"];
        const QString key_file = dir_.filePath(QStringLiteral("key.pem"));
        publisher_key().save(key_file);
        public_key_ = publisher_key().public_key();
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
        QTest::addColumn<QStringList>("failing");  // empty: every check passes
        const QString key = public_key_;
        QTest::newRow("whole") << Damage([](const QString&) {}) << key << QStringList();
        QTest::newRow("tampered base archive")
            << flip("jeu/kalimor_1.0.1_complet.zip") << key << QStringList({"url_jeu_de_base"});
        QTest::newRow("tampered patch archive") << flip("jeu/kalimor_1.0.0_vers_1.0.1.zip") << key
                                                << QStringList({"url_telechargement"});
        // The launcher would fail with a CRC error once the whole archive is downloaded; the
        // previous version's full archive, which the patch is replayed on, fails with it.
        QTest::newRow("tampered rollback archive") << flip("jeu/kalimor_1.0.0_complet.zip") << key
                                                   << QStringList({"url_rollback", "patch"});
        QTest::newRow("wrong digest") << edit("maj/version.json", [](Json& record) {
            record["hash_sha256"] = std::string(64, 'a');
        }) << key << QStringList({"hash_sha256"});
        QTest::newRow("digest in upper case") << edit("maj/version.json", [](Json& record) {
            record["hash_sha256"] =
                QString::fromStdString(record["hash_sha256"]).toUpper().toStdString();
        }) << key << QStringList({"hash_sha256"});
        QTest::newRow("tampered launcher") << flip("launcher/VantrelLauncher_0.1.0.exe") << key
                                           << QStringList({"signature_launcher"});
        QTest::newRow("launcher under the size floor") << Damage([](const QString& root) {
            QFile(file_in(root, "launcher/VantrelLauncher_0.1.0.exe")).resize(4999999);
        }) << key << QStringList({"url_launcher"});
        QTest::newRow("broken signature") << edit("maj/version.json", [](Json& record) {
            QByteArray raw = QByteArray::fromBase64(
                QByteArray::fromStdString(record["signature_launcher"].get<std::string>()));
            raw[10] = static_cast<char>(raw[10] ^ 0x01);
            record["signature_launcher"] = raw.toBase64().toStdString();
        }) << key << QStringList({"signature_launcher"});
        QTest::newRow("no signature")
            << edit("maj/version.json", [](Json& record) { record.erase("signature_launcher"); })
            << key << QStringList({"signature_launcher"});
        QTest::newRow("another key") << Damage([](const QString&) {}) << SigningKey().public_key()
                                     << QStringList({"maj/version.json.sig", "signature_launcher"});
        QTest::newRow("no key given")
            << Damage([](const QString&) {}) << ""
            << QStringList({"maj/version.json.sig", "signature_launcher"});
        QTest::newRow("record changed after signing")
            << edit(
                   "maj/version.json", [](Json& record) { record["changelog"] = "autre"; }, false)
            << key << QStringList({"maj/version.json.sig"});
        QTest::newRow("record signature missing") << Damage([](const QString& root) {
            QFile::remove(file_in(root, "maj/version.json.sig"));
        }) << key << QStringList({"maj/version.json.sig"});
        QTest::newRow("record signed by another key") << Damage([](const QString& root) {
            TestEnvironment::write(
                file_in(root, "maj/version.json.sig"),
                SigningKey().sign(read_whole(file_in(root, "maj/version.json"))).toLatin1());
        }) << key << QStringList({"maj/version.json.sig"});
        QTest::newRow("no serial")
            << edit("maj/version.json", [](Json& record) { record.erase("serial"); }) << key
            << QStringList({"serial"});
        QTest::newRow("expired") << edit("maj/version.json", [](Json& record) {
            record["expires"] = "2020-01-01T00:00:00Z";
        }) << key << QStringList({"expires"});
        QTest::newRow("expiry without offset") << edit("maj/version.json", [](Json& record) {
            record["expires"] = "2999-01-01T00:00:00";
        }) << key << QStringList({"expires"});
        QTest::newRow("base archive digest differs") << edit("maj/version.json", [](Json& record) {
            record["hash_sha256_base"] = std::string(64, 'b');
        }) << key << QStringList({"hash_sha256_base"});
        QTest::newRow("rollback archive digest differs")
            << edit("maj/version.json",
                    [](Json& record) { record["hash_sha256_rollback"] = std::string(64, 'c'); })
            << key << QStringList({"hash_sha256_rollback"});
        QTest::newRow("another archive at the base address") << Damage([](const QString& root) {
            QFile::remove(file_in(root, "jeu/kalimor_1.0.1_complet.zip"));
            QFile::copy(file_in(root, "jeu/kalimor_1.0.0_complet.zip"),
                        file_in(root, "jeu/kalimor_1.0.1_complet.zip"));
        }) << key << QStringList({"hash_sha256_base", "manifest"});
        QTest::newRow("no full archive digests, signed")
            << edit("maj/version.json",
                    [](Json& record) {
                        record.erase("hash_sha256_base");
                        record.erase("hash_sha256_rollback");
                    })
            << key << QStringList({"hash_sha256_base", "hash_sha256_rollback"});
        QTest::newRow("manifest lists a file the archive lacks")
            << edit_manifest(
                   [](Json& manifest) { manifest["data/absent.txt"] = std::string(64, '0'); })
            << key << QStringList({"manifest", "patch"});
        QTest::newRow("manifest misses a file")
            << edit_manifest([](Json& manifest) { manifest.erase("Game.exe"); }) << key
            << QStringList({"manifest", "patch"});
        QTest::newRow("manifest names a save")
            << edit_manifest([](Json& manifest) { manifest["Saves/a.sav"] = std::string(64, '0'); })
            << key << QStringList({"manifest", "patch"});
        QTest::newRow("manifest names a file the repair refuses")
            << edit_manifest([](Json& manifest) { manifest["../Game.exe"] = manifest["Game.exe"]; })
            << key << QStringList({"manifest", "patch"});
        QTest::newRow("address to no file") << edit("maj/version.json", [](Json& record) {
            record["url_rollback"] = "https://maj.example/kb/jeu/absent.zip";
        }) << key << QStringList({"url_rollback"});
        QTest::newRow("address on another server") << edit("maj/version.json", [](Json& record) {
            record["url_rollback"] = "https://ailleurs.example/kb/jeu/kalimor_1.0.0_complet.zip";
        }) << key << QStringList({"url_rollback"});
        QTest::newRow("plain http address") << edit("maj/version.json", [](Json& record) {
            record["url_telechargement"] = "http://maj.example/kb/jeu/kalimor_1.0.0_vers_1.0.1.zip";
        }) << key << QStringList({"url_telechargement"});
        QTest::newRow("archive that is no ZIP") << Damage([](const QString& root) {
            TestEnvironment::write(file_in(root, "jeu/kalimor_1.0.0_complet.zip"), "not a zip");
        }) << key << QStringList({"url_rollback", "patch"});
        QTest::newRow("rollback not older")
            << edit("maj/version.json", [](Json& record) { record["version_rollback"] = "1.0.10"; })
            << key << QStringList({"versions"});
        QTest::newRow("manifest rewritten, same members") << Damage([](const QString& root) {
            const Json manifest = read_json_object(file_in(root, "maj/manifest.json"));
            TestEnvironment::write(file_in(root, "maj/manifest.json"),
                                   QByteArray::fromStdString(manifest.dump(2)));
        }) << key << QStringList({"hash_manifest"});
        QTest::newRow("hash_manifest in upper case") << edit("maj/version.json", [](Json& record) {
            record["hash_manifest"] =
                QString::fromStdString(record["hash_manifest"]).toUpper().toStdString();
        }) << key << QStringList({"hash_manifest"});
        QTest::newRow("no hash_manifest, an older publisher's record")
            << edit("maj/version.json", [](Json& record) { record.erase("hash_manifest"); }) << key
            << QStringList();
        // Made with the new build as --previous: the patch holds nothing.
        QTest::newRow("empty patch") << patch_of({}) << key << QStringList({"patch"});
        QTest::newRow("empty patch, the previous version not served")
            << Damage([](const QString& root) {
                   patch_of({})(root);
                   unserve_previous(root);
               })
            << key << QStringList({"patch"});
        QTest::newRow("patch with a file the manifest does not give")
            << patch_of({{"Game.exe", "v2"}, {"data/lanternes.txt", "autres lanternes"}}) << key
            << QStringList({"patch"});
        QTest::newRow("patch missing a changed file")
            << patch_of({{"data/lanternes.txt", lanternes_}}) << key << QStringList({"patch"});
        QTest::newRow("the previous version not served")
            << Damage(unserve_previous) << key << QStringList();
    }
    void damage_fails_its_check() {
        QFETCH(Damage, damage);
        QFETCH(QString, public_key);
        QFETCH(QStringList, failing);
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
        QVERIFY2(failed == failing, qPrintable(all.join('\n')));
        if (QTest::currentDataTag() == QByteArray("whole")) {
            QCOMPARE(all.size(), 16);  // nothing skipped
        }
    }

    // What a heal fetches for a player on another version is told: the base archive's entries
    // that the patch lacks, here the one file 1.0.1 left as it was.
    void heal_is_told() {
        QTemporaryDir root;
        copy_folder(published_, root.path());
        unserve_previous(root.path());
        int code = 0;
        zip_t* base = zip_open(
            QFile::encodeName(file_in(root.path(), "jeu/kalimor_1.0.1_complet.zip")).constData(),
            ZIP_RDONLY, &code);
        QVERIFY(base != nullptr);
        zip_stat_t stat;
        QCOMPARE(zip_stat(base, "Kalimor Brumelis/data/monde.txt", 0, &stat), 0);
        zip_discard(base);
        for (const ServerCheck& check : check_server_tree(root.path(), public_key_, 2)) {
            if (check.name == QStringLiteral("patch")) {
                QVERIFY2(check.detail.contains(
                             QStringLiteral("carries 2 of the 3 files of the manifest")) &&
                             check.detail.contains(
                                 QStringLiteral("heals the other 1 files, %1 bytes of the base "
                                                "archive")
                                     .arg(stat.comp_size)),
                         qPrintable(check.detail));
                return;
            }
        }
        QFAIL("no patch check");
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
