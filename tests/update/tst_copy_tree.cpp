#include <QDateTime>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#endif

#include "support/test_environment.h"
#include "texts/failure_reason.h"
#include "update/copy_tree.h"
#include "zip_fixture.h"

// The copy (and the move) over the game folder: save folders left alone at every depth, merge,
// replace with time and permissions kept, failures collected over the whole walk, the
// executables last, the single top folder; new folders moved whole; a move across volumes.
class TestCopyTree : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString src(const QString& rel = {}) const { return path(QStringLiteral("src"), rel); }
    QString game(const QString& rel = {}) const { return path(QStringLiteral("game"), rel); }
    QString path(const QString& root, const QString& rel) const {
        return dir_.filePath(rel.isEmpty() ? root : root + QLatin1Char('/') + rel);
    }
    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The walk under test, as the row of the table asks: the copy or the move.
    void walk(const QString& target) const {
        QFETCH(bool, move);
        move ? move_tree(src(), target) : copy_tree(src(), target);
    }
    void walk() const { walk(game()); }
    // What a move leaves in the source: its folders, and the files it did not put in place.
    // A copy leaves the source whole: a put file missing from it shows as "<gone> name".
    QStringList left_in_source(const QStringList& put_files) const {
        QFETCH(bool, move);
        QStringList left = tree_of(src());
        if (move) {
            return left;
        }
        for (const QString& file : put_files) {
            if (!left.removeOne(file)) {
                left << QStringLiteral("<gone> ") + file;
            }
        }
        return left;
    }
    static void both_walks() {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("move") << true;
    }

private Q_SLOTS:
    void init() {
        QDir(src()).removeRecursively();
        QDir(game()).removeRecursively();
    }

    void save_entries_are_left_alone_at_every_depth_data() { both_walks(); }
    void save_entries_are_left_alone_at_every_depth() {
        // Windows drops trailing dots and spaces from a name: "save." and "save " are "save".
        for (const char* rel :
             {"Saves/slot1.sav", "save/a", "www/save/file1.rpgsave", "SAVE", "deep/er/sAvEs/x",
              "save.dat", "www/index.html", "save./x", "www/save /y", "Saves. ./z"}) {
            TestEnvironment::write(src(QString::fromUtf8(rel)), "new");
        }
        TestEnvironment::write(game(QStringLiteral("Saves/slot1.sav")), "mine");
        walk();
        QCOMPARE(tree_of(game()), QStringList({"Saves/", "Saves/slot1.sav", "deep/", "deep/er/",
                                               "save.dat", "www/", "www/index.html"}));
        QCOMPARE(read(game(QStringLiteral("Saves/slot1.sav"))), QByteArray("mine"));
        QFETCH(bool, move);
        if (move) {
            QVERIFY(!QFileInfo::exists(src(QStringLiteral("save.dat"))));
            QCOMPARE(read(src(QStringLiteral("Saves/slot1.sav"))), QByteArray("new"));
        }
    }

    void folders_merge_and_files_are_replaced_keeping_time_and_mode_data() { both_walks(); }
    void folders_merge_and_files_are_replaced_keeping_time_and_mode() {
        TestEnvironment::write(src(QStringLiteral("Game.exe")), "v2");
        TestEnvironment::write(src(QStringLiteral("data/new.txt")), "new");
        QFile exe(src(QStringLiteral("Game.exe")));
        exe.setPermissions(exe.permissions() | QFileDevice::ExeOwner);
        // To the millisecond: times kept in whole seconds are a fault too.
        const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(1'600'000'000'123);
        QVERIFY(exe.open(QIODevice::ReadWrite));
        QVERIFY(exe.setFileTime(stamp, QFileDevice::FileModificationTime));
        exe.close();
        TestEnvironment::write(game(QStringLiteral("Game.exe")), "version one");
        TestEnvironment::write(game(QStringLiteral("data/old.txt")), "old");

        walk();
        QCOMPARE(read(game(QStringLiteral("Game.exe"))), QByteArray("v2"));
        QCOMPARE(read(game(QStringLiteral("data/old.txt"))), QByteArray("old"));
        QCOMPARE(read(game(QStringLiteral("data/new.txt"))), QByteArray("new"));
        const QFileInfo copied(game(QStringLiteral("Game.exe")));
        QCOMPARE(copied.lastModified(), stamp);
        QVERIFY(copied.permission(QFileDevice::ExeOwner));
    }

    void game_folder_is_created_with_parents_data() { both_walks(); }
    void game_folder_is_created_with_parents() {
        TestEnvironment::write(src(QStringLiteral("a.txt")), "a");
        walk(game(QStringLiteral("deep/er")));
        QCOMPARE(read(game(QStringLiteral("deep/er/a.txt"))), QByteArray("a"));
    }

    // A game folder past MAX_PATH: on Windows the copy, the replace and the move take the long
    // form of every path.
    void long_game_folder_is_written_data() { both_walks(); }
    void long_game_folder_is_written() {
        TestEnvironment::write(src(QStringLiteral("data/a.txt")), "a");
        TestEnvironment::write(src(QStringLiteral("Game.exe")), "MZ");
        const QString target = TestEnvironment::long_folder(game(), 275);
        walk(target);
        QCOMPARE(read(target + QStringLiteral("/data/a.txt")), QByteArray("a"));
        QCOMPARE(read(target + QStringLiteral("/Game.exe")), QByteArray("MZ"));
    }

    // A folder standing where a file goes cannot be written over, even by root.
    void failures_are_collected_over_the_whole_walk_data() { both_walks(); }
    void failures_are_collected_over_the_whole_walk() {
        for (const char* rel : {"a_blocked.txt", "m_fine.txt", "sub/z_blocked.txt", "z_fine.txt"}) {
            TestEnvironment::write(src(QString::fromUtf8(rel)), "new");
        }
        QDir().mkpath(game(QStringLiteral("a_blocked.txt")));
        QDir().mkpath(game(QStringLiteral("sub/z_blocked.txt")));
        try {
            walk();
            QFAIL("the copy should fail");
        } catch (const CopyError& error) {
            QCOMPARE(error.failures().size(), 2u);
            QStringList targets;
            for (const CopyFailure& failure : error.failures()) {
                QVERIFY(failure.source.startsWith(src()));
                QVERIFY(!failure.reason.isEmpty());
                targets << failure.target;
            }
            targets.sort();
            QCOMPARE(targets, QStringList({game(QStringLiteral("a_blocked.txt")),
                                           game(QStringLiteral("sub/z_blocked.txt"))}));
            QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("a_blocked.txt")));
        }
        QCOMPARE(read(game(QStringLiteral("m_fine.txt"))), QByteArray("new"));
        QCOMPARE(read(game(QStringLiteral("z_fine.txt"))), QByteArray("new"));
        QCOMPARE(left_in_source({"m_fine.txt", "z_fine.txt"}),
                 QStringList({"a_blocked.txt", "sub/", "sub/z_blocked.txt"}));
    }

    // A game executable in the game folder means a whole copy: the executables at the top come
    // only once everything else is in place (those deeper are plain files).
    void executables_come_only_after_a_whole_copy_data() { both_walks(); }
    void executables_come_only_after_a_whole_copy() {
        for (const char* rel : {"Game.exe", "Launcher.EXE", "data/blocked.bin", "tools/x.exe"}) {
            TestEnvironment::write(src(QString::fromUtf8(rel)), "new");
        }
        QDir().mkpath(game(QStringLiteral("data/blocked.bin")));
        QVERIFY_THROWS_EXCEPTION(CopyError, walk());
        QCOMPARE(tree_of(game()),
                 QStringList({"data/", "data/blocked.bin/", "tools/", "tools/x.exe"}));

        QDir(game(QStringLiteral("data/blocked.bin"))).removeRecursively();
        walk();
        QCOMPARE(tree_of(game()), QStringList({"Game.exe", "Launcher.EXE", "data/",
                                               "data/blocked.bin", "tools/", "tools/x.exe"}));
    }

#ifdef Q_OS_UNIX
    // A write that fails halfway (here past the file size limit, as a full disk would) leaves
    // the file it was to replace as it was, and no part file behind.
    void failed_write_leaves_the_old_file_whole() {
        TestEnvironment::write(src(QStringLiteral("data.pak")), QByteArray(256 * 1024, 'n'));
        TestEnvironment::write(game(QStringLiteral("data.pak")), "old content");
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool failed = false;
        try {
            copy_tree(src(), game());
        } catch (const CopyError&) {
            failed = true;
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        QVERIFY(failed);
        QCOMPARE(read(game(QStringLiteral("data.pak"))), QByteArray("old content"));
        QCOMPARE(tree_of(game()), QStringList({"data.pak"}));
    }
#endif

    // A file another program holds (the game still running, a scan) would stop the walk
    // half-way, new files beside old ones. On Windows the walk waits for it a while, then fails
    // before its first file, naming the held one; elsewhere nothing holds a file against a
    // rename. QFile shares no deletion on Windows: it holds as such a program does.
    void held_file_stops_the_walk_before_its_first_file_data() {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("hold_source");
        QTest::newRow("copy, a game file held") << false << false;
        QTest::newRow("move, a game file held") << true << false;
        QTest::newRow("move, a file of the temporary folder held") << true << true;
    }
    void held_file_stops_the_walk_before_its_first_file() {
        QFETCH(bool, hold_source);
        const QString held = QStringLiteral("www/data/Map001.json");
        for (const QString& name : {QStringLiteral("a.txt"), held}) {
            TestEnvironment::write(src(name), "new");
            TestEnvironment::write(game(name), "old");
        }
        QFile holder(hold_source ? src(held) : game(held));
        QVERIFY(holder.open(QIODevice::ReadOnly));
#ifdef Q_OS_WIN
        try {
            walk();
            QFAIL("the walk went on");
        } catch (const ReasonedFailure& failure) {
            QCOMPARE(QString::fromUtf8(failure.what()),
                     QStringLiteral("www/data/Map001.json utilisé par un autre programme"));
        }
        for (const QString& name : {QStringLiteral("a.txt"), held}) {
            QCOMPARE(read(game(name)), QByteArray("old"));
            QCOMPARE(read(src(name)), QByteArray("new"));
        }
#else
        walk();
        QCOMPARE(read(game(QStringLiteral("a.txt"))), QByteArray("new"));
        QCOMPARE(read(game(held)), QByteArray("new"));
#endif
    }

    // A folder the game lacks moves whole, by one rename (nothing of it is left in the source);
    // one the game has, or one holding a save folder, is walked file by file.
    void new_folders_move_whole() {
        for (const char* rel : {"data/a/one.bin", "data/two.bin", "www/three.bin",
                                "tools/save/mine.sav", "tools/four.bin"}) {
            TestEnvironment::write(src(QString::fromUtf8(rel)), "new");
        }
        QDir().mkpath(game(QStringLiteral("www")));
        move_tree(src(), game());
        QCOMPARE(tree_of(game()),
                 QStringList({"data/", "data/a/", "data/a/one.bin", "data/two.bin", "tools/",
                              "tools/four.bin", "www/", "www/three.bin"}));
        QCOMPARE(tree_of(src()),
                 QStringList({"tools/", "tools/save/", "tools/save/mine.sav", "www/"}));
    }

    // The temporary folder and the game folder on two volumes: the move copies, time and mode
    // kept, and the source loses nothing it could not have lost.
    void move_across_volumes_copies() {
        std::unique_ptr<QTemporaryDir> other;
        for (const QString& place : {QStringLiteral("/dev/shm"), QDir::homePath()}) {
            auto candidate = std::make_unique<QTemporaryDir>(place + QStringLiteral("/vtXXXXXX"));
            if (candidate->isValid() &&
                QStorageInfo(candidate->path()).device() != QStorageInfo(dir_.path()).device()) {
                other = std::move(candidate);
                break;
            }
        }
        if (!other) {
            QSKIP("no second volume to write to here");
        }
        TestEnvironment::write(src(QStringLiteral("data/a.bin")), "a");
        TestEnvironment::write(src(QStringLiteral("Game.exe")), "game");
        QFile exe(src(QStringLiteral("Game.exe")));
        QVERIFY(exe.open(QIODevice::ReadWrite));
        const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(1'600'000'000'123);
        QVERIFY(exe.setFileTime(stamp, QFileDevice::FileModificationTime));
        exe.close();
        move_tree(src(), other->path());
        QCOMPARE(tree_of(other->path()), QStringList({"Game.exe", "data/", "data/a.bin"}));
        QCOMPARE(QFileInfo(other->filePath(QStringLiteral("Game.exe"))).lastModified(), stamp);
        QCOMPARE(read(other->filePath(QStringLiteral("data/a.bin"))), QByteArray("a"));
    }

    void single_top_folder_is_dropped_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");  // relative to src, "" for src itself
        QTest::newRow("one folder") << QStringList{"Kalimor/Game.exe"} << "Kalimor";
        QTest::newRow("folder and file") << QStringList{"Kalimor/Game.exe", "readme.txt"} << "";
        QTest::newRow("one file") << QStringList{"Game.exe"} << "";
        QTest::newRow("two folders") << QStringList{"a/x", "b/y"} << "";
        QTest::newRow("empty") << QStringList{} << "";
    }
    void single_top_folder_is_dropped() {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QDir().mkpath(src());
        for (const QString& rel : files) {
            TestEnvironment::write(src(rel), "x");
        }
        QCOMPARE(copy_source(src()), src(expected));
    }
};

QTEST_GUILESS_MAIN(TestCopyTree)
#include "tst_copy_tree.moc"
