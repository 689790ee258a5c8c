#include <zip.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <initializer_list>

#include "support/test_environment.h"
#include "update/archive_extract.h"
#include "update/windows_names.h"
#include "update/zip_entry_name.h"
#include "zip_fixture.h"

namespace {

quint32 crc32_of(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : data) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    }
    return ~crc;
}

// Little-endian fields of `width` bytes each.
void put(QByteArray& out, int width, std::initializer_list<quint64> values) {
    for (const quint64 value : values) {
        for (int i = 0; i < width; ++i) {
            out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    }
}

// One stored entry at offset 0 with every size and offset saturated and given in ZIP64 records,
// as a writer does past 4 GiB.
QByteArray zip64_archive(const QByteArray& name, const QByteArray& data) {
    const auto size = static_cast<quint64>(data.size());
    const auto name_size = static_cast<quint64>(name.size());
    QByteArray out("PK\x03\x04");
    put(out, 2, {45, 0, 0, 0, 0x21});
    put(out, 4, {crc32_of(data), 0xFFFFFFFF, 0xFFFFFFFF});
    put(out, 2, {name_size, 20});
    out += name;
    put(out, 2, {1, 16});
    put(out, 8, {size, size});
    out += data;

    const auto directory_at = static_cast<quint64>(out.size());
    out += "PK\x01\x02";
    put(out, 2, {0x031E, 45, 0, 0, 0, 0x21});
    put(out, 4, {crc32_of(data), 0xFFFFFFFF, 0xFFFFFFFF});
    put(out, 2, {name_size, 28, 0, 0, 0});
    put(out, 4, {0100644u << 16, 0xFFFFFFFF});
    out += name;
    put(out, 2, {1, 24});
    put(out, 8, {size, size, 0});

    const auto end64_at = static_cast<quint64>(out.size());
    out += "PK\x06\x06";
    put(out, 8, {44});
    put(out, 2, {0x031E, 45});
    put(out, 4, {0, 0});
    put(out, 8, {1, 1, end64_at - directory_at, directory_at});
    out += "PK\x06\x07";
    put(out, 4, {0});
    put(out, 8, {end64_at});
    put(out, 4, {1});
    out += "PK\x05\x06";
    put(out, 2, {0, 0, 0xFFFF, 0xFFFF});
    put(out, 4, {0xFFFFFFFF, 0xFFFFFFFF});
    put(out, 2, {0});
    return out;
}

// One stored entry holding "x", its name and general purpose bits as given, `extra` in its
// directory entry only.
QByteArray named_archive(const QByteArray& name, quint64 flags, const QByteArray& extra) {
    const auto name_size = static_cast<quint64>(name.size());
    const quint32 crc = crc32_of("x");
    QByteArray out("PK\x03\x04");
    put(out, 2, {20, flags, 0, 0, 0});
    put(out, 4, {crc, 1, 1});
    put(out, 2, {name_size, 0});
    out += name + "x";
    const auto directory_at = static_cast<quint64>(out.size());
    out += "PK\x01\x02";
    put(out, 2, {0x031E, 20, flags, 0, 0, 0});
    put(out, 4, {crc, 1, 1});
    put(out, 2, {name_size, static_cast<quint64>(extra.size()), 0, 0, 0});
    put(out, 4, {0100644u << 16, 0});
    out += name + extra;
    const auto directory_size = static_cast<quint64>(out.size()) - directory_at;
    out += "PK\x05\x06";
    put(out, 2, {0, 0, 1, 1});
    put(out, 4, {directory_size, directory_at});
    put(out, 2, {0});
    return out;
}

// An Info-ZIP Unicode path field: version, the CRC-32 of the name it stands for, the path.
QByteArray unicode_path(int version, quint32 crc, const QByteArray& path) {
    QByteArray field;
    put(field, 2, {0x7075, static_cast<quint64>(5 + path.size())});
    put(field, 1, {static_cast<quint64>(version)});
    put(field, 4, {crc});
    return field + path;
}

}  // namespace

// Extraction: archive order, the escape guard, links never created, execute bits, progress.
class TestArchiveExtract : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString archive() const { return dir_.filePath(QStringLiteral("a.zip")); }
    QString folder() const { return dir_.filePath(QStringLiteral("ex")); }

    QList<double> extract() {
        QDir().mkpath(folder());
        QList<double> fractions;
        ZipArchive(archive()).extract_all(folder(), [&](double f) { fractions << f; });
        return fractions;
    }

private Q_SLOTS:
    void init() {
        QDir(folder()).removeRecursively();
        QDir(dir_.filePath(QStringLiteral("outside"))).removeRecursively();
        QFile::remove(dir_.filePath(QStringLiteral("x")));
    }

    void hostile_names_are_skipped_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("parent") << QByteArray("../x");
        QTest::newRow("deep parent") << QByteArray("a/../../x");
        QTest::newRow("backslash parent") << QByteArray("..\\x");
        QTest::newRow("absolute") << QFile::encodeName(dir_.filePath(QStringLiteral("outside/x")));
        QTest::newRow("backslash absolute")
            << QFile::encodeName(dir_.filePath(QStringLiteral("outside/x"))).replace('/', '\\');
        QTest::newRow("drive backslash") << QByteArray("C:\\x");
        QTest::newRow("drive slash") << QByteArray("C:/x");
    }
    void hostile_names_are_skipped() {
        QFETCH(QByteArray, name);
        const TestEnvironment logged;
        write_zip(archive(), {{"ok.txt", "ok"}, {name, "evil"}, {"after.txt", "after"}});
        extract();
        QVERIFY(logged.log().contains(
            QStringLiteral("[WARNING] - Entrée de l'archive hors du dossier ignorée : ") +
            QString::fromUtf8(name)));
        QCOMPARE(tree_of(folder()), QStringList({"after.txt", "ok.txt"}));
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("x"))));
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("outside"))));
    }

    // Names Windows refuses are skipped on every system, the rest of the archive extracted;
    // names that only resemble them are kept.
    void windows_refused_names_are_skipped_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("device") << QByteArray("CON");
        QTest::newRow("device with extension") << QByteArray("data/aux.txt");
        QTest::newRow("device lower case in a folder") << QByteArray("nul/x.txt");
        QTest::newRow("numbered device") << QByteArray("COM1.log");
        QTest::newRow("device numbered 0") << QByteArray("com0.txt");
        QTest::newRow("console device") << QByteArray("data/CONOUT$");
        QTest::newRow("device then space") << QByteArray("lpt9 .txt");
        QTest::newRow("alternate stream") << QByteArray("data/game.exe:stream");
        QTest::newRow("forbidden character") << QByteArray("what?.txt");
        QTest::newRow("control character") << QByteArray("tab\t.txt");
        QTest::newRow("trailing dot") << QByteArray("readme.");
        QTest::newRow("trailing space in a folder") << QByteArray("data /x.txt");
    }
    void windows_refused_names_are_skipped() {
        QFETCH(QByteArray, name);
        const TestEnvironment logged;
        write_zip(archive(), {{"ok.txt", "ok"},
                              {name, "refused"},
                              {"CONSOLE.txt", "kept"},
                              {"com10.txt", "kept"},
                              {"after.txt", "after"}});
        extract();
        QVERIFY(logged.log().contains(
            QStringLiteral("[WARNING] - Nom refusé par Windows, entrée de l'archive ignorée : ") +
            QString::fromUtf8(name)));
        QCOMPARE(tree_of(folder()),
                 QStringList({"CONSOLE.txt", "after.txt", "com10.txt", "ok.txt"}));
    }

    // A link already inside the folder (the archive never makes one) is never written
    // through, whether it stands for a folder on the way or for the file itself, even a
    // hidden link to nothing yet, alone in a folder that looks empty.
    void existing_links_are_never_written_through_data() {
        QTest::addColumn<QByteArray>("link");   // inside the extraction folder
        QTest::addColumn<QByteArray>("to");     // in the folder outside, "" for that folder
        QTest::addColumn<QByteArray>("entry");  // the archive's entry that would go through it
        QTest::newRow("folder on the way")
            << QByteArray("sub") << QByteArray() << QByteArray("sub/x.txt");
        QTest::newRow("folder entry")
            << QByteArray("sub") << QByteArray() << QByteArray("sub/deeper/");
        QTest::newRow("the file") << QByteArray("x.txt") << QByteArray("x.txt")
                                  << QByteArray("x.txt");
        QTest::newRow("hidden, to nothing")
            << QByteArray(".new.txt") << QByteArray("new.txt") << QByteArray(".new.txt");
    }
    void existing_links_are_never_written_through() {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shell shortcut here, which the file system never follows");
#endif
        QFETCH(QByteArray, link);
        QFETCH(QByteArray, to);
        QFETCH(QByteArray, entry);
        const QString outside = dir_.filePath(QStringLiteral("outside"));
        QDir().mkpath(outside);
        TestEnvironment::write(outside + QStringLiteral("/x.txt"), "precious");
        QDir().mkpath(folder());
        QVERIFY(QFile::link(to.isEmpty() ? outside : outside + '/' + QString::fromUtf8(to),
                            folder() + '/' + QString::fromUtf8(link)));
        write_zip(archive(), {{entry, "evil"}});
        QVERIFY_THROWS_EXCEPTION(ArchiveError, extract());
        QCOMPARE(tree_of(outside), QStringList({"x.txt"}));
        QFile kept(outside + QStringLiteral("/x.txt"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("precious"));
    }

    // An entry whose stream inflates past the size it declares (libzip would write it all) is
    // stopped at that size: a small archive cannot fill the disk behind the space check.
    void entry_past_its_declared_size_is_stopped() {
        write_zip(archive(), {{"big.bin", QByteArray(200000, '\0')}});
        QFile zip(archive());
        QVERIFY(zip.open(QIODevice::ReadWrite));
        QByteArray bytes = zip.readAll();
        const auto declare_ten = [&bytes](qsizetype at) {
            bytes[at] = 10;
            bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
        };
        QVERIFY(bytes.startsWith("PK\x03\x04"));
        declare_ten(22);                                // local header: uncompressed size
        declare_ten(bytes.indexOf("PK\x01\x02") + 24);  // central directory: the same
        zip.seek(0);
        zip.write(bytes);
        zip.close();
        QCOMPARE(ZipArchive(archive()).declared_size(), qint64{10});
        QVERIFY_THROWS_EXCEPTION(ArchiveError, extract());
        QVERIFY(QFileInfo(folder() + QStringLiteral("/big.bin")).size() <= 10);
    }

    // The writing threads read stored bytes themselves: a damage must still be found, and the
    // file never holds more than the entry declares.
    void damaged_entries_are_refused_data() {
        QTest::addColumn<int>("method");
        QTest::newRow("deflated") << int{ZIP_CM_DEFLATE};
        QTest::newRow("stored") << int{ZIP_CM_STORE};
    }
    void damaged_entries_are_refused() {
        QFETCH(int, method);
        const QByteArray content = QByteArray(70000, 'k') + noise(70000, 7);
        write_zip(archive(), {{"ok.txt", "fine"}, {"data.bin", content, 0, method}});
        QFile zip(archive());
        QVERIFY(zip.open(QIODevice::ReadWrite));
        QByteArray bytes = zip.readAll();
        const qsizetype header = bytes.indexOf("PK\x03\x04", 4);
        QVERIFY(header > 0);
        const qsizetype at = header + 30 + 8 + 100;  // inside the data, past "data.bin"
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
        zip.seek(0);
        zip.write(bytes);
        zip.close();
        QVERIFY_THROWS_EXCEPTION(ArchiveError, extract());
        QVERIFY(QFileInfo(folder() + QStringLiteral("/data.bin")).size() <= content.size());
    }

    // An entry of another method than store and deflate still installs, through the archive's
    // own reader.
    void other_methods_are_read() {
        if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1)) {
            QSKIP("this libzip writes no bzip2 entry");
        }
        const QByteArray content = QByteArray(50000, 'b') + noise(50000, 3);
        write_zip(archive(), {{"a.txt", "plain"}, {"odd.bin", content, 0, ZIP_CM_BZIP2}});
        extract();
        QFile file(folder() + QStringLiteral("/odd.bin"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }

    // An encrypted entry (WinZip AES among them) asks for a password the install has not: the
    // archive is refused as its directory is read, before any folder or file is written.
    void encrypted_entries_fail_as_libzip_tells_data() {
        QTest::addColumn<int>("method");
        QTest::newRow("traditional PKWARE") << static_cast<int>(ZIP_EM_TRAD_PKWARE);
        QTest::newRow("WinZip AES-256") << static_cast<int>(ZIP_EM_AES_256);
    }
    void encrypted_entries_fail_as_libzip_tells() {
        QFETCH(int, method);
        if (!zip_encryption_method_supported(static_cast<zip_uint16_t>(method), 1)) {
            QSKIP("this libzip does not encrypt so");
        }
        int code = 0;
        zip_t* zip =
            zip_open(QFile::encodeName(archive()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        QVERIFY(zip);
        // A folder and a larger file before it, which the writing would take first.
        static const char kPlain[] = "plain content";
        const QByteArray large = noise(300'000, 4);
        QVERIFY(zip_dir_add(zip, "data", 0) >= 0);
        QVERIFY(zip_file_add(zip, "data/large.bin",
                             zip_source_buffer(zip, large.constData(),
                                               static_cast<zip_uint64_t>(large.size()), 0),
                             0) >= 0);
        QVERIFY(zip_file_add(zip, "plain.txt", zip_source_buffer(zip, kPlain, sizeof kPlain, 0),
                             0) >= 0);
        static const char kContent[] = "secret content, secret content, secret content";
        const zip_int64_t index = zip_file_add(
            zip, "secret.txt", zip_source_buffer(zip, kContent, sizeof kContent, 0), 0);
        QVERIFY(index >= 0);
        QCOMPARE(zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index),
                                         static_cast<zip_uint16_t>(method), "password"),
                 0);
        QCOMPARE(zip_close(zip), 0);
        try {
            extract();
            QFAIL("an encrypted entry was extracted");
        } catch (const ArchiveError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("No password provided"));
        }
        QCOMPARE(tree_of(folder()), QStringList());
    }

    // Entries laid over one stream (the directory's offsets patched to the first entry's)
    // would inflate it once each.
    void entries_sharing_a_stream_are_refused() {
        write_zip(archive(), {{"a.bin", QByteArray(4096, 'a')}, {"b.bin", QByteArray(4096, 'a')}});
        QFile zip(archive());
        QVERIFY(zip.open(QIODevice::ReadWrite));
        QByteArray bytes = zip.readAll();
        const qsizetype second = bytes.indexOf("PK\x01\x02", bytes.indexOf("PK\x01\x02") + 4);
        QVERIFY(second > 0);
        bytes.replace(second + 42, 4, QByteArray(4, '\0'));
        zip.seek(0);
        zip.write(bytes);
        zip.close();
        QVERIFY_THROWS_EXCEPTION(ArchiveError, ZipArchive{archive()});
    }

    // Archives past 4 GiB keep their sizes and offsets in ZIP64 records; the directory check
    // must read them as the archive's reader does.
    void zip64_records_are_read() {
        QFile zip(archive());
        QVERIFY(zip.open(QIODevice::WriteOnly | QIODevice::Truncate));
        zip.write(zip64_archive("big.bin", "content"));
        zip.close();
        extract();
        QFile file(folder() + QStringLiteral("/big.bin"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("content"));
    }

    // The names an install has always used are libzip's guesses: an archive made on another
    // system must land under the same names as before.
    void names_are_read_as_libzip_guesses_them_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("extra");
        const QByteArray old_name("old.txt");
        const QByteArray other_field = QByteArray("UT\x05\x00\x01\x00\x00\x00\x00", 9);
        QTest::newRow("ascii") << QByteArray("data/file.txt") << 0 << QByteArray();
        QTest::newRow("utf-8, no flag") << QByteArray(
                                               "donn\xC3\xA9"
                                               "es/\xE2\x82\xAC.txt")
                                        << 0 << QByteArray();
        QTest::newRow("utf-8, flagged") << QByteArray(
                                               "donn\xC3\xA9"
                                               "es/\xF0\x9F\x8E\xB2.txt")
                                        << 0x800 << QByteArray();
        QTest::newRow("code page 437")
            << QByteArray("caf\x82/\x80\xE1\xFF.txt") << 0 << QByteArray();
        QTest::newRow("utf-8 cut at the end") << QByteArray("ab\xC3") << 0 << QByteArray();
        QTest::newRow("utf-8 bad continuation")
            << QByteArray("a\xE2\x28\xA1.txt") << 0 << QByteArray();
        QTest::newRow("control character") << QByteArray("a\x01\x1F.txt") << 0 << QByteArray();
        QTest::newRow("tab and line end") << QByteArray("a\tb\r\n.txt") << 0 << QByteArray();
        QTest::newRow("delete") << QByteArray("a\x7F.txt") << 0 << QByteArray();
        QTest::newRow("delete among 437") << QByteArray("\x7F\x82.txt") << 0 << QByteArray();
        QTest::newRow("NUL") << QByteArray("a\0b.txt", 7) << 0 << QByteArray();
        QTest::newRow("unicode path")
            << old_name << 0 << unicode_path(1, crc32_of(old_name), "nouveau-\xC3\xA9.txt");
        QTest::newRow("unicode path after another field")
            << old_name << 0 << other_field + unicode_path(1, crc32_of(old_name), "n\xC3\xA9.txt");
        QTest::newRow("unicode path of another name")
            << old_name << 0 << unicode_path(1, crc32_of("other.txt"), "nouveau.txt");
        QTest::newRow("unicode path, version 2")
            << old_name << 0 << unicode_path(2, crc32_of(old_name), "nouveau.txt");
        QTest::newRow("unicode path not utf-8")
            << old_name << 0 << unicode_path(1, crc32_of(old_name), "\x82.txt");
        QTest::newRow("unicode path empty")
            << old_name << 0 << unicode_path(1, crc32_of(old_name), "");
        QTest::newRow("unicode path of a NUL name")
            << QByteArray("a\0.txt", 6) << 0 << unicode_path(1, crc32_of("a .txt"), "nul.txt");
    }
    void names_are_read_as_libzip_guesses_them() {
        QFETCH(QByteArray, name);
        QFETCH(int, flags);
        QFETCH(QByteArray, extra);
        QFile file(archive());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(named_archive(name, static_cast<quint64>(flags), extra));
        file.close();
        int code = 0;
        zip_t* zip = zip_open(QFile::encodeName(archive()).constData(), ZIP_RDONLY, &code);
        QVERIFY(zip);
        const QByteArray guessed(zip_get_name(zip, 0, ZIP_FL_ENC_GUESS));
        zip_discard(zip);
        QCOMPARE(zip_entry_name(name, extra), guessed);
        // And the file lands under it.
        const QString landed = QString::fromUtf8(guessed);
        extract();
        QCOMPARE(tree_of(folder()).filter(QStringLiteral(".txt")),
                 windows_refuses_path(landed) || !landed.endsWith(QStringLiteral(".txt"))
                     ? QStringList()
                     : QStringList({landed}));
    }

    void declared_size_adds_up_the_entries() {
        write_zip(archive(), {{"a/", ""}, {"a/five.txt", "12345"}, {"seven.txt", "1234567"}});
        QCOMPARE(ZipArchive(archive()).declared_size(), qint64{12});
    }

    // Known exploits chain a link entry with a file written through it.
    void link_entries_are_never_created() {
        const QByteArray outside = QFile::encodeName(dir_.filePath(QStringLiteral("outside")));
        QDir().mkpath(dir_.filePath(QStringLiteral("outside")));
        const TestEnvironment logged;
        write_zip(archive(), {{"link", outside, 0120777}, {"link/evil.txt", "evil"}});
        extract();
        QVERIFY(logged.log().contains(
            QStringLiteral("[WARNING] - Lien symbolique de l'archive ignoré : link")));
        QVERIFY(!QFileInfo(folder() + QStringLiteral("/link")).isSymLink());
        QCOMPARE(tree_of(folder()), QStringList({"link/", "link/evil.txt"}));
        QCOMPARE(tree_of(dir_.filePath(QStringLiteral("outside"))), QStringList());
    }

    void entries_land_in_archive_order_with_folders() {
        write_zip(
            archive(),
            {{"top/", ""}, {"top/sub/file.txt", "deep"}, {"top/a.txt", "first"}, {"empty/", ""}});
        extract();
        QCOMPARE(tree_of(folder()),
                 QStringList({"empty/", "top/", "top/a.txt", "top/sub/", "top/sub/file.txt"}));
        QFile file(folder() + QStringLiteral("/top/sub/file.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("deep"));
    }

    void execute_bits_come_back() {
        write_zip(
            archive(),
            {{"Game.exe", "#!/bin/sh\n", 0100755}, {"data.txt", "d", 0100644}, {"plain.txt", "p"}});
        extract();
        const auto exe = [&](const char* name) {
            return QFileInfo(folder() + QLatin1Char('/') + QLatin1String(name))
                .permission(QFileDevice::ExeOwner);
        };
        QVERIFY(exe("Game.exe"));
        QVERIFY(
            QFileInfo(folder() + QStringLiteral("/Game.exe")).permission(QFileDevice::ExeOther));
        QVERIFY(!exe("data.txt"));
        QVERIFY(!exe("plain.txt"));
    }

    // Files are written by several threads, the largest first; what is told is what is on the
    // disk: every entry up to the one told.
    void progress_every_fiftieth_entry_and_the_last() {
        QList<ZipEntry> entries;
        for (int i = 0; i < 120; ++i) {
            entries.append(
                {QByteArray("f") + QByteArray::number(i),
                 i % 10 == 9 ? noise(512 * 1024, static_cast<quint32>(i)) : QByteArray("x")});
        }
        write_zip(archive(), entries);
        QCOMPARE(ZipArchive(archive()).entry_count(), 120);
        QDir().mkpath(folder());
        QList<double> fractions;
        ZipArchive(archive()).extract_all(folder(), [&](double fraction) {
            fractions << fraction;
            const auto told = static_cast<qsizetype>(std::lround(fraction * 120));
            for (qsizetype i = 0; i < told; ++i) {
                QCOMPARE(QFileInfo(folder() + QStringLiteral("/f%1").arg(i)).size(),
                         entries[i].data.size());
            }
        });
        QCOMPARE(fractions, QList<double>({1.0 / 120, 51.0 / 120, 101.0 / 120, 1.0}));
    }

    // Entries that land on one file (Windows takes names differing in case for one) end as
    // the last of them, as one by one: a large first one written last would win otherwise.
    void entries_landing_on_one_file_end_as_the_last_data() {
        QTest::addColumn<QByteArray>("again");
        QTest::newRow("the same name") << QByteArray("data/same.bin");
        QTest::newRow("another case") << QByteArray("DATA/Same.BIN");
    }
    void entries_landing_on_one_file_end_as_the_last() {
        QFETCH(QByteArray, again);
        // libzip writes no name twice: the last entry's name is patched in afterwards.
        write_zip(archive(), {{"data/same.bin", noise(4 * 1024 * 1024, 1)},
                              {"data/other.bin", noise(1024 * 1024, 2)},
                              {"xxxx/xxxx.xxx", "last"}});
        QFile zip(archive());
        QVERIFY(zip.open(QIODevice::ReadWrite));
        const QByteArray bytes = zip.readAll().replace("xxxx/xxxx.xxx", again);
        zip.seek(0);
        zip.write(bytes);
        zip.close();
        extract();
        QFile file(folder() + QLatin1Char('/') + QString::fromUtf8(again));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("last"));
    }

    void not_a_zip_fails_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("this is no archive");
        QTest::newRow("empty file") << QByteArray();
    }
    void not_a_zip_fails() {
        QFETCH(QByteArray, content);
        QFile file(archive());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        QVERIFY_THROWS_EXCEPTION(ArchiveError, ZipArchive{archive()});
    }
};

QTEST_GUILESS_MAIN(TestArchiveExtract)
#include "tst_archive_extract.moc"
