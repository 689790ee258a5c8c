// The game folder rule, the shortened path of the path label and the executable search.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/game_folder.h"

namespace {
const QString kNom = QStringLiteral("Kalimor Brumelis");
const QString kSep = QDir::separator();
}  // namespace

class TestGameFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folder_rule_data();
    void folder_rule();
    void path_label_shortening_data();
    void path_label_shortening();
    void executable_search_data();
    void executable_search();
};

void TestGameFolder::folder_rule_data() {
    QTest::addColumn<QString>("base_dir");
    QTest::addColumn<QString>("install_path");
    QTest::addColumn<QString>("expected");
    const QString launcher = QStringLiteral("/opt/launcher");
    const QString base = QDir::toNativeSeparators(launcher);
    const QString cwd = QStringLiteral("/home/joueur");
    QTest::newRow("empty: beside the launcher") << launcher << QString() << base + kSep + kNom;
    QTest::newRow("the working folder: beside the launcher")
        << launcher << cwd << base + kSep + kNom;
    QTest::newRow("the working folder in another form")
        << launcher << cwd + QStringLiteral("/") << cwd + QStringLiteral("/") + kNom;
    QTest::newRow("a parent folder")
        << launcher << QStringLiteral("D:\\Jeux") << QStringLiteral("D:\\Jeux") + kSep + kNom;
    QTest::newRow("already the game folder")
        << launcher << QStringLiteral("D:\\Jeux\\Kalimor Brumelis")
        << QStringLiteral("D:\\Jeux\\Kalimor Brumelis");
    QTest::newRow("other case is another folder")
        << launcher << QStringLiteral("D:\\Jeux\\kalimor brumelis")
        << QStringLiteral("D:\\Jeux\\kalimor brumelis") + kSep + kNom;
    QTest::newRow("forward slashes") << launcher << QStringLiteral("/srv/Kalimor Brumelis")
                                     << QStringLiteral("/srv/Kalimor Brumelis");
    QTest::newRow("ends with a separator")
        << launcher << QStringLiteral("D:\\Jeux\\") << QStringLiteral("D:\\Jeux\\Kalimor Brumelis");
    // A portable launcher at the root of a drive: one separator, not two.
    QTest::newRow("launcher at a root")
        << QDir::rootPath() << QString() << QDir::toNativeSeparators(QDir::rootPath()) + kNom;
}

void TestGameFolder::folder_rule() {
    QFETCH(QString, base_dir);
    QFETCH(QString, install_path);
    QFETCH(QString, expected);
    QCOMPARE(game_folder_rule(install_path, base_dir, kNom, QStringLiteral("/home/joueur")),
             expected);
}

void TestGameFolder::path_label_shortening_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QString tail30 = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("33 characters: whole")
        << QStringLiteral("xyz") + tail30 << QStringLiteral("xyz") + tail30;
    QTest::newRow("34 characters: three dots and the last 30")
        << QStringLiteral("wxyz") + tail30 << QStringLiteral("...") + tail30;
    QTest::newRow("long") << QStringLiteral("C:\\Program Files\\Jeux\\") + tail30
                          << QStringLiteral("...") + tail30;
    // Characters, not UTF-16 units: 33 characters of which one lies beyond the BMP.
    QTest::newRow("33 characters with one beyond the BMP")
        << QStringLiteral("🎮yz") + tail30 << QStringLiteral("🎮yz") + tail30;
    QTest::newRow("tail beyond the BMP") << QStringLiteral("0000") + tail30.left(29) + "🎮"
                                         << QStringLiteral("...") + tail30.left(29) + "🎮";
}

void TestGameFolder::path_label_shortening() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(shortened_path(path), expected);
}

void TestGameFolder::executable_search_data() {
    QTest::addColumn<QStringList>("entries");  // a trailing "/" makes a folder
    QTest::addColumn<QString>("expected");     // empty: none found
    QTest::newRow("no game folder") << QStringList{QStringLiteral("-")} << QString();
    QTest::newRow("empty folder") << QStringList{} << QString();
    QTest::newRow("Game.exe first")
        << QStringList{"Kalimor Brumelis.exe", "Game.exe", "Jeu.exe"} << QStringLiteral("Game.exe");
    QTest::newRow("then the game's name") << QStringList{"Autre.exe", "Kalimor Brumelis.exe"}
                                          << QStringLiteral("Kalimor Brumelis.exe");
    QTest::newRow("then any exe but an uninstaller")
        << QStringList{"unins000.exe", "Jeu.exe"} << QStringLiteral("Jeu.exe");
    QTest::newRow("extension in any case")
        << QStringList{"readme.txt", "JEU.EXE"} << QStringLiteral("JEU.EXE");
    QTest::newRow("uninstallers only")
        << QStringList{"Unins000.exe", "MyUninstaller.EXE"} << QString();
    QTest::newRow("folders are not executables")
        << QStringList{"Game.exe/", "Kalimor Brumelis.exe/", "Tools.exe/", "notes.txt"}
        << QString();
    QTest::newRow("sub-folders are not searched")
        << QStringList{"bin/", "bin/Game.exe"} << QString();
}

void TestGameFolder::executable_search() {
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QString folder = root.filePath(kNom);
    if (entries != QStringList{QStringLiteral("-")}) {
        QVERIFY(QDir().mkpath(folder));
    }
    for (const QString& entry : entries) {
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(folder).mkpath(entry));
        } else if (entry != QStringLiteral("-")) {
            QFile file(folder + QLatin1Char('/') + entry);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    const std::optional<QString> found = find_executable(folder, kNom);
    if (expected.isEmpty()) {
        QVERIFY2(!found, qPrintable(found.value_or(QString())));
    } else {
        QVERIFY(found);
        QCOMPARE(*found, QDir::toNativeSeparators(folder + QLatin1Char('/') + expected));
    }
}

QTEST_GUILESS_MAIN(TestGameFolder)
#include "tst_game_folder.moc"
