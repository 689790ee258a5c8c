// The save listing over real folders: which files count, their labels, the order of the labels
// and which file a repeated label leads to.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "game/save_listing.h"
#include "support/test_environment.h"

namespace {

// A file of `size` bytes at `relative` under `root`, modified at `time` (local).
QString save_file(const QString& root, const QString& relative, qint64 size,
                  const QDateTime& time = QDateTime(QDate(2024, 3, 5), QTime(14, 7))) {
    return TestEnvironment::write(root + QLatin1Char('/') + relative, QByteArray(size, 'x'), time);
}

}  // namespace

class TestSaveListing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void label_data();
    void label();
    void label_fields();
    void listed_files_data();
    void listed_files();
    void order_by_code_point();
    void equal_labels_lead_to_the_later_folder();
    void unlistable_save_folder_fails();
};

void TestSaveListing::label_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("expected");
    const QString prefix = QStringLiteral("[05/03/2024 à 14:07] a.rpgsave (");
    for (const qint64 size : {0, 500, 1023, 1024, 2047}) {
        QTest::addRow("%lld bytes", static_cast<long long>(size))
            << size << prefix + QStringLiteral("1 Ko)");
    }
    QTest::newRow("2048 bytes") << qint64{2048} << prefix + QStringLiteral("2 Ko)");
    QTest::newRow("5 MiB") << qint64{5 << 20} << prefix + QStringLiteral("5120 Ko)");
}

void TestSaveListing::label() {
    QFETCH(qint64, size);
    QFETCH(QString, expected);
    QTemporaryDir game;
    save_file(game.path(), QStringLiteral("save/a.rpgsave"), size);
    save_file(game.path(), QStringLiteral("save/config.json"), 10);
    const SaveListing listing = list_saves(game.path());
    QCOMPARE(listing.labels, QStringList{expected});
    QCOMPARE(listing.files.at(expected), QDir::toNativeSeparators(game.filePath("save/a.rpgsave")));
}

void TestSaveListing::label_fields() {
    // Single-digit day, month, hour and minute on two digits, the hour on the 24-hour clock.
    QCOMPARE(save_label(QStringLiteral("n"), QDateTime(QDate(2025, 1, 2), QTime(3, 4)), 0),
             QStringLiteral("[02/01/2025 à 03:04] n (1 Ko)"));
    QCOMPARE(save_label(QStringLiteral("n"), QDateTime(QDate(2025, 12, 31), QTime(23, 59)), 0),
             QStringLiteral("[31/12/2025 à 23:59] n (1 Ko)"));
    // A name is taken as it is, placeholders and all.
    QCOMPARE(save_label(QStringLiteral("50%1 %3"), QDateTime(QDate(2025, 1, 2), QTime(3, 4)), 4096),
             QStringLiteral("[02/01/2025 à 03:04] 50%1 %3 (4 Ko)"));
    // Without a time or a size, the name alone.
    QCOMPARE(save_label(QStringLiteral("n"), QDateTime(), 2048), QStringLiteral("n"));
    QCOMPARE(save_label(QStringLiteral("n"), QDateTime(QDate(2025, 1, 2), QTime(3, 4)), -1),
             QStringLiteral("n"));
}

void TestSaveListing::listed_files_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("only lower-case endings excluded")
        << QStringList{"Saves/SAVE.JSON", "Saves/notes.TXT", "Saves/a.json", "Saves/b.ini",
                       "Saves/c.txt",     "Saves/setup.Ini", "Saves/.hidden"}
        << QStringList{".hidden", "SAVE.JSON", "notes.TXT", "setup.Ini"};
    QTest::newRow("the three folders, nothing deeper or elsewhere")
        << QStringList{"Saves/1", "save/2", "www/save/3", "Saves/sub/4", "www/5", "6", "saves2/7"}
        << QStringList{"1", "2", "3"};
    QTest::newRow("sub-folders only")
        << QStringList{"save/one/x", "www/save/two/y"} << QStringList{};
}

void TestSaveListing::listed_files() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, listed);
    QTemporaryDir game;
    for (const QString& file : files) {
        save_file(game.path(), file, 1);
    }
    QStringList names;
    for (const auto& [label, path] : list_saves(game.path()).files) {
        names << QFileInfo(path).fileName();
    }
    names.sort();
    QCOMPARE(names, listed);
}

void TestSaveListing::order_by_code_point() {
    QTemporaryDir game;
    const QDateTime noon(QDate(2024, 6, 1), QTime(12, 0));
    save_file(game.path(), QStringLiteral("save/jan.sav"), 1,
              QDateTime(QDate(2024, 1, 31), QTime(8, 0)));
    save_file(game.path(), QStringLiteral("save/feb.sav"), 1,
              QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
    // U+FF21 against U+1F600: in UTF-16 units the latter (0xD83D 0xDE00) would sort lower.
    save_file(game.path(), QStringLiteral("save/\uFF21.sav"), 1, noon);
    save_file(game.path(), QStringLiteral("save/\U0001F600.sav"), 1, noon);
    QCOMPARE(list_saves(game.path()).labels,
             (QStringList{QStringLiteral("[31/01/2024 à 08:00] jan.sav (1 Ko)"),
                          QStringLiteral("[01/06/2024 à 12:00] \U0001F600.sav (1 Ko)"),
                          QStringLiteral("[01/06/2024 à 12:00] \uFF21.sav (1 Ko)"),
                          QStringLiteral("[01/02/2024 à 08:00] feb.sav (1 Ko)")}));

    QStringList plain{QStringLiteral("[01/01/2024 à 00:00] x (1 Ko)"), QStringLiteral("Zed"),
                      QStringLiteral("alpha"), QStringLiteral("9lives")};
    sort_descending_by_code_point(plain);
    QCOMPARE(plain, (QStringList{"alpha", "[01/01/2024 à 00:00] x (1 Ko)", "Zed", "9lives"}));
}

void TestSaveListing::equal_labels_lead_to_the_later_folder() {
    QTemporaryDir game;
    save_file(game.path(), QStringLiteral("Saves/slot.sav"), 1500);
    save_file(game.path(), QStringLiteral("save/slot.sav"), 1100);
    const QString later = save_file(game.path(), QStringLiteral("www/save/slot.sav"), 1024);
    const SaveListing listing = list_saves(game.path());
    const QString label = QStringLiteral("[05/03/2024 à 14:07] slot.sav (1 Ko)");
    QCOMPARE(listing.labels, (QStringList{label, label, label}));
    QCOMPARE(listing.files.size(), std::size_t{1});
    QCOMPARE(listing.files.at(label), QDir::toNativeSeparators(later));
}

void TestSaveListing::unlistable_save_folder_fails() {
    QTemporaryDir game;
    QVERIFY(list_saves(game.filePath(QStringLiteral("absent"))).labels.isEmpty());
    save_file(game.path(), QStringLiteral("Saves/ok.sav"), 1);
    save_file(game.path(), QStringLiteral("save"), 1);  // a file where a folder belongs
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, list_saves(game.path()));
}

QTEST_GUILESS_MAIN(TestSaveListing)
#include "tst_save_listing.moc"
