#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A real HTTPS server on a free port of 127.0.0.1, with its own freshly generated CA.
//
// The server never answers ranges on its own: a handler sees the "Range" header and decides
// (the helpers below do it), so a test can serve 206, 416 or a 200 that ignores the range.
class HttpsTestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Generates a CA and a certificate for 127.0.0.1 signed by it, starts serving on `port` (0:
    // a free one) and waits until the server runs. Throws std::runtime_error when any step
    // fails (a fixed port already taken, say).
    explicit HttpsTestServer(int port = 0);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    // "https://127.0.0.1:<port>" + path
    QString url(const QString& path) const;
    // PEM file of the generated CA.
    QString ca_file() const;
    // Registers (or replaces) the handler of GET `path` (exact path, query ignored).
    // Thread-safe, also while serving. Unknown paths answer 404.
    void on_get(const std::string& path, Handler handler);
    // How many GETs `path` received so far.
    int request_count(const std::string& path) const;
    // How many bytes of answer bodies `path` sent so far, as they were written to the network.
    qint64 body_bytes(const std::string& path) const;

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);

    QTemporaryDir dir_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Handler>> handlers_;
    std::map<std::string, int> counts_;
    std::map<std::string, qint64> body_bytes_;
};

// Ready-made answers for HttpsTestServer::on_get.
namespace test_answers {

enum class Ranges {
    Honoured,  // "Range: bytes=N-" / "bytes=N-M" gives 206 with Content-Range; N past the end gives
               // 416
    Ignored,   // always 200 with the whole body
};

struct ServeOptions {
    Ranges ranges = Ranges::Honoured;
    QByteArray etag;           // sent as "ETag" when set
    QByteArray last_modified;  // sent as "Last-Modified" when set
    // With "If-Range", a range is honoured only when the value equals etag or last_modified;
    // otherwise the whole body comes back with 200, as a changed file would.
};

// The body from memory, with a Content-Length.
HttpsTestServer::Handler serve_bytes(QByteArray body, ServeOptions options = {});
// The file's content read as it is sent (for large files), with a Content-Length.
HttpsTestServer::Handler serve_file(QString path, ServeOptions options = {});
// The body with "Transfer-Encoding: chunked" and no Content-Length; ranges ignored.
HttpsTestServer::Handler serve_chunked(QByteArray body);
// Announces `announced_length` but sends only `body`, then closes the connection.
HttpsTestServer::Handler serve_cut_short(QByteArray body, qint64 announced_length);
// Sends `first_part` of an announced `announced_length`, then sends nothing for `stall`,
// then closes. The server's destructor waits for a running stall to end: keep it short.
HttpsTestServer::Handler serve_stall(QByteArray first_part, qint64 announced_length,
                                     std::chrono::milliseconds stall = std::chrono::seconds(4));
// Answers `status` with "Location: location" (any scheme, e.g. an http:// address).
HttpsTestServer::Handler redirect_to(QString location, int status = 302);
// Answers `status` with `body` as text (404, 500, ...).
HttpsTestServer::Handler serve_status(int status, QByteArray body = "error page");
// 200 with a "Content-Length" header of the given raw text (e.g. "12abc") and the body chunked.
HttpsTestServer::Handler serve_content_length_text(QByteArray body, std::string content_length);

}  // namespace test_answers
