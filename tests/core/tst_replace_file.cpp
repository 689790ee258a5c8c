// The platform replace: one step, over a file already there, read-only or not.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "core/platform/replace_file.h"

namespace {
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}
std::filesystem::path native(const QString& path) {
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
}
}  // namespace

class TestReplaceFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replaces_the_target_data() {
        QTest::addColumn<bool>("read_only");
        QTest::newRow("a plain target") << false;
        // A game file marked read-only (by a copy from a disc, a backup tool) must not fail
        // every update: Windows refuses to replace such a file until the mark is off.
        QTest::newRow("a read-only target") << true;
    }
    void replaces_the_target() {
        QFETCH(bool, read_only);
        QTemporaryDir dir;
        const QString part = dir.filePath("Game.exe.part");
        const QString target = dir.filePath("Game.exe");
        write(part, "new");
        write(target, "old");
        if (read_only) {
            QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadUser));
        }
        std::error_code error;
        platform::replace_file(native(part), native(target), error);
        QVERIFY2(!error, error.message().c_str());
        QCOMPARE(read(target), QByteArray("new"));
        QVERIFY(!QFile::exists(part));
    }

#ifdef _WIN32
    // Wine lets a read-only file be replaced, so the row above passes there either way: the
    // mark's removal is checked on its own.
    void clears_the_read_only_mark() {
        QTemporaryDir dir;
        const QString target = dir.filePath("data.pak");
        write(target, "x");
        const std::wstring wide = native(target).wstring();
        QVERIFY(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY) != 0);
        QVERIFY(platform::clear_read_only(native(target)));
        QCOMPARE(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD{0});
        QVERIFY(!platform::clear_read_only(native(target)));  // nothing left to clear
    }
#endif
};

QTEST_GUILESS_MAIN(TestReplaceFile)
#include "tst_replace_file.moc"
