// The examination of a game folder against its manifest: the pool of digests gives the answer
// of the one-by-one loop (the first missing or differing member in document order), over
// a table of damage positions, and stops as soon as that answer is known.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <list>
#include <mutex>

#include "support/test_environment.h"
#include "update/file_digest.h"
#include "update/game_files_check.h"
#include "update/manifest.h"
#include "update/manifest_path.h"

using Kind = GameFilesVerdict::Kind;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

QByteArray content(int index, qint64 size) {
    QByteArray bytes(size, '\0');
    char* data = bytes.data();
    quint32 state = 2463534242u + static_cast<quint32>(index);
    for (qint64 i = 0; i + 4 <= size; i += 4) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::memcpy(data + i, &state, 4);
    }
    return bytes;
}

// The one-by-one loop, one member after the other, as the reference answer: "missing@3",
// "differs@5", "other@4" (no regular file there), "intact" or "failed@7".
QString sequential_answer(const QString& game, const std::vector<ManifestMember>& members) {
    GameFolderLook look(game);
    for (size_t i = 0; i < members.size(); ++i) {
        const QString at = QStringLiteral("@") + QString::number(i);
        try {
            const MemberEntry entry = look.look(member_parts(members[i].name));
            if (entry.kind == MemberEntry::Kind::Missing) return QStringLiteral("missing") + at;
            if (entry.kind == MemberEntry::Kind::NotAFile) return QStringLiteral("other") + at;
            if (entry.kind == MemberEntry::Kind::Refused) return QStringLiteral("failed") + at;
            if (!members[i].digest ||
                sha256_file(entry.path).toStdString() != members[i].digest.hex()) {
                return QStringLiteral("differs") + at;
            }
        } catch (const std::runtime_error&) {
            return QStringLiteral("failed") + at;
        }
    }
    return QStringLiteral("intact");
}

QString pool_answer(const QString& game, const std::vector<ManifestMember>& members, int threads) {
    try {
        const GameFilesVerdict verdict = check_game_files(game, members, {}, threads);
        const QString at = QStringLiteral("@") + QString::number(verdict.position);
        switch (verdict.kind) {
            case Kind::Intact: return QStringLiteral("intact");
            case Kind::Missing: return QStringLiteral("missing") + at;
            case Kind::Differs: return QStringLiteral("differs") + at;
            case Kind::NotAFile: return QStringLiteral("other") + at;
        }
    } catch (const std::runtime_error& failure) {
        // The failing member's path is in the reason.
        for (size_t i = 0; i < members.size(); ++i) {
            if (QString::fromUtf8(failure.what())
                    .contains(QString::fromUtf8(members[i].name).section('/', -1))) {
                return QStringLiteral("failed@") + QString::number(i);
            }
        }
        return QStringLiteral("failed: ") + QString::fromUtf8(failure.what());
    }
    return {};
}

// A game folder of `sizes.size()` files "data/fileN.bin" and its manifest.
struct GameFolder {
    explicit GameFolder(const QList<qint64>& sizes) {
        for (int i = 0; i < sizes.size(); ++i) {
            const QString name = QStringLiteral("data/file%1.bin").arg(i);
            const QByteArray bytes = content(i, sizes[i]);
            TestEnvironment::write(path(name), bytes);
            add(name, sha256_file(path(name)));
        }
    }
    // A member of the manifest, its name kept here.
    void add(const QString& name, const QString& digest) {
        members.push_back({keep(name.toStdString()), ManifestDigest(digest.toStdString())});
    }
    std::string_view keep(std::string name) { return names.emplace_back(std::move(name)); }
    QString path(const QString& name) const { return dir.path() + '/' + name; }
    ManifestMember& member(int i) { return members[static_cast<size_t>(i)]; }
    QString file(int i) const {
        return path(QString::fromUtf8(members[static_cast<size_t>(i)].name));
    }

    // Damages member `i` in one of the ways the table names.
    void damage(int i, const QString& how) {
        if (how == QLatin1String("missing")) {
            QVERIFY(QFile::remove(file(i)));
        } else if (how == QLatin1String("content")) {  // its last byte changed
            QFile f(file(i));
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(f.size() - 1);
            char last = 0;
            f.getChar(&last);
            f.seek(f.size() - 1);
            f.putChar(static_cast<char>(last ^ 1));
        } else if (how == QLatin1String("upper")) {
            const QString upper = QString::fromStdString(member(i).digest.hex()).toUpper();
            member(i).digest = ManifestDigest(upper.toStdString());
        } else if (how == QLatin1String("folder")) {
            QVERIFY(QFile::remove(file(i)));
            QVERIFY(QDir().mkpath(file(i)));
        } else if (how == QLatin1String("fifo")) {
            QVERIFY(QFile::remove(file(i)));
            QCOMPARE(mkfifo(QFile::encodeName(file(i)).constData(), 0600), 0);
        } else if (how == QLatin1String("link")) {  // to a copy outside, digest and all
            const QString copy = dir.path() + QStringLiteral("/outside%1.bin").arg(i);
            QVERIFY(QFile::rename(file(i), copy));
            QVERIFY(QFile::link(copy, file(i)));
        } else if (how == QLatin1String("outside")) {
            member(i).name = keep("../file" + std::to_string(i) + ".bin");
        } else {
            QFAIL("unknown damage");
        }
    }

    QTemporaryDir dir;
    std::list<std::string> names;  // never moved: the members' names are views of them
    std::vector<ManifestMember> members;
};

// Large files first, then small ones: the large ones are still being digested when a damage
// among the small ones is found.
QList<qint64> mixed_sizes() {
    QList<qint64> sizes;
    for (int i = 0; i < 16; ++i) sizes << (i < 4 ? 6 * kMiB : (i % 3 == 0 ? 300'000 : 5'000));
    return sizes;
}

}  // namespace

class TestGameFilesCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void intact_folder() {
        GameFolder game(mixed_sizes());
        std::mutex mutex;
        QList<std::pair<qint64, qint64>> reports;
        const GameFilesVerdict verdict =
            check_game_files(game.dir.path(), game.members, [&](qint64 done, qint64 total) {
                std::lock_guard lock(mutex);
                reports.append({done, total});
            });
        QCOMPARE(verdict.kind, Kind::Intact);
        QCOMPARE(verdict.member, QString());
        QCOMPARE(verdict.digests_started, 16);
        const qint64 total = 4 * 6 * kMiB + 4 * 300'000 + 8 * 5'000;
        QCOMPARE(verdict.bytes_to_check, total);
        QCOMPARE(verdict.bytes_read, total);
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last(), std::make_pair(total, total));
        for (const auto& [done, all] : reports) QVERIFY(done <= all && all == total);
    }

    // The table: where the damages are and what they are; the answer must be the one-by-one
    // loop's, with one thread and with four.
    void same_answer_as_the_sequential_loop_data() {
        QTest::addColumn<QStringList>("damages");  // "position:how"
        QTest::addColumn<QString>("answer");
        QTest::newRow("none") << QStringList() << "intact";
        QTest::newRow("first missing") << QStringList({"0:missing"}) << "missing@0";
        QTest::newRow("first differs") << QStringList({"0:content"}) << "differs@0";
        QTest::newRow("large differs") << QStringList({"3:content"}) << "differs@3";
        QTest::newRow("after the large") << QStringList({"4:content"}) << "differs@4";
        QTest::newRow("middle") << QStringList({"9:content"}) << "differs@9";
        QTest::newRow("last") << QStringList({"15:content"}) << "differs@15";
        QTest::newRow("last missing") << QStringList({"15:missing"}) << "missing@15";
        QTest::newRow("upper case") << QStringList({"7:upper"}) << "differs@7";
        QTest::newRow("two differ") << QStringList({"12:content", "5:content"}) << "differs@5";
        QTest::newRow("differs before missing")
            << QStringList({"6:content", "10:missing"}) << "differs@6";
        QTest::newRow("missing before differs")
            << QStringList({"6:missing", "10:content"}) << "missing@6";
        QTest::newRow("large differs before small")
            << QStringList({"1:content", "5:content"}) << "differs@1";
        QTest::newRow("folder") << QStringList({"8:folder"}) << "other@8";
        QTest::newRow("fifo") << QStringList({"8:fifo"}) << "other@8";
        QTest::newRow("link") << QStringList({"8:link"}) << "other@8";
        QTest::newRow("outside") << QStringList({"8:outside"}) << "failed@8";
        QTest::newRow("differs before a folder")
            << QStringList({"2:content", "8:folder"}) << "differs@2";
        QTest::newRow("folder before differs")
            << QStringList({"2:folder", "8:content"}) << "other@2";
        QTest::newRow("outside before a folder")
            << QStringList({"3:outside", "9:folder"}) << "failed@3";
        QTest::newRow("outside before missing")
            << QStringList({"3:outside", "9:missing"}) << "failed@3";
    }
    void same_answer_as_the_sequential_loop() {
        QFETCH(QStringList, damages);
        QFETCH(QString, answer);
        // The large files first, and last: then their digests start before the small ones'.
        QList<qint64> large_last = mixed_sizes();
        std::reverse(large_last.begin(), large_last.end());
        for (const QList<qint64>& sizes : {mixed_sizes(), large_last}) {
            GameFolder game(sizes);
            for (const QString& damage : damages) {
                game.damage(damage.section(':', 0, 0).toInt(), damage.section(':', 1));
            }
            QCOMPARE(sequential_answer(game.dir.path(), game.members), answer);
            QCOMPARE(pool_answer(game.dir.path(), game.members, 1), answer);
            QCOMPARE(pool_answer(game.dir.path(), game.members, 4), answer);
            QCOMPARE(pool_answer(game.dir.path(), game.members, 0), answer);
        }
    }

    // More folders than the check keeps open, each member in its own, taken in turn by the
    // threads: the ones past those kept are entered again for each look, damage and all.
    void more_folders_than_kept_data() {
        QTest::addColumn<QString>("how");  // done to the folder of member 280
        QTest::addColumn<QString>("answer");
        QTest::newRow("intact") << ""
                                << "intact";
        QTest::newRow("file differs") << "content"
                                      << "differs@280";
        QTest::newRow("folder missing") << "missing"
                                        << "missing@280";
        QTest::newRow("folder is a link") << "link"
                                          << "other@280";
        QTest::newRow("file in its place") << "file"
                                           << "missing@280";
    }
    void more_folders_than_kept() {
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QTemporaryDir dir;
        std::list<std::string> names;  // the members' names are views of them
        std::vector<ManifestMember> members;
        for (int i = 0; i < 300; ++i) {
            const QString name = QStringLiteral("data/f%1/deep/file.bin").arg(i);
            TestEnvironment::write(dir.path() + '/' + name, content(i, 100));
            members.push_back({names.emplace_back(name.toStdString()),
                               ManifestDigest(sha256_file(dir.path() + '/' + name).toStdString())});
        }
        const QString folder = dir.path() + QStringLiteral("/data/f280");
        const QString moved = dir.path() + QStringLiteral("/moved");
        if (how == QLatin1String("content")) {
            TestEnvironment::write(folder + QStringLiteral("/deep/file.bin"), content(0, 100));
        } else if (how == QLatin1String("missing")) {
            QVERIFY(QDir(folder).removeRecursively());
        } else if (how == QLatin1String("link")) {  // to the same files, outside
            QVERIFY(QDir().rename(folder, moved));
            QVERIFY(QFile::link(moved, folder));
        } else if (how == QLatin1String("file")) {
            QVERIFY(QDir(folder).removeRecursively());
            TestEnvironment::write(folder, "x");
        }
        QCOMPARE(sequential_answer(dir.path(), members), answer);
        QCOMPARE(pool_answer(dir.path(), members, 1), answer);
        QCOMPARE(pool_answer(dir.path(), members, 4), answer);
    }

    // The first member missing: the game is damaged and no digest is computed at all.
    void first_missing_computes_no_digest() {
        GameFolder game(mixed_sizes());
        game.damage(0, QStringLiteral("missing"));
        const GameFilesVerdict verdict = check_game_files(game.dir.path(), game.members, {});
        QCOMPARE(verdict.kind, Kind::Missing);
        QCOMPARE(verdict.member, QStringLiteral("data/file0.bin"));
        QCOMPARE(verdict.digests_started, 0);
        QCOMPARE(verdict.bytes_read, 0);
    }

    // A missing member later on: only the files before it are digested.
    void nothing_after_a_missing_member_is_digested() {
        GameFolder game(mixed_sizes());
        game.damage(5, QStringLiteral("missing"));
        const GameFilesVerdict verdict = check_game_files(game.dir.path(), game.members, {});
        QCOMPARE(verdict.kind, Kind::Missing);
        QCOMPARE(verdict.position, 5);
        QCOMPARE(verdict.digests_started, 5);
        QCOMPARE(verdict.bytes_to_check, 4 * 6 * kMiB + 5'000);
    }

    // A small first file that differs while large ones after it are read: their digests stop
    // at their next block. Every file waits at its opening for all of them, so that the large
    // ones are open, whatever the threads' timing, when the damage is found.
    void stops_when_the_answer_is_known() {
        GameFolder game({4096});
        constexpr qint64 kLarge = 256 * kMiB;
        for (int i = 1; i <= 3; ++i) {  // sparse: large to read, nothing on disk
            const QString name = QStringLiteral("data/large%1.bin").arg(i);
            QFile file(game.path(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(kLarge));
            file.close();
            game.add(name, sha256_file(file.fileName()));
        }
        game.damage(0, QStringLiteral("content"));
        std::mutex mutex;
        std::condition_variable arrived;
        int at_open = 0;
        const auto all_at_open = [&](qsizetype) {
            std::unique_lock lock(mutex);
            ++at_open;
            arrived.notify_all();
            arrived.wait(lock, [&] { return at_open == 4; });
        };
        const GameFilesVerdict verdict =
            check_game_files(game.dir.path(), game.members, {}, 4, all_at_open);
        QCOMPARE(verdict.kind, Kind::Differs);
        QCOMPARE(verdict.position, 0);
        QCOMPARE(verdict.digests_started, 4);
        QVERIFY2(
            verdict.bytes_read < verdict.bytes_to_check / 2,
            qPrintable(
                QStringLiteral("%1 of %2").arg(verdict.bytes_read).arg(verdict.bytes_to_check)));
    }

    // Something else put in a file's place after the walk saw the file, just before it is
    // opened: the damage of that member. The check neither waits on a FIFO for a writer nor
    // follows a link to a file outside that has the right digest.
    void swapped_in_before_the_open_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link") << "link";
        QTest::newRow("folder") << "folder";
    }
    void swapped_in_before_the_open() {
        QFETCH(QString, how);
        GameFolder game({1000, 2000, 3000});
        const QString swapped = game.file(1);
        const QString outside = game.dir.path() + QStringLiteral("/outside.bin");
        std::atomic<bool> swap_failed{false};
        const auto swap = [&](qsizetype position) {
            if (position != 1) return;
            bool done = QFile::rename(swapped, outside);
            if (how == QLatin1String("fifo")) {
                done = done && mkfifo(QFile::encodeName(swapped).constData(), 0600) == 0;
            } else if (how == QLatin1String("link")) {
                done = done && QFile::link(outside, swapped);
            } else {
                done = done && QDir().mkdir(swapped);
            }
            if (!done) swap_failed = true;
        };
        auto check = std::async(std::launch::async, [&] {
            return check_game_files(game.dir.path(), game.members, {}, 1, swap);
        });
        if (check.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Blocked in the FIFO's opening: a writer that comes and goes lets it end.
            const int writer =
                ::open(QFile::encodeName(swapped).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            check.wait();
            QFAIL("the check waited on the FIFO");
        }
        QVERIFY(!swap_failed);
        const GameFilesVerdict verdict = check.get();
        QCOMPARE(verdict.kind, Kind::NotAFile);
        QCOMPARE(verdict.position, 1);
    }

    // A file that cannot be read fails the examination in its turn.
    void unreadable_file_fails() {
        GameFolder game({1000, 1000, 1000});
        QVERIFY(QFile::setPermissions(game.file(1), QFileDevice::WriteOwner));
        if (QFile(game.file(1)).open(QIODevice::ReadOnly)) QSKIP("running as root");
        QCOMPARE(pool_answer(game.dir.path(), game.members, 4), QStringLiteral("failed@1"));
        game.damage(0, QStringLiteral("content"));
        QCOMPARE(pool_answer(game.dir.path(), game.members, 4), QStringLiteral("differs@0"));
    }

    // Handed over as a stream reads the manifest: the digests begin before the document is
    // whole. Whole, it gives the answer of the check over all members; refused at its end (cut
    // short, a name repeated, trailing bytes), the check is given up with files digested, and
    // its threads stop.
    void digests_begin_while_the_manifest_is_read_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("whole");
        QTest::newRow("whole") << QByteArray("}") << true;
        QTest::newRow("cut short") << QByteArray() << false;
        QTest::newRow("repeated") << QByteArray(R"(, "data/file0.bin": ""})") << false;
        QTest::newRow("trailing") << QByteArray("} x") << false;
    }
    void digests_begin_while_the_manifest_is_read() {
        QFETCH(QByteArray, tail);
        QFETCH(bool, whole);
        GameFolder game(QList<qint64>(70, 100));
        QByteArray head = "{";
        for (const ManifestMember& member : game.members) {
            if (head.size() > 1) head += ",\n";
            head += '"' +
                    QByteArray(member.name.data(), static_cast<qsizetype>(member.name.size())) +
                    "\": \"" + QByteArray::fromStdString(member.digest.hex()) + '"';
        }
        std::mutex mutex;
        std::condition_variable began;
        int digests = 0;
        GameFilesCheck check(game.dir.path(), 2, [&](qsizetype) {
            const std::lock_guard lock(mutex);
            ++digests;
            began.notify_all();
        });
        ManifestStream stream(check.adder());
        stream.add(head);
        {
            std::unique_lock lock(mutex);
            QVERIFY2(began.wait_for(lock, std::chrono::seconds(20), [&] { return digests > 0; }),
                     "no digest before the end of the manifest");
        }
        stream.add(tail);
        if (!whole) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, stream.finish());
            return;  // the check is given up unfinished
        }
        const Manifest manifest = stream.finish();
        QVERIFY(manifest.empty());  // handed over, not kept
        const GameFilesVerdict verdict = check.finish({});
        QCOMPARE(verdict.kind, Kind::Intact);
        QCOMPARE(verdict.digests_started, 70);
    }

    // Names of the manifest with "\" are joined as folders; an empty manifest finds nothing.
    void backslash_names_and_empty_manifest() {
        GameFolder game({100, 200});
        std::vector<ManifestMember> members = game.members;
        members[1].name = "data\\file1.bin";
        QCOMPARE(check_game_files(game.dir.path(), members, {}).kind, Kind::Intact);
        const GameFilesVerdict empty = check_game_files(game.dir.path(), {}, {});
        QCOMPARE(empty.kind, Kind::Intact);
        QCOMPARE(empty.digests_started, 0);
    }
};

QTEST_GUILESS_MAIN(TestGameFilesCheck)
#include "tst_game_files_check.moc"
