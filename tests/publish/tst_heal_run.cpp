// Releases published by the publisher, installed, updated and repaired by the launcher's own
// install and repair runs from the local HTTPS server, with the heal from the manifest: a file
// a delta patch did not change, a skipped release, a server that ignores ranges, a server
// whose files disagree with its manifest, a manifest of another release, a heal cut by a pause
// and a cancel, a network failing for a moment, and the index that spares the reading of
// unchanged files.
#include <sys/stat.h>
#include <zlib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>

#include "publish/release_publish.h"
#include "publish/server_layout.h"
#include "published_tree.h"
#include "served_archive.h"
#include "support/answers_in_turn.h"
#include "support/local_launcher.h"
#include "support/test_environment.h"
#include "support/worker_emissions.h"
#include "update/copy_tree.h"
#include "update/https_client.h"
#include "update/install_run.h"
#include "update/repair_run.h"
#include "update/version_record.h"
#include "zip_fixture.h"

namespace {

GameTree release(int minor) {
    GameTree tree;
    tree.files = {{"Game.exe", "#!/bin/sh\necho v" + QByteArray::number(minor) + "\n"},
                  {"data/monde.txt", "carte 1.0.0\n"},
                  {"data/textures.pak", noise(300'000, 1)},
                  {"data/musique.ogg", noise(200'000, 2)},
                  {"www/img/carte.txt", "la carte\n"},
                  {"Saves/exemple.sav", "never shipped"}};
    tree.executables = {"Game.exe"};
    if (minor >= 1) tree.files["data/lanternes.txt"] = "les lanternes des marais\n";
    if (minor >= 2) tree.files["data/brumes.txt"] = "les brumes\n";
    return tree;
}

QMap<QString, QByteArray> installed(const GameTree& tree) {
    QMap<QString, QByteArray> files;
    for (auto it = tree.files.begin(); it != tree.files.end(); ++it) {
        if (!it.key().startsWith(QStringLiteral("Saves/"))) files.insert(it.key(), it.value());
    }
    return files;
}

QString sha256_of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Rewrites a byte of the file, keeping its size and modification time.
void damage_quietly(const QString& path) {
    namespace fs = std::filesystem;
    const fs::path native(path.toStdU16String());
    const auto time = fs::last_write_time(native);
    QByteArray bytes = read(path);
    bytes[100] = static_cast<char>(bytes[100] ^ 0x5A);
    TestEnvironment::write(path, bytes);
    fs::last_write_time(native, time);
}

// `zip` with the directory entry named `from` (the publisher's, flagged UTF-8) renamed `to`
// and given `extra` after its own extra field, as another ZIP tool would have written it; the
// local header keeps its name, which no reader compares.
QByteArray renamed_in_directory(QByteArray zip, const QByteArray& from, const QByteArray& to,
                                const QByteArray& extra) {
    const auto u16 = [&zip](qsizetype at) { return qFromLittleEndian<quint16>(zip.data() + at); };
    const qsizetype end = zip.lastIndexOf("PK\x05\x06");
    const auto directory_at =
        static_cast<qsizetype>(qFromLittleEndian<quint32>(zip.data() + end + 16));
    for (qsizetype at = directory_at; at < end;
         at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32)) {
        if (QByteArrayView(zip).sliced(at + 46, u16(at + 28)) != from) continue;
        const qsizetype extra_end = at + 46 + u16(at + 28) + u16(at + 30);
        zip.insert(extra_end, extra);
        zip.replace(at + 46, from.size(), to);
        qToLittleEndian<quint16>(static_cast<quint16>(u16(at + 8) & ~0x800), zip.data() + at + 8);
        qToLittleEndian<quint16>(static_cast<quint16>(to.size()), zip.data() + at + 28);
        qToLittleEndian<quint16>(static_cast<quint16>(u16(at + 30) + extra.size()),
                                 zip.data() + at + 30);
        const qsizetype moved_end = end + to.size() - from.size() + extra.size();
        qToLittleEndian<quint32>(qFromLittleEndian<quint32>(zip.data() + moved_end + 12) +
                                     static_cast<quint32>(to.size() - from.size() + extra.size()),
                                 zip.data() + moved_end + 12);
        return zip;
    }
    qFatal("no entry %s", from.constData());
}

// An Info-ZIP Unicode path field giving `path` for the stored name `name`.
QByteArray unicode_path(const QByteArray& name, const QByteArray& path) {
    QByteArray field(9, '\0');
    qToLittleEndian<quint16>(0x7075, field.data());
    qToLittleEndian<quint16>(static_cast<quint16>(5 + path.size()), field.data() + 2);
    field[4] = 1;
    qToLittleEndian<quint32>(
        static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(name.constData()),
                                   static_cast<uInt>(name.size()))),
        field.data() + 5);
    return field + path;
}

// A launcher whose server serves the releases published into `root`, version by version.
class HealFixture : public LocalLauncher {
public:
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("root"));
    WorkerEmissions emissions{&signals};
    QStringList recorded;
    std::atomic<qint64> slept_ms{0};  // the retries' waits, which take no time here

    HealFixture() {
        test_env.env.retry_clock.sleep = [this](std::chrono::milliseconds slice) {
            slept_ms += slice.count();
        };
        test_env.env.retry_clock.jitter = [] { return 0.0; };
    }

    // Publishes release 1.0.`minor` (a patch from the one before when `minor` > 0), with
    // `added` too, and serves it, its base archive edited by `edit_base`; the state takes the
    // record as the update check does.
    VersionRecord publish(int minor, test_answers::ServeOptions base_options = {}) {
        ReleaseOptions options;
        GameTree tree = release(minor);
        tree.files.insert(added);
        options.game = write_tree(dir.filePath(QString::number(minor)), tree);
        options.version = QStringLiteral("1.0.%1").arg(minor);
        options.out = root;
        options.base_url = server.url(QString());
        if (minor > 0) {
            options.previous = dir.filePath(QString::number(minor - 1));
            options.previous_version = QStringLiteral("1.0.%1").arg(minor - 1);
        }
        publish_release(options);
        serve_tree(server, root);
        const VersionRecord record =
            read_version_record(read_json_object(root + QStringLiteral("/maj/version.json")));
        base_path = "/jeu/kalimor_" + options.version.toStdString() + "_complet.zip";
        const QByteArray base_bytes = edit_base(read(root + QString::fromStdString(base_path)));
        base = std::make_unique<ServedArchive>(base_bytes, base_options);
        server.on_get(base_path, base->handler());
        state.version_distante.set(record.version);
        state._url_base.set(record.url_jeu_de_base);
        state._url_patch.set(record.url_telechargement);
        // A first release's patch is its base archive.
        state.hash_distant.set(record.url_telechargement == record.url_jeu_de_base
                                   ? std::optional(sha256_of(base_bytes))
                                   : record.hash_sha256);
        state.hash_manifest.set(sha256_of(read(root + QStringLiteral("/maj/manifest.json"))));
        return record;
    }

    InstallRun::End install(const std::optional<QString>& address) {
        state.url_telechargement_actuelle.set(address);
        state.version_cible.set(state.version_distante.get());
        return InstallRun(test_env.env, state, signals, state.download_target(),
                          [this](const QString& version) { recorded << version; })
            .run();
    }

    RepairRun::End repair() {
        return RepairRun(test_env.env, state, signals,
                         [this](const QString& version) { recorded << version; })
            .run();
    }

    // The base archive answered in turn: "serve" (as published), "cut N" (its body cut after
    // N bytes), "503", "503 after N" (with a Retry-After of N s), "404".
    void answer_base_in_turn(const QStringList& turns) {
        std::vector<HttpsTestServer::Handler> handlers;
        for (const QString& turn : turns) {
            const QStringList words = turn.split(' ');
            if (words[0] == "serve") {
                handlers.push_back(base->handler());
            } else if (words[0] == "cut") {
                handlers.push_back(cut_after(base->handler(), words[1].toULongLong()));
            } else if (words.size() == 3) {
                handlers.push_back(with_header(test_answers::serve_status(words[0].toInt()),
                                               "Retry-After", words[2].toStdString()));
            } else {
                handlers.push_back(test_answers::serve_status(words[0].toInt()));
            }
        }
        server.on_get(base_path, base_turns.handler(std::move(handlers)));
    }

    QString text(const char* key) const { return state.t()->get(QString::fromUtf8(key), {}); }
    QStringList statuses() const { return emissions.all().filter(QStringLiteral("status|")); }

    QMap<QString, QByteArray> added;
    std::function<QByteArray(QByteArray)> edit_base = [](QByteArray bytes) { return bytes; };
    std::string base_path;
    std::unique_ptr<ServedArchive> base;
    AnswersInTurn base_turns;
};

// "bytes=A-B" as {A, B}.
std::pair<qint64, qint64> span_of(const QString& range) {
    const QStringList ends = range.mid(6).split('-');
    return {ends[0].toLongLong(), ends[1].toLongLong()};
}

}  // namespace

class TestHealRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { https_global_init(); }

    // The patch holds only what changed since 1.0.0: a damaged file it does not hold is fetched
    // alone from the base archive, and the repair that follows finds nothing.
    void repair_heals_a_file_the_patch_does_not_hold() {
        HealFixture f;
        QCOMPARE(f.install(f.publish(0).url_jeu_de_base), InstallRun::End::Installed);
        const VersionRecord record = f.publish(1);
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        TestEnvironment::write(f.game(QStringLiteral("data/textures.pak")), "damaged");

        QCOMPARE(f.repair(), RepairRun::End::Damaged);
        QCOMPARE(f.recorded.last(), QStringLiteral("0.0.0"));
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        QCOMPARE(f.recorded.last(), QStringLiteral("1.0.1"));
        QCOMPARE(contents_of(f.game()), installed(release(1)));
        QVERIFY(QFileInfo(f.game(QStringLiteral("Game.exe"))).isExecutable());
        // The archive's end, then the one entry: never the whole base archive.
        const QStringList ranges = f.base->ranges();
        QCOMPARE(ranges.size(), 2);
        QVERIFY(ranges[0].startsWith(QStringLiteral("bytes=-")));
        QVERIFY(ranges[1].startsWith(QStringLiteral("bytes=")));
        QVERIFY(f.statuses().contains("status|" + f.text("dl_heal").replace("{}", "1/1")));
        QCOMPARE(f.repair(), RepairRun::End::Intact);
    }

    // A 1.0.0 install given the 1.0.1 -> 1.0.2 patch gets what 1.0.1 added from the base.
    void a_skipped_release_is_completed() {
        HealFixture f;
        QCOMPARE(f.install(f.publish(0).url_jeu_de_base), InstallRun::End::Installed);
        f.publish(1);
        const VersionRecord record = f.publish(2);
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        QCOMPARE(f.recorded.last(), QStringLiteral("1.0.2"));
        QCOMPARE(contents_of(f.game()), installed(release(2)));
        QCOMPARE(f.repair(), RepairRun::End::Intact);
    }

    // Ranges ignored: the whole base archive through the normal download, then a check.
    void a_server_without_ranges_gives_the_whole_archive() {
        HealFixture f;
        QCOMPARE(f.install(f.publish(0).url_jeu_de_base), InstallRun::End::Installed);
        test_answers::ServeOptions ignored;
        ignored.ranges = test_answers::Ranges::Ignored;
        const VersionRecord record = f.publish(1, ignored);
        TestEnvironment::write(f.game(QStringLiteral("data/textures.pak")), "damaged");
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        QCOMPARE(f.recorded.last(), QStringLiteral("1.0.1"));
        QCOMPARE(contents_of(f.game()), installed(release(1)));
        QCOMPARE(f.server.request_count(f.base_path), 2);  // the refused range, the download
    }

    // The manifest says one thing, the archives another: nothing is recorded.
    void files_that_disagree_with_the_manifest_fail() {
        HealFixture f;
        QCOMPARE(f.install(f.publish(0).url_jeu_de_base), InstallRun::End::Installed);
        const VersionRecord record = f.publish(1);
        Json manifest = read_json_object(f.root + QStringLiteral("/maj/manifest.json"));
        manifest["data/textures.pak"] = sha256_of("other").toStdString();
        const QByteArray served = QByteArray::fromStdString(manifest.dump());
        f.server.on_get("/maj/manifest.json", test_answers::serve_bytes(served));
        f.state.hash_manifest.set(sha256_of(served));
        f.recorded.clear();
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Failed);
        QVERIFY(f.recorded.isEmpty());
        QCOMPARE(f.slept_ms.load(), 0);  // no other try gives other files
        QVERIFY(f.statuses().last().contains(
            QStringLiteral("Les fichiers du serveur ne concordent pas : data/textures.pak")));
        QCOMPARE(read(f.game(QStringLiteral("data/textures.pak"))),
                 release(1).files["data/textures.pak"]);
        QVERIFY(!QFileInfo::exists(f.game(QStringLiteral("data/textures.pak.vantrel-part"))));
    }

    // The record's hash_manifest ties the manifest to its release: another one is refused by
    // the heal and by the repair.
    void a_manifest_of_another_release_is_refused() {
        HealFixture f;
        QCOMPARE(f.install(f.publish(0).url_jeu_de_base), InstallRun::End::Installed);
        const VersionRecord record = f.publish(1);
        f.state.hash_manifest.set(sha256_of("the manifest of 1.0.2"));
        f.recorded.clear();
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Failed);
        QVERIFY(f.recorded.isEmpty());
        QVERIFY(f.statuses().last().contains(QStringLiteral("Manifeste d'une autre version")));
        QCOMPARE(f.repair(), RepairRun::End::Failed);
        // Absent (an older server): the manifest is taken as it is.
        f.state.hash_manifest.set(std::nullopt);
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        QCOMPARE(f.recorded, QStringList{"1.0.1"});
    }

    // A pause during the heal's fetch keeps the installed patch: the next click heals without
    // downloading it again. A cancel forgets it.
    void a_heal_cut_is_resumed_by_the_next_click() {
        HealFixture f;
        QCOMPARE(f.install(f.publish(0).url_jeu_de_base), InstallRun::End::Installed);
        const VersionRecord record = f.publish(1);
        TestEnvironment::write(f.game(QStringLiteral("data/textures.pak")), "damaged");
        TestEnvironment::write(f.game(QStringLiteral("data/musique.ogg")), "damaged");
        DownloadState stop_with = DownloadState::Paused;
        const QString healing = f.text("dl_heal").replace("{}", QString());
        bool stopped = false;
        QObject::connect(
            &f.signals, &WorkerSignals::status_updated, &f.signals,
            [&](const QString& status) {
                if (!stopped && status.startsWith(healing.left(healing.indexOf('(')))) {
                    stopped = true;
                    f.state.etat_telechargement = stop_with;
                }
            },
            Qt::DirectConnection);
        f.recorded.clear();
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Paused);
        QVERIFY(f.recorded.isEmpty());
        QCOMPARE(f.emissions.all().last(), QStringLiteral("button|REPRENDRE|#2980B9|on"));
        QVERIFY(!QFileInfo::exists(f.game(QStringLiteral("data/musique.ogg.vantrel-part"))));
        const std::string patch_path = "/jeu/kalimor_1.0.0_vers_1.0.1.zip";
        QCOMPARE(f.server.request_count(patch_path), 1);

        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        QCOMPARE(f.server.request_count(patch_path), 1);
        QCOMPARE(f.recorded, QStringList{"1.0.1"});
        QCOMPARE(contents_of(f.game()), installed(release(1)));

        // Cancelled: nothing recorded, and the next install starts from the patch again.
        TestEnvironment::write(f.game(QStringLiteral("data/musique.ogg")), "damaged");
        f.state.version_distante.set(QStringLiteral("1.0.1"));
        stopped = false;
        stop_with = DownloadState::Idle;
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Cancelled);
        QCOMPARE(f.server.request_count(patch_path), 2);
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        QCOMPARE(f.server.request_count(patch_path), 3);
        QCOMPARE(contents_of(f.game()), installed(release(1)));
    }

    // A network failing for a moment while the heal reads the base archive: each transient
    // failure is tried again after its wait, the seconds left shown, then the heal's own
    // status for the file under way. The files already healed stay so; the one cut starts
    // again. A try that healed a file starts the back-off again; a failure that stays, or any
    // other, ends as without a retry: nothing recorded, the retry button.
    void a_heal_tries_again_data() {
        QTest::addColumn<QStringList>("turns");
        QTest::addColumn<QStringList>("damaged");
        QTest::addColumn<bool>("heals");
        QTest::addColumn<qint64>("slept");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("after_wait");  // the heal's status when a wait ends
        const QStringList one{"data/textures.pak"};
        const QStringList two{"data/musique.ogg", "data/textures.pak"};
        QTest::newRow("503 opening the archive")
            << QStringList{"503", "serve"} << one << true << 2000LL << 3 << "1/1";
        QTest::newRow("Retry-After while fetching")
            << QStringList{"serve", "503 after 7", "serve"} << one << true << 7000LL << 3 << "1/1";
        QTest::newRow("body cut mid-entry")
            << QStringList{"serve", "cut 150000", "serve"} << one << true << 2000LL << 3 << "1/1";
        QTest::newRow("cut after the first of two")
            << QStringList{"serve", "cut 250000", "serve"} << two << true << 2000LL << 3 << "2/2";
        QTest::newRow("503 that stays")
            << QStringList{"503"} << one << false << 62000LL << 6 << "1/1";
        QTest::newRow("503 that stays after a file healed")
            << QStringList{"503", "serve", "cut 250000", "503"} << two << false << 64000LL << 8
            << "";
        QTest::newRow("404") << QStringList{"404"} << one << false << 0LL << 1 << "";
    }
    void a_heal_tries_again() {
        QFETCH(QStringList, turns);
        QFETCH(QStringList, damaged);
        QFETCH(bool, heals);
        QFETCH(qint64, slept);
        QFETCH(int, requests);
        QFETCH(QString, after_wait);
        HealFixture f;
        QCOMPARE(f.install(f.publish(0).url_jeu_de_base), InstallRun::End::Installed);
        const VersionRecord record = f.publish(1);
        for (const QString& member : damaged) TestEnvironment::write(f.game(member), "damaged");
        f.answer_base_in_turn(turns);
        f.recorded.clear();
        QStringList shown;  // statuses and percentages, in turn
        QObject::connect(&f.signals, &WorkerSignals::status_updated, &f.signals,
                         [&](const QString& status) { shown << "status|" + status; });
        QObject::connect(&f.signals, &WorkerSignals::progress_text_updated, &f.signals,
                         [&](const QString& percentage) { shown << percentage; });
        QStringList details;  // a failure's technical detail, beside its status
        QObject::connect(&f.signals, &WorkerSignals::status_detail_updated, &f.signals,
                         [&](const QString& detail) { details << detail; });

        const InstallRun::End end = f.install(record.url_telechargement);
        QCOMPARE(end, heals ? InstallRun::End::Installed : InstallRun::End::Failed);
        QCOMPARE(f.slept_ms.load(), slept);
        QCOMPARE(f.server.request_count(f.base_path), requests);
        const QStringList statuses = f.statuses();
        const QString last_second = "status|" + f.state.t()->format("dl_retry", "", "1");
        QCOMPARE(statuses.contains(last_second), slept > 0);
        for (qsizetype i = statuses.indexOf(last_second); !after_wait.isEmpty() && i >= 0;
             i = statuses.indexOf(last_second, i + 1)) {
            QCOMPARE(statuses.value(i + 1),
                     "status|" + f.text("dl_heal").replace("{}", after_wait));
        }
        if (heals) {
            QCOMPARE(f.recorded, QStringList{"1.0.1"});
            QCOMPARE(contents_of(f.game()), installed(release(1)));
        } else {
            QVERIFY(f.recorded.isEmpty());
            QCOMPARE(f.emissions.all().constLast(), QStringLiteral("button|RÉESSAYER|#C0392B|on"));
            QVERIFY(!details.isEmpty());
            QVERIFY2(details.last().contains(QStringLiteral("Réponse HTTP ") + turns.last()),
                     qPrintable(details.last()));
            // A file healed before the failure stays healed.
            QCOMPARE(read(f.game(damaged.first())), damaged.size() == 2
                                                        ? release(1).files[damaged.first()]
                                                        : QByteArray("damaged"));
        }
        // A first try cut: the bar goes back to what the files healed hold.
        if (turns.value(1).startsWith("cut")) {
            const QString first =
                f.text("dl_heal").replace("{}", "1/" + QString::number(damaged.size()));
            const QString waiting = "status|" + f.text("dl_retry").section('{', 0, 0);
            QList<int> fetched;  // from the first entry to the first wait
            for (qsizetype i = shown.indexOf("status|" + first);
                 i >= 0 && i < shown.size() && !shown[i].startsWith(waiting); ++i) {
                if (shown[i].endsWith('%')) fetched << shown[i].chopped(1).toInt();
            }
            QVERIFY2(!fetched.isEmpty() &&
                         fetched.last() < *std::max_element(fetched.begin(), fetched.end()),
                     qPrintable(shown.join(' ')));
        }
        // The entry cut is asked again from its own start, the one healed before it never.
        const QStringList ranges = f.base_turns.ranges();
        for (qsizetype i = 1; i + 1 < ranges.size(); ++i) {
            if (!turns.value(i).startsWith("cut")) continue;
            const auto [first, last] = span_of(ranges[i]);
            const auto [again, again_last] = span_of(ranges[i + 1]);
            QCOMPARE(again_last, last);
            QVERIFY2(damaged.size() == 2 ? again > first : again == first,
                     qPrintable(ranges.join(' ')));
        }
    }

    // A pause or a cancel during a wait ends it at once; after a pause, the next click goes
    // on from the file the try before had healed, without the patch again.
    void a_pause_ends_a_heals_wait_data() {
        QTest::addColumn<DownloadState>("choice");
        QTest::addColumn<InstallRun::End>("end");
        QTest::newRow("pause") << DownloadState::Paused << InstallRun::End::Paused;
        QTest::newRow("cancel") << DownloadState::Idle << InstallRun::End::Cancelled;
    }
    void a_pause_ends_a_heals_wait() {
        QFETCH(DownloadState, choice);
        QFETCH(InstallRun::End, end);
        HealFixture f;
        QCOMPARE(f.install(f.publish(0).url_jeu_de_base), InstallRun::End::Installed);
        const VersionRecord record = f.publish(1);
        TestEnvironment::write(f.game(QStringLiteral("data/musique.ogg")), "damaged");
        TestEnvironment::write(f.game(QStringLiteral("data/textures.pak")), "damaged");
        f.answer_base_in_turn({"serve", "cut 250000", "serve"});
        int slices = 0;
        f.test_env.env.retry_clock.sleep = [&](std::chrono::milliseconds) {
            ++slices;
            f.state.etat_telechargement = choice;
        };
        f.recorded.clear();
        QCOMPARE(f.install(record.url_telechargement), end);
        QCOMPARE(slices, 1);
        QCOMPARE(f.server.request_count(f.base_path), 2);
        QVERIFY(f.recorded.isEmpty());
        QCOMPARE(read(f.game(QStringLiteral("data/musique.ogg"))),
                 release(1).files["data/musique.ogg"]);
        QVERIFY(!QFileInfo::exists(f.game(QStringLiteral("data/textures.pak.vantrel-part"))));
        if (choice == DownloadState::Idle) return;
        QCOMPARE(f.emissions.all().constLast(), QStringLiteral("button|REPRENDRE|#2980B9|on"));

        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        QCOMPARE(f.server.request_count("/jeu/kalimor_1.0.0_vers_1.0.1.zip"), 1);
        QCOMPARE(f.recorded, QStringList{"1.0.1"});
        QCOMPARE(contents_of(f.game()), installed(release(1)));
    }

    // A folder, a FIFO or a link where a file the patch does not hold belongs, or a link on
    // the way to it: the repair finds it, and the heal after the patch puts the file there,
    // taking away the link itself (never what it leads to) or a folder holding no saves. A
    // folder that holds saves stays, and the install fails saying why.
    void what_stands_in_a_files_place_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("mended");
        QTest::newRow("folder") << "folder" << true;
        QTest::newRow("fifo") << "fifo" << true;
        QTest::newRow("link") << "link" << true;
        QTest::newRow("link on the way") << "linked folder" << true;
        QTest::newRow("folder holding saves") << "folder with saves" << false;
    }
    void what_stands_in_a_files_place() {
        QFETCH(QString, what);
        QFETCH(bool, mended);
        HealFixture f;
        QCOMPARE(f.install(f.publish(0).url_jeu_de_base), InstallRun::End::Installed);
        const VersionRecord record = f.publish(1);
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        const QString place = f.game(QStringLiteral("data/textures.pak"));
        const QString outside = f.dir.filePath(QStringLiteral("outside"));
        const QString save = place + QStringLiteral("/Saves/slot1.sav");
        QVERIFY(QDir().mkpath(outside));
        if (what == QLatin1String("linked folder")) {
            QVERIFY(QDir(f.game(QStringLiteral("data")))
                        .rename(f.game(QStringLiteral("data")), outside + QStringLiteral("/data")));
            QVERIFY(QFile::link(outside + QStringLiteral("/data"), f.game(QStringLiteral("data"))));
            // The patch holds it: written through the link, it would show there.
            QVERIFY(QFile::remove(outside + QStringLiteral("/data/lanternes.txt")));
        } else {
            QVERIFY(QFile::rename(place, outside + QStringLiteral("/textures.pak")));
            if (what == QLatin1String("fifo")) {
                QCOMPARE(mkfifo(QFile::encodeName(place).constData(), 0600), 0);
            } else if (what == QLatin1String("link")) {
                QVERIFY(QFile::link(outside + QStringLiteral("/textures.pak"), place));
            } else if (what == QLatin1String("folder")) {
                TestEnvironment::write(place + QStringLiteral("/notes.txt"), "a player's notes");
            } else {
                TestEnvironment::write(save, "a player's save");
            }
        }
        const QMap<QString, QByteArray> outside_before = contents_of(outside);

        QCOMPARE(f.repair(), RepairRun::End::Damaged);
        QCOMPARE(f.recorded.last(), QStringLiteral("0.0.0"));
        const InstallRun::End end = f.install(record.url_telechargement);
        QCOMPARE(contents_of(outside), outside_before);
        if (!mended) {
            QCOMPARE(end, InstallRun::End::Failed);
            QCOMPARE(f.recorded.last(), QStringLiteral("0.0.0"));
            QVERIFY2(f.statuses().last().contains(
                         QStringLiteral("Un dossier occupe la place d'un fichier du jeu")),
                     qPrintable(f.statuses().last()));
            QCOMPARE(read(save), QByteArray("a player's save"));
            return;
        }
        QCOMPARE(end, InstallRun::End::Installed);
        QCOMPARE(f.recorded.last(), QStringLiteral("1.0.1"));
        QVERIFY(!QFileInfo(f.game(QStringLiteral("data"))).isSymLink());
        QVERIFY(!QFileInfo(place).isSymLink() && QFileInfo(place).isFile());
        QCOMPARE(contents_of(f.game()), installed(release(1)));
        QCOMPARE(f.repair(), RepairRun::End::Intact);
    }

    // After a whole check the index spares the files unchanged since: a damage that kept its
    // file's size and time goes unseen by the heal after an update, but the repair reads every
    // file, and the heal after it trusts no index.
    void the_index_spares_unchanged_files_until_a_repair() {
        HealFixture f;
        QCOMPARE(f.install(f.publish(0).url_jeu_de_base), InstallRun::End::Installed);
        QVERIFY(QFileInfo::exists(f.test_env.env.data_dir + QStringLiteral("/game_index.json")));
        const VersionRecord record = f.publish(1);
        damage_quietly(f.game(QStringLiteral("data/textures.pak")));
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        QVERIFY(read(f.game(QStringLiteral("data/textures.pak"))) !=
                release(1).files["data/textures.pak"]);

        QCOMPARE(f.repair(), RepairRun::End::Damaged);
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        QCOMPARE(contents_of(f.game()), installed(release(1)));
        QCOMPARE(f.repair(), RepairRun::End::Intact);
    }

    // A folder the patch does not hold, gone from a game folder past MAX_PATH: the heal makes
    // it, and the folder above it, for the file it fetches.
    void the_heal_makes_the_folders_it_lacks() {
        HealFixture f;
        const QString game = TestEnvironment::long_folder(f.dir.filePath(QStringLiteral("g")), 275);
        f.state.dossier_jeu.set(game);
        QCOMPARE(f.install(f.publish(0).url_jeu_de_base), InstallRun::End::Installed);
        QVERIFY(QDir(game + QStringLiteral("/www")).removeRecursively());
        const VersionRecord record = f.publish(1);
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        QCOMPARE(contents_of(game), installed(release(1)));
    }

    // An archive made by another ZIP tool names a file in code page 437 or through a Unicode
    // path field: the heal fetches it from the base archive by ranges under the name the
    // install gave it.
    void the_heal_finds_a_file_under_its_installed_name_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("unicode_field");
        QTest::newRow("code page 437") << QByteArray("data/caf\x82.txt") << false;
        QTest::newRow("unicode path") << QByteArray("data/cafe.txt") << true;
    }
    void the_heal_finds_a_file_under_its_installed_name() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, unicode_field);
        HealFixture f;
        const QString name = QStringLiteral("data/café.txt");
        f.added[name] = "le café des brumes\n";
        const QByteArray top = server_layout::kTopFolder;
        const QByteArray extra =
            unicode_field ? unicode_path(top + stored, top + name.toUtf8()) : QByteArray();
        f.edit_base = [&](const QByteArray& zip) {
            return renamed_in_directory(zip, top + name.toUtf8(), top + stored, extra);
        };
        QCOMPARE(f.install(f.publish(0).url_jeu_de_base), InstallRun::End::Installed);
        QCOMPARE(read(f.game(name)), f.added[name]);
        const VersionRecord record = f.publish(1);
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        TestEnvironment::write(f.game(name), "damaged");

        QCOMPARE(f.repair(), RepairRun::End::Damaged);
        QCOMPARE(f.install(record.url_telechargement), InstallRun::End::Installed);
        QMap<QString, QByteArray> expected = installed(release(1));
        expected.insert(f.added);
        QCOMPARE(contents_of(f.game()), expected);
        // The archive's end, then the one entry: never the whole base archive.
        const QStringList ranges = f.base->ranges();
        QCOMPARE(ranges.size(), 2);
        QVERIFY(ranges[0].startsWith(QStringLiteral("bytes=-")));
        QVERIFY(ranges[1].startsWith(QStringLiteral("bytes=")));
        QCOMPARE(f.repair(), RepairRun::End::Intact);
    }
};

QTEST_GUILESS_MAIN(TestHealRun)
#include "tst_heal_run.moc"
