// The save export over real files, read back with libzip: one Deflate entry under the save's
// name with its content and time; a failure leaves neither a partial archive nor a changed
// earlier file.
#include <unistd.h>
#include <zip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "game/save_export.h"
#include "support/test_environment.h"

namespace {

// An even second: an entry's DOS time counts in steps of two seconds.
const QDateTime kSaveTime(QDate(2024, 7, 14), QTime(21, 30, 42));

QString make_save(const QString& path, const QByteArray& bytes) {
    return TestEnvironment::write(path, bytes, kSaveTime);
}

// Whether a folder's permissions fail to stop this process writing into it: root's, or a
// system whose folders carry no such permission.
bool writes_through_read_only_folders() {
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return true;
#endif
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList names_in(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct ReadEntry {
    zip_int64_t count = -1;
    QString name;
    QByteArray data;
    QDateTime modified;
    zip_uint16_t method = 0;
};

ReadEntry read_archive(const QString& path) {
    ReadEntry entry;
    int code = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (archive == nullptr) {
        return entry;
    }
    entry.count = zip_get_num_entries(archive, 0);
    zip_stat_t stat;
    if (entry.count > 0 && zip_stat_index(archive, 0, 0, &stat) == 0) {
        entry.name = QString::fromUtf8(stat.name);
        entry.modified = QDateTime::fromSecsSinceEpoch(stat.mtime);
        entry.method = stat.comp_method;
        entry.data.resize(static_cast<qsizetype>(stat.size));
        zip_file_t* file = zip_fopen_index(archive, 0, 0);
        if (file != nullptr) {
            const zip_int64_t read = zip_fread(file, entry.data.data(), stat.size);
            entry.data.truncate(static_cast<qsizetype>(std::max<zip_int64_t>(read, 0)));
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    return entry;
}

}  // namespace

class TestSaveExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void archive_read_back_data();
    void archive_read_back();
    void failure_leaves_earlier_file_data();
    void failure_leaves_earlier_file();
    void save_itself_refused();
};

void TestSaveExport::archive_read_back_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("new file") << false;
    QTest::newRow("over an existing file that is no archive") << true;
}

void TestSaveExport::archive_read_back() {
    QFETCH(bool, existing);
    QTemporaryDir dir;
    QByteArray bytes;
    for (int i = 0; i < 5000; ++i) {
        bytes += "slot " + QByteArray::number(i) + '\n';
    }
    const QString save =
        make_save(dir.filePath(QStringLiteral("game/www/save/file1 é.rpgsave")), bytes);
    const QString destination = dir.filePath(QStringLiteral("out/Backup_1.zip"));
    if (existing) {
        TestEnvironment::write(destination, "earlier");
    }
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    export_save(save, destination);

    const ReadEntry entry = read_archive(destination);
    QCOMPARE(entry.count, zip_int64_t{1});
    QCOMPARE(entry.name, QStringLiteral("file1 é.rpgsave"));
    QCOMPARE(entry.data, bytes);
    QCOMPARE(entry.modified, kSaveTime);
    QCOMPARE(entry.method, zip_uint16_t{ZIP_CM_DEFLATE});
    QCOMPARE(names_in(dir.filePath(QStringLiteral("out"))), QStringList{"Backup_1.zip"});
    QCOMPARE(read_file(save), bytes);  // only read
}

void TestSaveExport::failure_leaves_earlier_file_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("save removed since the listing") << QStringLiteral("removed");
    // The archive is already being written when the read fails.
    QTest::newRow("save replaced by a folder") << QStringLiteral("folder");
    QTest::newRow("destination folder missing") << QStringLiteral("no folder");
    QTest::newRow("destination folder read-only") << QStringLiteral("read-only");
}

void TestSaveExport::failure_leaves_earlier_file() {
    QFETCH(QString, failure);
    QTemporaryDir dir;
    const QString save = make_save(dir.filePath(QStringLiteral("game/save/a.rpgsave")), "data");
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString destination = out + QStringLiteral("/Backup.zip");
    TestEnvironment::write(destination, "earlier");
    if (failure == QStringLiteral("removed")) {
        QVERIFY(QFile::remove(save));
    } else if (failure == QStringLiteral("folder")) {
        QVERIFY(QFile::remove(save));
        QVERIFY(QDir().mkpath(save));
    } else if (failure == QStringLiteral("no folder")) {
        QVERIFY(QDir(out).removeRecursively());
    } else {
        if (writes_through_read_only_folders()) {
            QSKIP("this process writes into read-only folders");
        }
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner));
    }

    QVERIFY_THROWS_EXCEPTION(SaveExportError, export_save(save, destination));
    QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (failure == QStringLiteral("no folder")) {
        QVERIFY(!QFileInfo::exists(out));
    } else {
        QCOMPARE(names_in(out), QStringList{"Backup.zip"});
        QCOMPARE(read_file(destination), QByteArray("earlier"));
    }
}

void TestSaveExport::save_itself_refused() {
    QTemporaryDir dir;
    const QString save = make_save(dir.filePath(QStringLiteral("save/a.rpgsave")), "data");
    try {
        export_save(save, dir.filePath(QStringLiteral("save/./a.rpgsave")));
        QFAIL("the save file itself was accepted as the destination");
    } catch (const SaveExportError& error) {
        QVERIFY(QString::fromUtf8(error.what()).startsWith(QStringLiteral("a.rpgsave : ")));
    }
    QCOMPARE(read_file(save), QByteArray("data"));
}

QTEST_GUILESS_MAIN(TestSaveExport)
#include "tst_save_export.moc"
