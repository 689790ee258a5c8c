// The HTTPS client against a real HTTPS server on 127.0.0.1.
#include <QtTest>
#include <memory>

#include "support/https_test_server.h"
#include "update/https_client.h"

using namespace test_answers;

namespace {

QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

// What one https_get saw.
struct Received {
    QList<HttpsResponseHead> heads;
    QList<qsizetype> chunk_sizes;
    QByteArray body;
};

// A GET whose caller accepts 200 and 206 only, as the download loop does.
Received get(const HttpsRequest& request) {
    Received seen;
    https_get(
        request,
        [&seen](const HttpsResponseHead& head) {
            seen.heads.append(head);
            return head.status == 200 || head.status == 206;
        },
        [&seen](QByteArrayView chunk) {
            seen.chunk_sizes.append(chunk.size());
            seen.body.append(chunk);
            return true;
        });
    return seen;
}

enum class Answer { Honoured, Ignored, NotFound, ServerError };

}  // namespace

class TestHttpsClient : public QObject {
    Q_OBJECT

    std::unique_ptr<HttpsTestServer> server_;
    const QByteArray body_ = pattern(3 * 65536 + 1234);

    HttpsRequest request(const QString& path) const {
        HttpsRequest r;
        r.url = server_->url(path);
        r.ca_bundle = server_->ca_file();
        r.connect_timeout_s = 5;
        r.idle_timeout_s = 5;
        return r;
    }

private Q_SLOTS:
    void initTestCase() {
        https_global_init();
        server_ = std::make_unique<HttpsTestServer>();
        server_->on_get("/honoured", serve_bytes(body_, {Ranges::Honoured, "\"v1\"", {}}));
        server_->on_get("/ignored", serve_bytes(body_, {Ranges::Ignored, {}, {}}));
        server_->on_get("/chunked", serve_chunked(body_));
        server_->on_get("/missing", serve_status(404, "no such page"));
        server_->on_get("/broken", serve_status(500, "server error page"));
    }

    void head_is_judged_before_the_body_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<long>("status");
        QTest::addColumn<qint64>("content_length");
        QTest::addColumn<QByteArray>("body");

        const qint64 size = body_.size();
        QTest::newRow("no range") << "/honoured" << QByteArray() << 200L << size << body_;
        QTest::newRow("range honoured") << "/honoured" << QByteArray("bytes=70000-") << 206L
                                        << size - 70000 << body_.mid(70000);
        QTest::newRow("range ignored")
            << "/ignored" << QByteArray("bytes=70000-") << 200L << size << body_;
        // The 416 answer has a body of its own: it must never reach the chunks.
        QTest::newRow("range past the end")
            << "/honoured" << QByteArray("bytes=" + QByteArray::number(size) + "-") << 416L
            << qint64(21) << QByteArray();
        QTest::newRow("404 is reported, not thrown")
            << "/missing" << QByteArray() << 404L << qint64(12) << QByteArray();
        QTest::newRow("500 is reported, not thrown")
            << "/broken" << QByteArray() << 500L << qint64(17) << QByteArray();
    }
    void head_is_judged_before_the_body() {
        QFETCH(QString, path);
        QFETCH(QByteArray, range);
        QFETCH(long, status);
        QFETCH(qint64, content_length);
        QFETCH(QByteArray, body);

        HttpsRequest r = request(path);
        if (!range.isEmpty()) {
            r.headers.append({"Range", range});
        }
        const Received seen = get(r);
        QCOMPARE(seen.heads.size(), 1);
        QCOMPARE(seen.heads[0].status, status);
        QCOMPARE(seen.heads[0].content_length, std::optional<qint64>(content_length));
        QCOMPARE(seen.body.size(), body.size());
        QVERIFY(seen.body == body);
    }

    void body_comes_in_whole_chunks_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("announced");
        QTest::newRow("with Content-Length") << "/honoured" << true;
        QTest::newRow("chunked, no Content-Length") << "/chunked" << false;
    }
    void body_comes_in_whole_chunks() {
        QFETCH(QString, path);
        QFETCH(bool, announced);

        const Received seen = get(request(path));
        QCOMPARE(seen.heads.size(), 1);
        QCOMPARE(seen.heads[0].status, 200L);
        QCOMPARE(seen.heads[0].content_length.has_value(), announced);
        QCOMPARE(seen.chunk_sizes, (QList<qsizetype>{65536, 65536, 65536, 1234}));
        QVERIFY(seen.body == body_);
    }

    // Asked for pieces, the body comes as libcurl hands it over, never regrouped, with no
    // empty piece while it flows; a stall after some bytes brings one empty piece, before the
    // idle time-out's failure.
    void pieces_come_as_they_arrive() {
        HttpsRequest r = request("/honoured");
        r.pieces = true;
        const Received seen = get(r);
        QVERIFY(seen.body == body_);
        QVERIFY2(seen.chunk_sizes.size() > 4, qPrintable(QString::number(seen.chunk_sizes.size())));
        QVERIFY(!seen.chunk_sizes.contains(0));

        const QByteArray start = body_.left(100000);
        server_->on_get("/stall-pieces", serve_stall(start, body_.size(), std::chrono::seconds(3)));
        r = request("/stall-pieces");
        r.pieces = true;
        r.idle_timeout_s = 2;
        QList<qsizetype> sizes;
        QByteArray body;
        QVERIFY_THROWS_EXCEPTION(HttpsError, https_get(
                                                 r, [](const HttpsResponseHead&) { return true; },
                                                 [&](QByteArrayView piece) {
                                                     sizes.append(piece.size());
                                                     body.append(piece);
                                                     return true;
                                                 }));
        QVERIFY(body == start);
        QCOMPARE(sizes.count(0), 1);
        QCOMPARE(sizes.last(), 0);
    }

    void sends_the_callers_headers_and_asks_no_content_coding() {
        httplib::Headers received;
        std::mutex lock;
        server_->on_get("/echo", [&](const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard guard(lock);
            received = req.headers;
            res.set_content("ok", "text/plain");
        });
        HttpsRequest r = request("/echo");
        r.headers = {{"Range", "bytes=5-"}, {"If-Range", "\"v1\""}};
        get(r);
        const std::lock_guard guard(lock);
        QCOMPARE(received.count("Accept-Encoding"), size_t(0));
        QCOMPARE(QByteArray::fromStdString(received.find("Range")->second), QByteArray("bytes=5-"));
        QCOMPARE(QByteArray::fromStdString(received.find("If-Range")->second),
                 QByteArray("\"v1\""));
    }

    void https_redirection_is_followed() {
        server_->on_get("/moved", redirect_to(server_->url("/honoured"), 301));
        const Received seen = get(request("/moved"));
        QCOMPARE(seen.heads.size(), 1);  // never the redirection's head
        QCOMPARE(seen.heads[0].status, 200L);
        QCOMPARE(seen.heads[0].etag, QByteArray("\"v1\""));
        QVERIFY(seen.body == body_);
    }

    void caller_can_stop_reading() {
        int chunks = 0;
        const HttpsResponseHead head = https_get(
            request("/honoured"), [](const HttpsResponseHead&) { return true; },
            [&chunks](QByteArrayView) { return ++chunks < 2; });
        QCOMPARE(head.status, 200L);
        QCOMPARE(chunks, 2);

        QVERIFY_THROWS_EXCEPTION(
            std::logic_error,
            https_get(
                request("/honoured"), [](const HttpsResponseHead&) { return true; },
                [](QByteArrayView) -> bool { throw std::logic_error("disk full"); }));
    }

    void transport_failures_throw_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("foreign_ca");
        QTest::addColumn<QByteArray>("delivered");
        QTest::addColumn<QString>("message_part");
        QTest::addColumn<bool>("head_seen");

        const QByteArray start = body_.left(100000);
        server_->on_get("/cut", serve_cut_short(start, body_.size()));
        server_->on_get("/stall", serve_stall(start, body_.size(), std::chrono::seconds(4)));
        server_->on_get("/to-http", redirect_to(server_->url("/honoured")
                                                    .replace(QStringLiteral("https:"),
                                                             QStringLiteral("http:"))));
        server_->on_get("/bad-length", serve_content_length_text("hello", "12abc"));
        server_->on_get("/silent", [](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            serve_bytes("late")(req, res);
        });

        // Bytes that arrived intact before the failure are still delivered.
        // The reasons are short and French: the status line shows them.
        QTest::newRow("body cut short")
            << "/cut" << false << start << "Connexion interrompue" << true;
        QTest::newRow("stall hits the idle time-out")
            << "/stall" << false << start << "Aucune donnée reçue depuis 1 s" << true;
        QTest::newRow("silence before the head hits the idle time-out")
            << "/silent" << false << QByteArray() << "Aucune donnée reçue depuis 1 s" << false;
        QTest::newRow("redirection to http refused")
            << "/to-http" << false << QByteArray() << "Adresse non https refusée" << false;
        QTest::newRow("Content-Length not a whole number")
            << "/bad-length" << false << QByteArray() << "Content-Length invalide" << false;
        QTest::newRow("untrusted certificate authority")
            << "/honoured" << true << QByteArray() << "Certificat refusé" << false;
    }
    void transport_failures_throw() {
        QFETCH(QString, path);
        QFETCH(bool, foreign_ca);
        QFETCH(QByteArray, delivered);
        QFETCH(QString, message_part);
        QFETCH(bool, head_seen);

        HttpsRequest r = request(path);
        r.idle_timeout_s = 1;
        std::unique_ptr<HttpsTestServer> other;
        if (foreign_ca) {
            other = std::make_unique<HttpsTestServer>();
            r.ca_bundle = other->ca_file();
        }
        QByteArray body;
        int heads = 0;
        try {
            https_get(
                r,
                [&heads](const HttpsResponseHead&) {
                    ++heads;
                    return true;
                },
                [&body](QByteArrayView chunk) {
                    body.append(chunk);
                    return true;
                });
            QFAIL("no failure");
        } catch (const HttpsError& error) {
            const QString message = QString::fromUtf8(error.what());
            QVERIFY2(message.startsWith(message_part), error.what());
        }
        QVERIFY(body == delivered);
        QCOMPARE(heads, head_seen ? 1 : 0);
    }

#ifdef Q_OS_WIN
    // Without a bundle the system's store is trusted. Wine's store is the host's list of
    // trusted roots, read when a process first opens it: scripts/test-windows.sh gives the
    // tests a private copy of that list (VANTREL_WINE_ROOTS), and the server's CA joins it.
    void without_a_bundle_the_windows_store_is_trusted() {
        const QString roots = qEnvironmentVariable("VANTREL_WINE_ROOTS");
        if (roots.isEmpty()) {
            QSKIP("needs Wine with a private list of trusted roots (scripts/test-windows.sh)");
        }
        QFile ca(server_->ca_file());
        QFile list(roots);
        QVERIFY(ca.open(QIODevice::ReadOnly) && list.open(QIODevice::Append));
        QVERIFY(list.write("\n" + ca.readAll()) > 0);
        list.close();
        HttpsRequest r = request(QStringLiteral("/honoured"));
        r.ca_bundle.clear();
        try {
            QCOMPARE(get(r).body, body_);
        } catch (const HttpsError& error) {
            QFAIL(error.what());
        }
    }
#endif

    // The portable folder's bundle missing or holding nothing: the reason names it, where the
    // server's certificate would otherwise just be "refused".
    void broken_bundle_is_named_data() {
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << false;
        QTest::newRow("empty") << true;
    }
    void broken_bundle_is_named() {
        QFETCH(bool, exists);
        QTemporaryDir dir;
        const QString bundle = dir.filePath(QStringLiteral("cacert.pem"));
        if (exists) {
            QFile empty(bundle);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        HttpsRequest r = request(QStringLiteral("/honoured"));
        r.ca_bundle = bundle;
        try {
            https_get_all(r);
            QFAIL("no failure");
        } catch (const HttpsError& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("Fichier de certificats absent ou vide"));
        }
    }

    void connection_refused_throws() {
        HttpsRequest r;
        r.url = QStringLiteral("https://127.0.0.1:9/maj/version.json");
        r.connect_timeout_s = 5;
        try {
            https_get_all(r);
            QFAIL("no failure");
        } catch (const HttpsError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Serveur injoignable"));
        }
    }

    void small_documents_come_whole() {
        const HttpsBody answer = https_get_all(request("/chunked"));
        QCOMPARE(answer.head.status, 200L);
        QVERIFY(answer.body == body_);
    }
};

QTEST_GUILESS_MAIN(TestHttpsClient)
#include "tst_https_client.moc"
