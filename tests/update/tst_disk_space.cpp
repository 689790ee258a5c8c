// The room an archive needs before its download starts, against the local HTTPS server with a
// real archive and free space told through the environment's seam: the bound of twice the
// archive, the central directory read by ranges only when that bound does not fit, the folder
// short of room and by how much, and an install refused before a byte is written.
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <limits>

#include "core/worker_signals.h"
#include "support/https_test_server.h"
#include "support/local_launcher.h"
#include "support/test_environment.h"
#include "support/worker_emissions.h"
#include "update/disk_space.h"
#include "update/https_client.h"
#include "update/install_run.h"
#include "update/install_turns.h"
#include "zip_fixture.h"

namespace {

constexpr qint64 kUnlimited = std::numeric_limits<qint64>::max() / 4;
constexpr qint64 kUnpacked = 300000;  // of the archive's one entry, incompressible

// Free space of the temporary folder and of the rest of the disk (the game folder's).
void set_free_space(LauncherEnvironment& env, qint64 temp, qint64 game) {
    env.free_space = [temp_dir = env.temp_dir, temp, game](const QString& folder) {
        return std::optional<qint64>(folder.startsWith(temp_dir) ? temp : game);
    };
}

}  // namespace

class TestDiskSpace : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QByteArray archive_;

private Q_SLOTS:
    void initTestCase() {
        https_global_init();
        const QString path = dir_.filePath(QStringLiteral("release.zip"));
        write_zip(path, {{"Game.exe", noise(kUnpacked, 7)}});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        archive_ = file.readAll();
    }

    void missing_size_rounded_up_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        constexpr qint64 kMebibyte = qint64{1} << 20;
        constexpr qint64 kGibibyte = qint64{1} << 30;
        QTest::newRow("one byte") << qint64{1} << "fr"
                                  << "1 Mo";
        QTest::newRow("a byte past a Mo") << kMebibyte + 1 << "en"
                                          << "2 MB";
        QTest::newRow("one Go") << kGibibyte << "fr"
                                << "1,0 Go";
        QTest::newRow("a byte past one Go") << kGibibyte + 1 << "fr"
                                            << "1,1 Go";
        QTest::newRow("just under 1.2 Go") << kGibibyte * 6 / 5 << "fr"
                                           << "1,2 Go";
        QTest::newRow("just over 1.2 Go") << kGibibyte * 6 / 5 + 2 << "fr"
                                          << "1,3 Go";
        QTest::newRow("1.5 GB") << kGibibyte * 3 / 2 << "en"
                                << "1.5 GB";
        QTest::newRow("12 Go") << kGibibyte * 12 << "fr"
                               << "12,0 Go";
    }
    void missing_size_rounded_up() {
        QFETCH(qint64, bytes);
        QFETCH(QString, lang);
        QFETCH(QString, text);
        QCOMPARE(missing_size_text(bytes, lang), text);
    }

    // Which folder lacks room and by how much, and whether the archive's directory was read.
    void room_before_the_download_data() {
        QTest::addColumn<bool>("ranges");  // the server honours ranges
        QTest::addColumn<qint64>("temp_free");
        QTest::addColumn<qint64>("game_free");
        QTest::addColumn<QString>("short_of");  // "temp", "game" or "" (room enough)
        QTest::addColumn<qint64>("missing");
        QTest::addColumn<bool>("directory_read");
        const qint64 archive = archive_.size();
        QTest::newRow("twice the archive fits: nothing read")
            << true << kUnlimited << 2 * archive << "" << qint64{0} << false;
        QTest::newRow("the bound does not fit, the unpacked size does")
            << true << kUnlimited << kUnpacked << "" << qint64{0} << true;
        QTest::newRow("game folder short")
            << true << kUnlimited << kUnpacked - 1000 << "game" << qint64{1000} << true;
        QTest::newRow("temporary folder short: archive and unpacked files")
            << true << archive + kUnpacked - 1 << kUnlimited << "temp" << qint64{1} << true;
        QTest::newRow("no ranges: only the archive is certain")
            << false << archive << kUnpacked - 1000 << "" << qint64{0} << true;
        QTest::newRow("no ranges, no room for the archive")
            << false << archive - 5 << kUnlimited << "temp" << qint64{5} << true;
    }
    void room_before_the_download() {
        QFETCH(bool, ranges);
        QFETCH(qint64, temp_free);
        QFETCH(qint64, game_free);
        QFETCH(QString, short_of);
        QFETCH(qint64, missing);
        QFETCH(bool, directory_read);

        HttpsTestServer server;
        test_answers::ServeOptions options;
        options.ranges = ranges ? test_answers::Ranges::Honoured : test_answers::Ranges::Ignored;
        server.on_get("/release.zip", test_answers::serve_bytes(archive_, options));
        TestEnvironment test_env(server.url(QString()));
        set_free_space(test_env.env, temp_free, game_free);
        const QString game = test_env.root() + QStringLiteral("/game");
        const QString url = server.url(QStringLiteral("/release.zip"));
        const DownloadRoom room{test_env.env.temp_dir, game, archive_.size(), archive_.size(),
                                [&] { return remote_unpacked_size(url, server.ca_file()); }};
        try {
            require_download_room(test_env.env, room);
            QVERIFY2(short_of.isEmpty(), "room taken for enough");
        } catch (const DiskSpaceShortage& shortage) {
            QCOMPARE(shortage.folder(),
                     short_of == QStringLiteral("temp") ? test_env.env.temp_dir : game);
            QCOMPARE(shortage.missing(), missing);
        }
        QCOMPARE(server.request_count("/release.zip") > 0, directory_read);
    }

    // Short of room for the unpacked game: the install stops before the archive exists, and
    // says how much is missing and where, without "Erreur : ", in the window's language.
    void install_refused_before_a_byte_is_written_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fr") << "fr"
                            << "Espace disque insuffisant : il manque 1 Mo sur ";
        QTest::newRow("en") << "en"
                            << "Not enough disk space: 1 MB missing on ";
    }
    void install_refused_before_a_byte_is_written() {
        QFETCH(QString, lang);
        QFETCH(QString, shown);
        LocalLauncher local;
        local.server.on_get("/release.zip", test_answers::serve_bytes(archive_));
        QVERIFY(QDir().mkpath(local.game()));
        set_free_space(local.test_env.env, kUnlimited, kUnpacked - 1000);
        local.state.lang_code.set(lang);
        local.state.set_texts(build_dictionary(lang, Json::object()));
        WorkerEmissions emissions(&local.signals);
        QSignalSpy details(&local.signals, &WorkerSignals::status_detail_updated);
        InstallTurns turns;
        local.state.url_telechargement_actuelle.set(
            local.server.url(QStringLiteral("/release.zip")));
        local.state.version_cible.set(QStringLiteral("1.0.0"));
        QVERIFY(turns.book(local.state.download_target()));
        const InstallTurns::Turn turn(turns);
        const InstallRun::End end = InstallRun(local.test_env.env, local.state, local.signals,
                                               turn.target().value(), [](const QString&) {})
                                        .run();

        QCOMPARE(end, InstallRun::End::Failed);
        const QStringList emitted = emissions.all();
        QVERIFY2(emitted.at(emitted.size() - 2).startsWith(QStringLiteral("status|") + shown),
                 qPrintable(emitted.join('\n')));
        QCOMPARE(details.size(), 1);
        QCOMPARE(details.at(0).at(0).toString(), local.game());
        const QString archive = local.test_env.env.temp_dir + QStringLiteral("/maj_temp.zip");
        QVERIFY(!QFileInfo::exists(archive));
        QVERIFY(!QFileInfo::exists(archive + QStringLiteral(".source")));
        QVERIFY(local.test_env.log().contains(
            QStringLiteral("Espace disque insuffisant : il manque 1 Mo sur ")));
    }
};

QTEST_GUILESS_MAIN(TestDiskSpace)
#include "tst_disk_space.moc"
