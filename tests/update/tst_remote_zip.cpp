// The ZIP archive read over range requests from the local HTTPS server: the entries asked for
// and nothing else, neighbours in one request, one connection, ZIP64 ends, and the answers and
// archives that it refuses.
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "served_archive.h"
#include "support/https_test_server.h"
#include "update/archive_extract.h"
#include "update/remote_zip.h"
#include "zip_fixture.h"

namespace {

QByteArray zip_bytes(const QList<ZipEntry>& entries) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    write_zip(path, entries);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint64 field(const QByteArray& bytes, qsizetype at, int width) {
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<uchar>(bytes[at + i]);
    return value;
}

void put(QByteArray& out, quint64 value, int width) {
    for (int i = 0; i < width; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The same archive ended as a ZIP64 writer ends it: the ZIP64 record and locator, and an end
// record whose count, size and offset only say "see ZIP64".
QByteArray as_zip64(const QByteArray& zip) {
    const qsizetype end_at = zip.size() - 22;  // libzip writes no comment
    const quint64 count = field(zip, end_at + 10, 2);
    const quint64 size = field(zip, end_at + 12, 4);
    const quint64 offset = field(zip, end_at + 16, 4);
    QByteArray out = zip.left(end_at);
    const qsizetype record_at = out.size();
    put(out, 0x06064b50, 4);
    put(out, 44, 8);
    put(out, 45, 2);
    put(out, 45, 2);
    put(out, 0, 4);
    put(out, 0, 4);
    put(out, count, 8);
    put(out, count, 8);
    put(out, size, 8);
    put(out, offset, 8);
    put(out, 0x07064b50, 4);
    put(out, 0, 4);
    put(out, static_cast<quint64>(record_at), 8);
    put(out, 1, 4);
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, 0xFFFF, 2);
    put(out, 0xFFFF, 2);
    put(out, 0xFFFFFFFF, 4);
    put(out, 0xFFFFFFFF, 4);
    put(out, 0, 2);
    return out;
}

// Entries in archive order: two small neighbours, a large incompressible one, one far after.
const QList<ZipEntry>& sample() {
    static const QList<ZipEntry> entries = {
        {"top/", ""},         {"top/a.txt", QByteArray(5000, 'a')},
        {"top/b.txt", "bee"}, {"top/big.bin", noise(300 * 1024, 7)},
        {"top/empty", ""},    {"top/z.bin", noise(10 * 1024, 8)},
    };
    return entries;
}

struct Fetched {
    std::map<std::string, QByteArray> files;
    QStringList order;
    qint64 received = 0;
};

class Reader {
public:
    explicit Reader(HttpsTestServer& server, const char* path = "/a.zip") {
        request.url = server.url(QString::fromUtf8(path));
        request.ca_bundle = server.ca_file();
    }

    size_t index_of(const RemoteZip& zip, const char* name) const {
        for (size_t i = 0; i < zip.entries().size(); ++i) {
            if (zip.entries()[i].name == name) return i;
        }
        throw std::runtime_error(std::string("no entry ") + name);
    }

    bool fetch(RemoteZip& zip, const QList<const char*>& names) {
        std::vector<size_t> wanted;
        for (const char* name : names) wanted.push_back(index_of(zip, name));
        std::string current;
        RemoteZipReceiver receiver;
        receiver.begin = [&](const RemoteZipEntry& entry) { current = entry.name; };
        receiver.data = [&](QByteArrayView data) { fetched.files[current].append(data); };
        receiver.end = [&](const RemoteZipEntry& entry) {
            fetched.order << QString::fromStdString(entry.name);
        };
        receiver.received = [&](qint64 bytes) { fetched.received += bytes; };
        return zip.fetch(wanted, receiver);
    }

    HttpsSession session;
    HttpsRequest request;
    Fetched fetched;
};

}  // namespace

class TestRemoteZip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fetches_entries_alone_data() {
        QTest::addColumn<bool>("zip64");
        QTest::addColumn<QStringList>("wanted");
        QTest::addColumn<int>("requests");  // the opening's one included
        QTest::newRow("two neighbours, one request")
            << false << QStringList{"top/b.txt", "top/a.txt"} << 2;
        QTest::newRow("far apart, two requests")
            << false << QStringList{"top/a.txt", "top/z.bin"} << 3;
        QTest::newRow("through the large one, one request")
            << false << QStringList{"top/b.txt", "top/big.bin", "top/z.bin", "top/empty"} << 2;
        QTest::newRow("ZIP64 end") << true << QStringList{"top/z.bin"} << 2;
    }
    void fetches_entries_alone() {
        QFETCH(bool, zip64);
        QFETCH(QStringList, wanted);
        QFETCH(int, requests);
        const QByteArray plain = zip_bytes(sample());
        const QByteArray archive = zip64 ? as_zip64(plain) : plain;
        HttpsTestServer server;
        ServedArchive served(archive);
        server.on_get("/a.zip", served.handler());
        Reader reader(server);
        RemoteZip zip(reader.session, reader.request);
        QCOMPARE(zip.entries().size(), size_t{6});
        QCOMPARE(zip.file_size(), archive.size());
        std::vector<QByteArray> names;
        QList<const char*> pointers;
        for (const QString& name : wanted) names.push_back(name.toUtf8());
        for (const QByteArray& name : names) pointers << name.constData();
        QVERIFY(reader.fetch(zip, pointers));

        QStringList in_order;
        for (const ZipEntry& entry : sample()) {
            if (wanted.contains(QString::fromUtf8(entry.name))) {
                in_order << QString::fromUtf8(entry.name);
                QCOMPARE(reader.fetched.files[entry.name.toStdString()], entry.data);
            }
        }
        QCOMPARE(reader.fetched.order, in_order);  // archive order, each once
        QCOMPARE(zip.requests(), requests);
        QCOMPARE(served.ranges().size(), requests);
        QCOMPARE(reader.session.connections(), 1L);
        // The bytes of the entries asked for, and what lies between them, no more.
        qint64 spans = 0;
        for (const QString& range : served.ranges().mid(1)) {
            const QStringList bounds = range.mid(6).split('-');
            spans += bounds[1].toLongLong() - bounds[0].toLongLong() + 1;
        }
        QCOMPARE(reader.fetched.received, spans);
        if (!wanted.contains("top/big.bin")) QVERIFY(spans < 64 * 1024 + 20 * 1024);
    }

    void refuses_what_cannot_be_read_in_parts() {
        HttpsTestServer server;
        test_answers::ServeOptions ignored;
        ignored.ranges = test_answers::Ranges::Ignored;
        server.on_get("/a.zip", test_answers::serve_bytes(zip_bytes(sample()), ignored));
        Reader reader(server);
        QVERIFY_THROWS_EXCEPTION(RemoteZipUnusable, RemoteZip(reader.session, reader.request));

        // Changed on the server after the opening: the If-Range no longer matches.
        test_answers::ServeOptions tagged;
        tagged.etag = "\"one\"";
        server.on_get("/b.zip", test_answers::serve_bytes(zip_bytes(sample()), tagged));
        Reader changing(server, "/b.zip");
        RemoteZip zip(changing.session, changing.request);
        tagged.etag = "\"two\"";
        server.on_get("/b.zip", test_answers::serve_bytes(zip_bytes(sample()), tagged));
        QVERIFY_THROWS_EXCEPTION(RemoteZipUnusable, changing.fetch(zip, {"top/b.txt"}));
    }

    void refuses_a_damaged_entry() {
        QByteArray archive = zip_bytes(sample());
        HttpsTestServer server;
        server.on_get("/a.zip", test_answers::serve_bytes(archive, {}));
        Reader reader(server);
        RemoteZip zip(reader.session, reader.request);
        const RemoteZipEntry& entry = zip.entries()[reader.index_of(zip, "top/z.bin")];
        // A byte near the end of z.bin's data: the CRC (or the inflation) finds it.
        archive[entry.end - 10] = static_cast<char>(archive[entry.end - 10] ^ 0x55);
        server.on_get("/a.zip", test_answers::serve_bytes(archive, {}));
        QVERIFY_THROWS_EXCEPTION(ArchiveError, reader.fetch(zip, {"top/z.bin"}));
        QVERIFY(reader.fetched.order.isEmpty());
        // The others still read.
        QVERIFY(reader.fetch(zip, {"top/a.txt"}));
        QCOMPARE(reader.fetched.order, QStringList{"top/a.txt"});
    }

    void refuses_what_is_no_zip() {
        HttpsTestServer server;
        server.on_get("/a.zip", test_answers::serve_bytes(noise(100000, 3), {}));
        Reader reader(server);
        QVERIFY_THROWS_EXCEPTION(ArchiveError, RemoteZip(reader.session, reader.request));
    }

    void stops_when_told() {
        HttpsTestServer server;
        server.on_get("/a.zip", test_answers::serve_bytes(zip_bytes(sample()), {}));
        Reader reader(server);
        bool go_on = true;
        reader.request.keep_going = [&go_on] { return go_on; };
        RemoteZip zip(reader.session, reader.request);
        std::vector<size_t> wanted{reader.index_of(zip, "top/big.bin"),
                                   reader.index_of(zip, "top/z.bin")};
        RemoteZipReceiver receiver;
        int ended = 0;
        receiver.begin = [](const RemoteZipEntry&) {};
        receiver.data = [&go_on](QByteArrayView) { go_on = false; };
        receiver.end = [&ended](const RemoteZipEntry&) { ++ended; };
        QVERIFY(!zip.fetch(wanted, receiver));
        QCOMPARE(ended, 0);
    }
};

QTEST_GUILESS_MAIN(TestRemoteZip)
#include "tst_remote_zip.moc"
