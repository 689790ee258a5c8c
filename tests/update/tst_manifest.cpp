// The digest manifest: its reader (document order, bounds, duplicates, values that are not
// text) and the rules that keep its members' paths inside the game folder.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "support/test_environment.h"
#include "update/manifest.h"
#include "update/manifest_path.h"

namespace {

using Kind = MemberEntry::Kind;

QStringList names(const std::vector<ManifestMember>& members) {
    QStringList list;
    for (const ManifestMember& member : members) list << QString::fromStdString(member.name);
    return list;
}

// A manifest of `count` members with names of about 60 characters, as a release has.
QByteArray large_manifest(int count) {
    QByteArray document = "{\n";
    for (int i = 0; i < count; ++i) {
        document += "    \"Kalimor_Data/StreamingAssets/aa/element_" +
                    QByteArray::number(count - i).rightJustified(6, '0') + ".bundle\": \"" +
                    QByteArray(64, "0123456789abcdef"[i % 16]) + '"' +
                    (i + 1 < count ? ",\n" : "\n");
    }
    return document + "}";
}

}  // namespace

class TestManifest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void members_in_document_order() {
        const auto members =
            read_manifest(R"({"z.txt": "aa", "a.txt": "bb", "m/x.txt": "cc", "b": "dd"})");
        QCOMPARE(names(members), QStringList({"z.txt", "a.txt", "m/x.txt", "b"}));
        QCOMPARE(*members[0].digest, std::string("aa"));
        QCOMPARE(*members[3].digest, std::string("dd"));
    }

    void values_that_are_not_text() {
        const auto members = read_manifest(
            R"({"a": 1, "b": null, "c": true, "d": 2.5, "e": ["x"], "f": {"g": "h"}, "i": "j"})");
        QCOMPARE(names(members), QStringList({"a", "b", "c", "d", "e", "f", "i"}));
        for (size_t i = 0; i < 6; ++i) QVERIFY(!members[i].digest.has_value());
        QCOMPARE(*members[6].digest, std::string("j"));
    }

    void empty_object() { QVERIFY(read_manifest("{}").empty()); }

    void refused_documents_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("reason");
        QTest::newRow("html") << QByteArray("<html>404</html>") << "invalide";
        QTest::newRow("empty") << QByteArray() << "invalide";
        QTest::newRow("array") << QByteArray(R"(["a", "b"])") << "pas un objet";
        QTest::newRow("text") << QByteArray(R"("a")") << "pas un objet";
        QTest::newRow("number") << QByteArray("12") << "pas un objet";
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF{}") << "marque";
        QTest::newRow("cut") << QByteArray(R"({"a": "b")") << "invalide";
        QTest::newRow("trailing") << QByteArray(R"({"a": "b"} x)") << "invalide";
        QTest::newRow("duplicate")
            << QByteArray(R"({"a": "1", "b": "2", "a": "3"})") << "a est listé deux fois";
        QTest::newRow("deep") << QByteArray(R"({"a": )") + QByteArray(40, '[') +
                                     QByteArray(40, ']') + "}"
                              << "imbriqué";
    }
    void refused_documents() {
        QFETCH(QByteArray, document);
        QFETCH(QString, reason);
        try {
            read_manifest(document);
            QFAIL("read");
        } catch (const std::runtime_error& failure) {
            QVERIFY2(QString::fromUtf8(failure.what()).contains(reason), failure.what());
        }
    }

    // A nested name equal to a top-level one is not a duplicate: only files are listed.
    void nested_names_are_not_members() {
        const auto members = read_manifest(R"({"a": {"a": "x", "b": "y"}, "b": "z"})");
        QCOMPARE(names(members), QStringList({"a", "b"}));
    }

    // 100,000 files (12.9 MB): read in order; one member more than the bound is refused. How
    // fast is the repair benchmark's to tell (bench_repair), not a test's.
    void large_manifest_is_read() {
        const QByteArray document = large_manifest(100'000);
        QVERIFY(document.size() > 12'000'000 && document.size() < kMaxManifestBytes / 2);
        const auto members = read_manifest(document);
        QCOMPARE(members.size(), size_t{100'000});
        QCOMPARE(members.front().name,
                 std::string("Kalimor_Data/StreamingAssets/aa/element_100000.bundle"));
        QCOMPARE(members.back().name,
                 std::string("Kalimor_Data/StreamingAssets/aa/element_000001.bundle"));

        QByteArray over = "{";
        for (qsizetype i = 0; i <= kMaxManifestMembers; ++i) {
            over += '"' + QByteArray::number(i) + "\":0,";
        }
        over.chop(1);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, read_manifest(over + "}"));
    }

    void member_parts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("plain") << "data/monde.txt" << QStringList({"data", "monde.txt"});
        QTest::newRow("backslash") << "data\\monde.txt" << QStringList({"data", "monde.txt"});
        QTest::newRow("mixed") << "www\\img/a.png" << QStringList({"www", "img", "a.png"});
        QTest::newRow("dots and doubles")
            << "./data//./monde.txt" << QStringList({"data", "monde.txt"});
        QTest::newRow("dotted names") << "..data/a..b/.x" << QStringList({"..data", "a..b", ".x"});
        QTest::newRow("unicode") << "données/é.txt" << QStringList({"données", "é.txt"});
        QTest::newRow("device-like")
            << "console/nullable.txt" << QStringList({"console", "nullable.txt"});
        QTest::newRow("device names further on")
            << "COMA/LPT10/con x/com/nul-x.txt"
            << QStringList({"COMA", "LPT10", "con x", "com", "nul-x.txt"});
        QTest::newRow("the folder itself") << "./" << QStringList();
    }
    void member_parts() {
        QFETCH(QString, name);
        QFETCH(QStringList, parts);
        QCOMPARE(::member_parts(name.toStdString()), parts);
    }

    void refused_names_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"../x",
                                 "../../x",
                                 "a/../b",
                                 "..\\x",
                                 "a\\..\\..\\x",
                                 "...",
                                 "a/. ./b",
                                 "/etc/passwd",
                                 "\\x",
                                 "\\\\server\\share\\x",
                                 "//server/share/x",
                                 "C:\\x",
                                 "C:/x",
                                 "c:x",
                                 "Game.exe:stream",
                                 "CON",
                                 "nul",
                                 "NUL.txt",
                                 "a/com1.ogg",
                                 "lpt9",
                                 "aux .txt",
                                 "con.",
                                 "Nul  ",
                                 "prn.tar.gz",
                                 "aux. .x",
                                 "COM\u00B9",
                                 "a/lpt\u00B3.log",
                                 "a\tb",
                                 "a\x01"}) {
            QTest::newRow(name) << QString::fromUtf8(name);
        }
    }
    void refused_names() {
        QFETCH(QString, name);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ::member_parts(name.toStdString()));
    }

    void what_stands_at_a_path() {
        QTemporaryDir dir;
        const QString game = dir.path() + QStringLiteral("/game");
        TestEnvironment::write(game + QStringLiteral("/data/monde.txt"), "12345");
        TestEnvironment::write(dir.path() + QStringLiteral("/outside/secret.txt"), "x");
        QDir().mkpath(game + QStringLiteral("/empty"));
        QVERIFY(QFile::link(game + QStringLiteral("/data/monde.txt"),
                            game + QStringLiteral("/link.txt")));
        QVERIFY(
            QFile::link(dir.path() + QStringLiteral("/outside"), game + QStringLiteral("/linked")));
        QCOMPARE(mkfifo(QFile::encodeName(game + QStringLiteral("/fifo")).constData(), 0600), 0);

        GameFolderLook look(game);
        const auto at = [&look](const char* name) { return look.look(::member_parts(name)); };
        MemberEntry file = at("data\\monde.txt");
        QCOMPARE(file.kind, Kind::File);
        QCOMPARE(file.size, 5);
        QCOMPARE(file.path, game + QStringLiteral("/data/monde.txt"));
        QCOMPARE(at("data/absent.txt").kind, Kind::Missing);
        QCOMPARE(at("absent/monde.txt").kind, Kind::Missing);
        QCOMPARE(at("data/monde.txt/x").kind, Kind::Missing);  // a file where a folder is
        QCOMPARE(at("empty").kind, Kind::NotAFile);
        QVERIFY(at("empty").reason.contains(QStringLiteral("dossier")));
        QCOMPARE(at(".").kind, Kind::Refused);
        QCOMPARE(at("link.txt").kind, Kind::NotAFile);
        QCOMPARE(at("linked/secret.txt").kind, Kind::NotAFile);
        QVERIFY(at("linked/secret.txt").reason.contains(QStringLiteral("lien")));
        QCOMPARE(at("fifo").kind, Kind::NotAFile);
        QVERIFY(at("fifo").reason.contains(QStringLiteral("pas un fichier ordinaire")));
    }
};

QTEST_GUILESS_MAIN(TestManifest)
#include "tst_manifest.moc"
