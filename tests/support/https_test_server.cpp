#include "support/https_test_server.h"

#include <QFile>
#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "support/test_certificates.h"

HttpsTestServer::HttpsTestServer(int port) {
    if (!dir_.isValid()) {
        throw std::runtime_error("no temporary folder for the test certificates");
    }
    write_test_certificates(dir_.path());
    const std::string folder = dir_.path().toStdString();
    server_ = std::make_unique<httplib::SSLServer>((folder + "/server.pem").c_str(),
                                                   (folder + "/server.key").c_str());
    if (!server_->is_valid()) {
        throw std::runtime_error("the test server rejected its certificate");
    }
    // As a CDN does, a connection serves many requests (httplib closes it after 5).
    server_->set_keep_alive_max_count(1000);
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    });
    if (port > 0) {
        port_ = server_->bind_to_port("127.0.0.1", port) ? port : 0;
    } else {
        port_ = server_->bind_to_any_port("127.0.0.1");
    }
    if (port_ <= 0) {
        throw std::runtime_error(port > 0 ? "the test server's port is taken"
                                          : "the test server found no free port");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttpsTestServer::~HttpsTestServer() {
    server_->stop();
    thread_.join();
}

QString HttpsTestServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1").arg(port_) + path;
}

QString HttpsTestServer::ca_file() const { return dir_.path() + QStringLiteral("/ca.pem"); }

void HttpsTestServer::on_get(const std::string& path, Handler handler) {
    const std::lock_guard lock(mutex_);
    handlers_[path] = std::make_shared<const Handler>(std::move(handler));
}

int HttpsTestServer::request_count(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
}

qint64 HttpsTestServer::body_bytes(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const auto found = body_bytes_.find(path);
    return found == body_bytes_.end() ? 0 : found->second;
}

void HttpsTestServer::dispatch(const httplib::Request& request, httplib::Response& response) {
    // httplib would cut every body down to the requested range after the handler, whatever its
    // status; the handlers answer ranges themselves, so the parsed ranges are dropped here.
    const_cast<httplib::Request&>(request).ranges.clear();
    std::shared_ptr<const Handler> handler;
    {
        const std::lock_guard lock(mutex_);
        ++counts_[request.path];
        const auto found = handlers_.find(request.path);
        if (found != handlers_.end()) {
            handler = found->second;
        }
    }
    if (handler) {
        (*handler)(request, response);
    } else {
        response.status = 404;
        response.set_content("not found", "text/plain");
    }
    const auto count = [this, path = request.path](size_t bytes) {
        const std::lock_guard lock(mutex_);
        body_bytes_[path] += static_cast<qint64>(bytes);
    };
    if (!response.content_provider_) {
        count(response.body.size());
        return;
    }
    // Counted as the provider hands its pieces to the connection.
    response.content_provider_ = [provider = response.content_provider_, count](
                                     size_t offset, size_t length, httplib::DataSink& sink) {
        const auto write = sink.write;
        sink.write = [&write, &count](const char* data, size_t size) {
            count(size);
            return write(data, size);
        };
        const bool going = provider(offset, length, sink);
        sink.write = write;
        return going;
    };
}

namespace test_answers {
namespace {

constexpr size_t kPiece = 64 * 1024;
const char* const kBinary = "application/octet-stream";

// Reads [offset, offset + length) of what is served.
using Reader = std::function<std::string(qint64 offset, qint64 length)>;
// A reader for one answer: what it opens is kept for the answer's pieces.
using Opener = std::function<Reader()>;

struct Span {
    qint64 first = 0;
    qint64 last = 0;  // inclusive
};

// "bytes=N-", "bytes=N-M" or "bytes=-S" against `size`; nullopt when unsatisfiable.
// A header that is not a single byte range reads as the whole body.
std::optional<Span> parse_range(const std::string& header, qint64 size) {
    const std::string prefix = "bytes=";
    const auto dash = header.find('-');
    if (header.rfind(prefix, 0) != 0 || dash == std::string::npos ||
        header.find(',') != std::string::npos) {
        return Span{0, size - 1};
    }
    const std::string first = header.substr(prefix.size(), dash - prefix.size());
    const std::string last = header.substr(dash + 1);
    if (first.empty()) {
        const qint64 suffix = std::stoll(last);
        return suffix <= 0
                   ? std::nullopt
                   : std::optional<Span>(Span{std::max<qint64>(0, size - suffix), size - 1});
    }
    const qint64 from = std::stoll(first);
    const qint64 to = last.empty() ? size - 1 : std::min<qint64>(std::stoll(last), size - 1);
    if (from >= size || to < from) {
        return std::nullopt;
    }
    return Span{from, to};
}

void send_span(httplib::Response& response, const Reader& read, Span span) {
    const qint64 start = span.first;
    response.set_content_provider(
        static_cast<size_t>(span.last - span.first + 1), kBinary,
        [read, start](size_t offset, size_t length, httplib::DataSink& sink) {
            const std::string piece = read(start + static_cast<qint64>(offset),
                                           static_cast<qint64>(std::min(length, kPiece)));
            return !piece.empty() && sink.write(piece.data(), piece.size());
        });
}

HttpsTestServer::Handler serve(qint64 size, Opener open, ServeOptions options) {
    return [size, open = std::move(open), options](const httplib::Request& request,
                                                   httplib::Response& response) {
        if (!options.etag.isEmpty()) {
            response.set_header("ETag", options.etag.toStdString());
        }
        if (!options.last_modified.isEmpty()) {
            response.set_header("Last-Modified", options.last_modified.toStdString());
        }
        const std::string range = request.get_header_value("Range");
        const std::string if_range = request.get_header_value("If-Range");
        const bool validator_matches =
            if_range.empty() ||
            (!options.etag.isEmpty() && if_range == options.etag.toStdString()) ||
            (!options.last_modified.isEmpty() && if_range == options.last_modified.toStdString());
        if (range.empty() || options.ranges == Ranges::Ignored || !validator_matches) {
            response.status = 200;
            send_span(response, open(), Span{0, size - 1});
            return;
        }
        const std::optional<Span> span = parse_range(range, size);
        if (!span) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            response.set_content("Range Not Satisfiable", "text/plain");
            return;
        }
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(span->first) + '-' +
                                                 std::to_string(span->last) + '/' +
                                                 std::to_string(size));
        send_span(response, open(), *span);
    };
}

}  // namespace

HttpsTestServer::Handler serve_bytes(QByteArray body, ServeOptions options) {
    const qint64 size = body.size();
    return serve(
        size,
        [body = std::move(body)]() -> Reader {
            return [body](qint64 offset, qint64 length) {
                return body.mid(offset, length).toStdString();
            };
        },
        std::move(options));
}

HttpsTestServer::Handler serve_file(QString path, ServeOptions options) {
    const qint64 size = QFile(path).size();
    return serve(
        size,
        [native = path.toStdString()]() -> Reader {
            // Opened once an answer, as a server keeps its file open while it sends it.
            auto file = std::make_shared<std::ifstream>(native, std::ios::binary);
            return [file](qint64 offset, qint64 length) {
                std::string piece(static_cast<size_t>(length), '\0');
                file->clear();
                file->seekg(offset);
                file->read(piece.data(), length);
                piece.resize(static_cast<size_t>(file->gcount()));
                return piece;
            };
        },
        std::move(options));
}

HttpsTestServer::Handler serve_chunked(QByteArray body) {
    return [body = std::move(body)](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_chunked_content_provider(
            kBinary, [body](size_t offset, httplib::DataSink& sink) {
                const auto at = static_cast<qsizetype>(offset);
                if (at >= body.size()) {
                    sink.done();
                    return true;
                }
                const QByteArray piece = body.mid(at, 10000);
                return sink.write(piece.constData(), static_cast<size_t>(piece.size()));
            });
    };
}

HttpsTestServer::Handler serve_cut_short(QByteArray body, qint64 announced_length) {
    return serve_stall(std::move(body), announced_length, std::chrono::milliseconds(0));
}

HttpsTestServer::Handler serve_stall(QByteArray first_part, qint64 announced_length,
                                     std::chrono::milliseconds stall) {
    return [first_part = std::move(first_part), announced_length, stall](
               const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_content_provider(
            static_cast<size_t>(announced_length), kBinary,
            [first_part, stall](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0 && !first_part.isEmpty()) {
                    return sink.write(first_part.constData(),
                                      static_cast<size_t>(first_part.size()));
                }
                std::this_thread::sleep_for(stall);
                return false;  // closes the connection short of the announced length
            });
    };
}

HttpsTestServer::Handler redirect_to(QString location, int status) {
    return [location = location.toStdString(), status](const httplib::Request&,
                                                       httplib::Response& response) {
        response.status = status;
        response.set_header("Location", location);
        response.set_content("moved", "text/plain");
    };
}

HttpsTestServer::Handler serve_status(int status, QByteArray body) {
    return
        [status, body = body.toStdString()](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, "text/plain");
        };
}

HttpsTestServer::Handler serve_content_length_text(QByteArray body, std::string content_length) {
    auto chunked = serve_chunked(std::move(body));
    return [chunked = std::move(chunked), content_length = std::move(content_length)](
               const httplib::Request& request, httplib::Response& response) {
        chunked(request, response);
        response.set_header("Content-Length", content_length);
    };
}

}  // namespace test_answers
