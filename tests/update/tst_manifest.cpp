// The digest manifest: its reader (document order, bounds, duplicates, values that are not
// text) and the rules that keep its members' paths inside the game folder.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>

#include "support/test_environment.h"
#include "update/file_digest.h"
#include "update/manifest.h"
#include "update/manifest_path.h"

namespace {

using Kind = MemberEntry::Kind;

QStringList names(const Manifest& members) {
    QStringList list;
    for (const ManifestMember& member : members) list << QString::fromUtf8(member.name);
    return list;
}

// A digest's text: 64 times `c`.
QByteArray digest_text(char c) { return QByteArray(64, c); }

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
    // A name longer than the blocks names are kept in comes whole, and so do the ones after it.
    void members_in_document_order() {
        const QByteArray longer(70'000, 'x');
        const auto members = read_manifest(
            R"({"z.txt": ")" + digest_text('a') + R"(", "a.txt": "", ")" + longer + R"(": ")" +
            digest_text('b') + R"(", "m/x.txt": "", "b": ")" + digest_text('d') + R"("})");
        QCOMPARE(names(members),
                 QStringList({"z.txt", "a.txt", QString::fromLatin1(longer), "m/x.txt", "b"}));
        QCOMPARE(members[0].digest.hex(), digest_text('a').toStdString());
        QCOMPARE(members[2].digest.hex(), digest_text('b').toStdString());
        QCOMPARE(members[4].digest.hex(), digest_text('d').toStdString());
    }

    // Neither a value that is not text nor text that is not 64 lower-case hexadecimal characters
    // gives a digest.
    void values_that_are_no_digest() {
        const QByteArray upper = QByteArray(63, 'a') + 'A';
        const QByteArray short_one(63, 'a');
        const QByteArray long_one(65, 'a');
        const QByteArray not_hex = QByteArray(63, 'a') + 'g';
        const auto members =
            read_manifest(R"({"a": 1, "b": null, "c": true, "d": 2.5, "e": [")" + digest_text('c') +
                          R"("], "f": {"g": ")" + digest_text('c') + R"("}, "k": ")" + upper +
                          R"(", "l": ")" + short_one + R"(", "m": ")" + long_one + R"(", "n": ")" +
                          not_hex + R"(", "o": "",)" + R"( "i": ")" + digest_text('9') + R"("})");
        QCOMPARE(names(members),
                 QStringList({"a", "b", "c", "d", "e", "f", "k", "l", "m", "n", "o", "i"}));
        for (size_t i = 0; i + 1 < members.size(); ++i) {
            QVERIFY2(!members[i].digest, members[i].name.data());
            QCOMPARE(members[i].digest.hex(), std::string());
        }
        QVERIFY(members[11].digest);
        QCOMPARE(members[11].digest.hex(), digest_text('9').toStdString());
    }

    // A digest is kept as its bytes: it matches the file's SHA-256 and nothing else.
    void digest_matches_its_bytes() {
        Sha256 abc;
        abc.add("abc");
        const Sha256Bytes bytes = abc.bytes();
        const std::string text = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        QVERIFY(ManifestDigest(text).matches(bytes));
        Sha256Bytes other = bytes;
        other[31] ^= 1;
        QVERIFY(!ManifestDigest(text).matches(other));
        QVERIFY(!ManifestDigest().matches(Sha256Bytes{}));
        QVERIFY(!ManifestDigest(std::string(64, 'A')).matches(Sha256Bytes{}));
        QCOMPARE(sha256_hex(bytes), text);
    }

    // The members' names stay where they are when their manifest is moved.
    void names_outlive_a_move() {
        Manifest moved = read_manifest(R"({"a/b.txt": 1, "c": 2})");
        const std::string_view first = moved[0].name;
        const Manifest kept = std::move(moved);
        QVERIFY(first.data() == kept[0].name.data());  // the same bytes, not a copy
        QCOMPARE(names(kept), QStringList({"a/b.txt", "c"}));
    }

    // A name listed again far after its first place is found (the table of names grew between).
    void repeated_name_far_apart() {
        QByteArray document = large_manifest(5000);
        document.chop(2);
        document += ",\n    \"Kalimor_Data/StreamingAssets/aa/element_004000.bundle\": 1\n}";
        try {
            read_manifest(document);
            QFAIL("read");
        } catch (const std::runtime_error& failure) {
            QCOMPARE(QString::fromUtf8(failure.what()),
                     QStringLiteral("manifeste invalide : "
                                    "Kalimor_Data/StreamingAssets/aa/element_004000.bundle est "
                                    "listé deux fois"));
        }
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
        for (size_t i = 0; i < members.size(); ++i) {
            const QByteArray name =
                "Kalimor_Data/StreamingAssets/aa/element_" +
                QByteArray::number(100'000 - static_cast<qsizetype>(i)).rightJustified(6, '0') +
                ".bundle";
            if (members[i].name != name.toStdString()) QFAIL(name.constData());
        }

        QByteArray over = "{";
        for (qsizetype i = 0; i <= kMaxManifestMembers; ++i) {
            over += '"' + QByteArray::number(i) + "\":0,";
        }
        over.chop(1);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, read_manifest(over + "}"));
    }

    // Handed over in pieces of any size, a stream reads what read_manifest reads, refusals
    // included (a byte-order mark split between pieces too).
    void stream_reads_as_the_whole_document_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("members") << "{\"z.txt\": \"" + digest_text('a') +
                                        "\", \"m/x.txt\": 1, \"b\": {\"c\": \"d\"}}";
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("large") << large_manifest(3000);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF{}");
        QTest::newRow("two bytes of a bom") << QByteArray("\xEF\xBB");
        QTest::newRow("array") << QByteArray("[\"a\"]");
        QTest::newRow("text") << QByteArray("\"a\"");
        QTest::newRow("cut") << QByteArray("{\"a\": \"b\"");
        QTest::newRow("trailing") << QByteArray("{\"a\": \"b\"} x");
        QTest::newRow("duplicate") << QByteArray("{\"a\": \"1\", \"b\": \"2\", \"a\": \"3\"}");
        QTest::newRow("deep") << QByteArray("{\"a\": ") + QByteArray(40, '[') +
                                     QByteArray(40, ']') + "}";
    }
    void stream_reads_as_the_whole_document() {
        QFETCH(QByteArray, document);
        const auto described = [](const std::function<Manifest()>& read) {
            try {
                const Manifest members = read();
                QStringList seen;
                for (const ManifestMember& member : members) {
                    seen << QString::fromUtf8(member.name) + '=' +
                                QString::fromStdString(member.digest.hex());
                }
                return seen.join('|');
            } catch (const std::runtime_error& refusal) {
                return QStringLiteral("refused: ") + QString::fromUtf8(refusal.what());
            }
        };
        const QString whole = described([&] { return read_manifest(document); });
        for (const qsizetype piece : {qsizetype{1}, qsizetype{2}, qsizetype{5}, qsizetype{65536}}) {
            const QString streamed = described([&] {
                ManifestStream stream;
                for (qsizetype at = 0; at < document.size(); at += piece) {
                    stream.add(
                        QByteArrayView(document).sliced(at, std::min(piece, document.size() - at)));
                }
                return stream.finish();
            });
            QCOMPARE(streamed, whole);
        }
    }

    // Once the reading refused the document, what still comes is taken and dropped, never
    // waited on; a stream given up before its end lets its thread go.
    void stream_refused_or_given_up() {
        ManifestStream refused;
        refused.add("[");
        const QByteArray piece(65536, ' ');
        for (qsizetype sent = 0; sent <= 4 * ManifestStream::kManifestAhead; sent += piece.size()) {
            refused.add(piece);
        }
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, refused.finish());

        ManifestStream given_up;
        given_up.add("{\"a\": \"");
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
