// The plain rules of the update check: version order, reading the version record, the rollback
// availability, the game decision and the patch-note text.
#include <QtTest>

#include "core/environment.h"
#include "update/version_record.h"

namespace {
QByteArray text(const char* value) { return QByteArray("\"") + value + QByteArray("\""); }
Json json(const QByteArray& literal) { return Json::parse(literal.toStdString()); }
QByteArray launcher(const char* version, const char* url) {
    return QByteArray::fromStdString(
        Json{{"launcher_version", version}, {"url_launcher", url}}.dump());
}
}  // namespace

class TestVersionRecord : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void comparer_versions_orders_data() {
        QTest::addColumn<QByteArray>("remote");  // JSON values
        QTest::addColumn<QByteArray>("local_version");
        QTest::addColumn<bool>("greater");

        QTest::newRow("minor step") << text("0.1.0") << text("0.0.9") << true;
        QTest::newRow("equal") << text("0.0.9") << text("0.0.9") << false;
        QTest::newRow("numbers, not text order") << text("0.0.10") << text("0.0.9") << true;
        QTest::newRow("older") << text("0.0.8") << text("0.0.9") << false;
        QTest::newRow("longer is greater") << text("1.2.0") << text("1.2") << true;
        QTest::newRow("shorter is smaller") << text("1.2") << text("1.2.0") << false;
        QTest::newRow("unreadable, different") << text("1.0-beta") << text("0.0.9") << true;
        QTest::newRow("unreadable suffix") << text("0.0.9-b") << text("0.0.9") << true;
        QTest::newRow("unreadable, same text") << text("1.0-beta") << text("1.0-beta") << false;
        QTest::newRow("older by numbers, newer as text")
            << text("0.0.9") << text("0.0.10") << false;
        QTest::newRow("white space and signs") << text(" 1 .+2") << text("1.1") << true;
        QTest::newRow("negative piece") << text("-1.5") << text("0.0") << false;
        QTest::newRow("minus zero is zero") << text("-0.1") << text("0.1") << false;
        QTest::newRow("leading zeros") << text("0.010") << text("0.9") << true;
        QTest::newRow("beyond 64 bits")
            << text("99999999999999999999.1") << text("99999999999999999999.0") << true;
        QTest::newRow("empty piece differs") << text("1..2") << text("1.2") << true;
        QTest::newRow("empty texts are equal") << text("") << text("") << false;
        QTest::newRow("a number is not text") << QByteArray("1") << text("1") << true;
        QTest::newRow("two equal numbers still differ")
            << QByteArray("1") << QByteArray("1") << true;
    }
    void comparer_versions_orders() {
        QFETCH(QByteArray, remote);
        QFETCH(QByteArray, local_version);
        QFETCH(bool, greater);
        QCOMPARE(comparer_versions(json(remote), json(local_version)), greater);
    }

    void record_defaults() {
        const VersionRecord read = read_version_record(Json::object());
        QVERIFY(read.launcher_version.is_null());
        QCOMPARE(read.signature_launcher, std::nullopt);
        QCOMPARE(read.url_launcher, QString());
        QCOMPARE(read.version, QStringLiteral("0.0.1"));
        QCOMPARE(read.hash_sha256, std::nullopt);
        QCOMPARE(read.url_jeu_de_base, std::nullopt);
        QCOMPARE(read.url_telechargement, std::nullopt);
        QCOMPARE(read.version_rollback, QString());
        QCOMPARE(read.url_rollback, QString());
        QCOMPARE(read.changelog, QString());
        QVERIFY(!launcher_update_needed(read, QStringLiteral("0.0.9")));
    }

    void record_conversions() {
        const VersionRecord read =
            read_version_record(Json{{"launcher_version", 1},
                                     {"url_launcher", "https://127.0.0.1/l.exe"},
                                     {"signature_launcher", "c2ln"},
                                     {"version", 2},
                                     {"hash_sha256", "ab12"},
                                     {"url_jeu_de_base", nullptr},
                                     {"url_telechargement", "https://127.0.0.1/p.zip"},
                                     {"version_rollback", 1.5},
                                     {"url_rollback", "https://127.0.0.1/r.zip"},
                                     {"changelog", "a\nb"},
                                     {"ignored", true}});
        QCOMPARE(read.launcher_version, Json(1));  // kept as read, so it differs from any text
        QVERIFY(launcher_update_needed(read, QStringLiteral("0.0.9")));
        QCOMPARE(read.signature_launcher, std::optional<QString>(QStringLiteral("c2ln")));
        QCOMPARE(read.version, QStringLiteral("2"));
        QCOMPARE(read.hash_sha256, std::optional<QString>(QStringLiteral("ab12")));
        QCOMPARE(read.url_jeu_de_base, std::nullopt);
        QCOMPARE(read.url_telechargement,
                 std::optional<QString>(QStringLiteral("https://127.0.0.1/p.zip")));
        QCOMPARE(read.version_rollback, QStringLiteral("1.5"));
        QCOMPARE(read.url_rollback, QStringLiteral("https://127.0.0.1/r.zip"));
        QCOMPARE(read.changelog, QStringLiteral("a\nb"));
    }

    // The version is shown to the player and compared as numbers: markup or a path in it is
    // refused, as the publisher refuses it.
    void record_versions_are_dotted_numbers_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "version"
                               << "1.0.10" << true;
        QTest::newRow("one number") << "version"
                                    << "7" << true;
        QTest::newRow("markup") << "version"
                                << "1.0<img src='/etc/x.png'>" << false;
        QTest::newRow("empty") << "version"
                               << "" << false;
        QTest::newRow("two dots") << "version"
                                  << "1..0" << false;
        QTest::newRow("leading dot") << "version"
                                     << ".1" << false;
        QTest::newRow("trailing dot") << "version"
                                      << "1." << false;
        QTest::newRow("a letter") << "version"
                                  << "v1.0" << false;
        QTest::newRow("a blank") << "version"
                                 << "1.0 " << false;
        QTest::newRow("other digits") << "version"
                                      << "\uff11.\uff10" << false;
        QTest::newRow("rollback markup") << "version_rollback"
                                         << "<b>0.9</b>" << false;
        QTest::newRow("rollback absent") << "version_rollback"
                                         << "" << true;
    }
    void record_versions_are_dotted_numbers() {
        QFETCH(QString, member);
        QFETCH(QString, version);
        QFETCH(bool, accepted);
        Json record = Json::parse(R"({"version": "1.0.1"})");
        record[member.toStdString()] = Json::parse('"' + version.toStdString() + '"');
        bool read = true;
        try {
            read_version_record(record);
        } catch (const std::runtime_error&) {
            read = false;
        }
        QCOMPARE(read, accepted);
    }

    void launcher_update_needs_newer_version_and_address_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("due");
        QTest::newRow("0.0.10 with address") << launcher("0.0.10", "https://127.0.0.1/l") << true;
        QTest::newRow("0.0.10 without address") << launcher("0.0.10", "") << false;
        QTest::newRow("same version") << launcher("0.0.9", "https://127.0.0.1/l") << false;
    }
    void launcher_update_needs_newer_version_and_address() {
        QFETCH(QByteArray, record);
        QFETCH(bool, due);
        QCOMPARE(launcher_update_needed(read_version_record(json(record)), QStringLiteral("0.0.9")),
                 due);
    }

    void rollback_availability_data() {
        QTest::addColumn<QString>("version_rollback");
        QTest::addColumn<QString>("url_rollback");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("local_version");
        QTest::addColumn<bool>("available");
        const QString url = QStringLiteral("https://127.0.0.1/r.zip");
        QTest::newRow("offered") << "1.0.0" << url << true << "1.0.1" << true;
        QTest::newRow("no version") << "" << url << true << "1.0.1" << false;
        QTest::newRow("no address") << "1.0.0"
                                    << "" << true << "1.0.1" << false;
        QTest::newRow("not installed") << "1.0.0" << url << false << "1.0.1" << false;
        QTest::newRow("already that version") << "1.0.0" << url << true << "1.0.0" << false;
    }
    void rollback_availability() {
        QFETCH(QString, version_rollback);
        QFETCH(QString, url_rollback);
        QFETCH(bool, installed);
        QFETCH(QString, local_version);
        QFETCH(bool, available);
        VersionRecord record;
        record.version_rollback = version_rollback;
        record.url_rollback = url_rollback;
        QCOMPARE(rollback_available(record, installed, local_version), available);
    }

    void game_decision_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("local_version");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<int>("decision");
        QTest::newRow("not installed") << false << "1.0.1"
                                       << "1.0.1" << int(GameDecision::Install);
        QTest::newRow("newer on the server") << true << "1.0.0"
                                             << "1.0.1" << int(GameDecision::Update);
        QTest::newRow("older on the server") << true << "1.2.10"
                                             << "1.2.9" << int(GameDecision::Update);
        QTest::newRow("installed, no version recorded") << true << "0.0.0"
                                                        << "1.0.1" << int(GameDecision::Update);
        QTest::newRow("current") << true << "1.0.1"
                                 << "1.0.1" << int(GameDecision::Play);
    }
    void game_decision() {
        QFETCH(bool, installed);
        QFETCH(QString, local_version);
        QFETCH(QString, remote);
        QFETCH(int, decision);
        QCOMPARE(int(decide_game(installed, local_version, remote)), decision);
    }

    void patch_notes_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("notes");
        QTest::newRow("with change log")
            << QByteArray("{\"version\": \"1.0.1\", \"changelog\": \"- a\\n- b\"}")
            << "--- PATCH NOTES 1.0.1 ---\n\n- a\n- b";
        QTest::newRow("no change log, no version")
            << QByteArray("{}") << "--- PATCH NOTES 0.0.1 ---\n\n";
    }
    void patch_notes() {
        QFETCH(QByteArray, record);
        QFETCH(QString, notes);
        QCOMPARE(patch_notes_text(read_version_record(json(record))), notes);
    }
};

QTEST_GUILESS_MAIN(TestVersionRecord)
#include "tst_version_record.moc"
