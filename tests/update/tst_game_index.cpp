// The index of the game folder, written and read back at a game's size: it spares the heal
// the reading of every file only when it reads back whole.
#include <QTemporaryDir>
#include <QTest>

#include "support/test_environment.h"
#include "update/game_index.h"

namespace {

std::string member(int i) {
    return "Kalimor_Data/dossier" + std::to_string(i % 40) + "/f" + std::to_string(i);
}
std::string digest(int i) { return std::string(63, 'a') + static_cast<char>('0' + i % 10); }
GameIndex::Stamp stamp(int i) { return {1000 + i, 1'700'000'000'000'000'000 + i}; }

}  // namespace

class TestGameIndex : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    // 5,000 files hold four times as many JSON members as a small document may.
    void a_game_of_5000_files_reads_back_whole() {
        constexpr int kFiles = 5000;
        GameIndex index;
        for (int i = 0; i < kFiles; ++i) index.set(member(i), {stamp(i), digest(i)});
        const QString path = game_index_path(dir_.path());
        const QString folder = dir_.filePath(QStringLiteral("Kalimor Brumelis"));
        index.write(path, folder);

        const GameIndex read = GameIndex::read(path, folder);
        QCOMPARE(read.size(), size_t{kFiles});
        for (int i = 0; i < kFiles; ++i) QVERIFY(read.knows(member(i), stamp(i), digest(i)));
        QVERIFY(!read.knows(member(7), stamp(8), digest(7)));
        QVERIFY(!read.knows(member(7), stamp(7), digest(8)));
        QCOMPARE(GameIndex::read(path, folder + QStringLiteral("2")).size(), size_t{0});
    }

    // Whatever is not an index written by the launcher reads as none: every file is read.
    void anything_else_reads_as_none_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("{\"folder\":\"F\",\"files\":{");
        QTest::newRow("an array") << QByteArray("[1,2]");
        QTest::newRow("files as a text") << QByteArray(R"({"folder":"F","files":"x"})");
        QTest::newRow("a size as a text")
            << QByteArray(R"({"folder":"F","files":{"a":{"size":"3","modified":4}}})");
        QTest::newRow("a size past 63 bits")
            << QByteArray(R"({"folder":"F","files":{"a":{"size":9223372036854775808}}})");
    }
    void anything_else_reads_as_none() {
        QFETCH(QByteArray, bytes);
        const QString path =
            TestEnvironment::write(dir_.filePath(QStringLiteral("other.json")), bytes);
        QCOMPARE(GameIndex::read(path, QStringLiteral("F")).size(), size_t{0});
        const QString good = TestEnvironment::write(
            dir_.filePath(QStringLiteral("good.json")),
            R"({"folder":"F","files":{"a":{"size":3,"modified":4,"sha256":"ab"}}})");
        QVERIFY(GameIndex::read(good, QStringLiteral("F")).knows("a", {3, 4}, "ab"));
    }
};

QTEST_GUILESS_MAIN(TestGameIndex)
#include "tst_game_index.moc"
