// The platform's folder creation: parents made, a folder already there taken, a file in the
// way refused; past 248 characters too, the length where CreateDirectoryW stops on Windows
// unless given the long form.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "core/platform/create_folders.h"
#include "support/test_environment.h"

class TestCreateFolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Paths as Qt writes them, with '/' on Windows too.
    void creates_folders_data() {
        QTest::addColumn<QString>("folder");  // below the temporary folder
        QTest::addColumn<QString>("file");    // a file made there first, if not empty
        QTest::addColumn<bool>("made");
        QTest::newRow("parents missing") << "a/b/c"
                                         << "" << true;
        QTest::newRow("a trailing separator") << "a/b/"
                                              << "" << true;
        QTest::newRow("past 248 characters") << "long"
                                             << "" << true;
        QTest::newRow("a file in its place") << "a/b"
                                             << "a/b" << false;
        QTest::newRow("a file on its way") << "a/b/c"
                                           << "a" << false;
    }
    void creates_folders() {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(bool, made);
        QTemporaryDir dir;
        const QString path = folder == QLatin1String("long")
                                 ? TestEnvironment::long_folder(dir.path(), 275)
                                 : dir.filePath(folder);
        if (!file.isEmpty()) {
            TestEnvironment::write(dir.filePath(file), "in the way");
        }
        std::error_code error;
        platform::create_folders(std::filesystem::path(path.toStdU16String()), error);
        QCOMPARE(!error, made);
        QCOMPARE(QFileInfo(path).isDir(), made);
        if (!file.isEmpty()) {
            QVERIFY(QFileInfo(dir.filePath(file)).isFile());
        }
        // Made again: a folder already there is no failure.
        if (made) {
            platform::create_folders(std::filesystem::path(path.toStdU16String()), error);
            QVERIFY2(!error, error.message().c_str());
        }
    }
};

QTEST_GUILESS_MAIN(TestCreateFolders)
#include "tst_create_folders.moc"
