// The archive writer, read back by libzip and by the launcher's own extraction: files cut into
// pieces deflated apart make one stream with the right CRC, modes and names survive, the
// bytes do not depend on the thread count, and ZIP64 counts are written past 65535 entries.
#include <zip.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "publish/release_archive.h"
#include "support/test_environment.h"
#include "update/archive_extract.h"

namespace {

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Incompressible bytes, the same on every run.
QByteArray noise(qsizetype size, quint32 seed) {
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.generate() & 0xFF);
    }
    return bytes;
}

// A file of `bytes`, listed as an archive item.
ArchiveItem file_item(const QTemporaryDir& dir, const QByteArray& name, const QByteArray& bytes,
                      bool executable = false) {
    const QString path = TestEnvironment::write(dir.filePath(QString::fromUtf8(name)), bytes);
    return ArchiveItem{name, path, executable, bytes.size()};
}

struct ReadEntry {
    QByteArray name;
    QByteArray data;
    unsigned int unix_mode = 0;
    bool stored = false;
};

// Every entry as libzip reads it, the data read to its end (so the CRC is checked).
QList<ReadEntry> read_archive(const QString& path) {
    int code = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (archive == nullptr) {
        throw std::runtime_error("libzip refuses the archive: error " + std::to_string(code));
    }
    QList<ReadEntry> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_index(archive, index, 0, &stat);
        ReadEntry entry;
        entry.name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        entry.stored = stat.comp_method == ZIP_CM_STORE;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, index, 0, &system, &attributes);
        entry.unix_mode = attributes >> 16;
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        char block[65536];
        zip_int64_t count = 0;
        while ((count = zip_fread(file, block, sizeof block)) > 0) {
            entry.data.append(block, static_cast<qsizetype>(count));
        }
        zip_fclose(file);
        if (count < 0) {
            zip_close(archive);
            throw std::runtime_error("libzip cannot read " + entry.name.toStdString());
        }
        entries << entry;
    }
    zip_close(archive);
    return entries;
}

}  // namespace

class TestReleaseArchive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sizes around the piece size: none, one, a piece exactly, several; compressible text
    // that repeats across pieces (the dictionary carried over) and noise.
    void pieces_make_one_stream_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("piece_size");
        const QByteArray text =
            QByteArray("la brume se lève sur les marais de Kalimor\n").repeated(3000);
        QTest::newRow("empty") << QByteArray() << qint64{4096};
        QTest::newRow("one byte") << QByteArray("x") << qint64{4096};
        QTest::newRow("exactly one piece") << noise(4096, 1) << qint64{4096};
        QTest::newRow("text over many pieces") << text << qint64{4096};
        QTest::newRow("text, pieces below the dictionary") << text << qint64{1000};
        QTest::newRow("noise over many pieces") << noise(100'000, 2) << qint64{4096};
        QTest::newRow("one piece more than a multiple") << noise(3 * 4096 + 1, 3) << qint64{4096};
    }
    void pieces_make_one_stream() {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, piece_size);
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("out.zip"));
        write_archive(zip, {file_item(dir, "data.bin", bytes)}, ArchiveOptions{4, piece_size});
        const QList<ReadEntry> entries = read_archive(zip);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].data, bytes);
        QVERIFY(!entries[0].stored);
    }

    // Noise is stored and the rest deflated, block by block: a file of both, in any order and
    // across pieces, reads back whole through libzip and the launcher's extraction, with the
    // same bytes for any thread count; noise costs only the stored blocks' headers, and what
    // repeats still shrinks, even when it repeats stored noise.
    void noise_stored_text_deflated_data() {
        // n: 40,000 bytes of noise, N: 65,536 (a block), t: 40,000 of text, r: the 30,000
        // bytes before it again.
        QTest::addColumn<QByteArray>("parts");
        QTest::addColumn<qint64>("piece_size");
        QTest::newRow("text then noise") << QByteArray("ttnn") << qint64{65536};
        QTest::newRow("noise then text") << QByteArray("nntt") << qint64{65536};
        QTest::newRow("alternating, one piece") << QByteArray("ntntnnt") << qint64{1 << 20};
        QTest::newRow("noise alone, many pieces") << QByteArray(20, 'n') << qint64{100'000};
        QTest::newRow("stored noise repeated") << QByteArray("NNrt") << qint64{1 << 20};
        QTest::newRow("noise repeating itself") << QByteArray("Nrrrrt") << qint64{1 << 20};
    }
    void noise_stored_text_deflated() {
        QFETCH(QByteArray, parts);
        QFETCH(qint64, piece_size);
        const QByteArray text =
            QByteArray("la brume se lève sur les marais de Kalimor\n").repeated(1000).left(40'000);
        QByteArray bytes;
        qint64 noise_bytes = 0;
        qint64 changes = 0;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const char part = parts[i];
            const auto seed = static_cast<quint32>(10 + i);
            const QByteArray added = part == 'n'   ? noise(40'000, seed)
                                     : part == 'N' ? noise(65'536, seed)
                                     : part == 't' ? text
                                                   : bytes.right(30'000);
            bytes += added;
            const bool is_noise = part == 'n' || part == 'N';
            noise_bytes += is_noise ? added.size() : 0;
            changes += i > 0 && is_noise != (parts[i - 1] == 'n' || parts[i - 1] == 'N');
        }
        QTemporaryDir dir;
        const std::vector<ArchiveItem> items = {file_item(dir, "mixed.bin", bytes)};
        const QString one = dir.filePath(QStringLiteral("one.zip"));
        const QString many = dir.filePath(QStringLiteral("many.zip"));
        write_archive(one, items, ArchiveOptions{1, piece_size});
        write_archive(many, items, ArchiveOptions{8, piece_size});
        QCOMPARE(read(many), read(one));
        QCOMPARE(read_archive(one).value(0).data, bytes);
        QTemporaryDir extracted;
        ZipArchive(one).extract_all(extracted.path(), [](double) {});
        QCOMPARE(read(extracted.filePath(QStringLiteral("mixed.bin"))), bytes);

        // zlib alone would spend 5 bytes of stored headers per 16 KiB of noise.
        const qint64 pieces = (bytes.size() + piece_size - 1) / piece_size;
        const qint64 compressed = QFileInfo(one).size() - 2 * 9 - 30 - 46 - 22;
        const qint64 most = noise_bytes + noise_bytes / 65535 * 5 + pieces * 8 +
                            (bytes.size() - noise_bytes) / 4 + changes * 16;
        QVERIFY2(compressed <= most,
                 qPrintable(QStringLiteral("%1 > %2").arg(compressed).arg(most)));
    }

    // What the launcher's install needs of an entry: its name (UTF-8 included), its folder
    // kind and its execute bit; and the bytes do not depend on the threads.
    void entries_read_back() {
        QTemporaryDir dir;
        const QByteArray text = QByteArray("carte du monde\n").repeated(20'000);
        const std::vector<ArchiveItem> items = {
            {"jeu/", {}, false, 0},
            file_item(dir, "jeu/Game.exe", "#!/bin/sh\necho v1\n", true),
            file_item(dir, "jeu/données/carte.txt", text),
            {"jeu/vide/", {}, false, 0},
            file_item(dir, "jeu/bruit.pak", noise(300'000, 4)),
        };
        const QString one = dir.filePath(QStringLiteral("one.zip"));
        const QString many = dir.filePath(QStringLiteral("many.zip"));
        write_archive(one, items, ArchiveOptions{1, 65536});
        write_archive(many, items, ArchiveOptions{8, 65536});
        QCOMPARE(read(many), read(one));

        const QList<ReadEntry> entries = read_archive(one);
        QCOMPARE(entries.size(), 5);
        QCOMPARE(entries[0].name, QByteArray("jeu/"));
        QCOMPARE(entries[0].unix_mode, 040755U);
        QCOMPARE(entries[1].unix_mode, 0100755U);
        QCOMPARE(entries[1].data, QByteArray("#!/bin/sh\necho v1\n"));
        QCOMPARE(entries[2].name, QByteArray("jeu/données/carte.txt"));
        QCOMPARE(entries[2].unix_mode, 0100644U);
        QCOMPARE(entries[2].data, text);
        QCOMPARE(entries[3].name, QByteArray("jeu/vide/"));
        QCOMPARE(entries[4].data.size(), 300'000);

        QTemporaryDir extracted;
        ZipArchive(one).extract_all(extracted.path(), [](double) {});
        QVERIFY(QFileInfo(extracted.filePath(QStringLiteral("jeu/Game.exe"))).isExecutable());
        QVERIFY(
            !QFileInfo(extracted.filePath(QStringLiteral("jeu/données/carte.txt"))).isExecutable());
        QVERIFY(QFileInfo(extracted.filePath(QStringLiteral("jeu/vide"))).isDir());
        QCOMPARE(read(extracted.filePath(QStringLiteral("jeu/données/carte.txt"))), text);
    }

    // Past 65535 entries the end record cannot count them: the ZIP64 end record does.
    void many_entries_take_zip64_counts() {
        QTemporaryDir dir;
        std::vector<ArchiveItem> items;
        for (int i = 0; i < 70'000; ++i) {
            items.push_back({QByteArray::number(i) + '/', {}, false, 0});
        }
        items.push_back(file_item(dir, "last.txt", "the end"));
        const QString zip = dir.filePath(QStringLiteral("many.zip"));
        write_archive(zip, items);
        const ZipArchive archive(zip);
        QCOMPARE(archive.entry_count(), qint64{70'001});
        QCOMPARE(read_archive(zip).last().data, QByteArray("the end"));
    }

    // A source that no longer holds what was listed fails the archive, and nothing is left
    // at its place: the archive is only renamed into it once whole.
    void changed_source_leaves_nothing() {
        QTemporaryDir dir;
        ArchiveItem item = file_item(dir, "a.bin", noise(10'000, 5));
        item.size = 20'000;
        const QString zip = dir.filePath(QStringLiteral("out.zip"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 write_archive(zip, {item}, ArchiveOptions{2, 4096}));
        QVERIFY(!QFileInfo::exists(zip));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"a.bin"}));
    }
};

QTEST_GUILESS_MAIN(TestReleaseArchive)
#include "tst_release_archive.moc"
