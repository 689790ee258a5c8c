#include "update/https_client.h"

#include <QDateTime>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "core/logging.h"
#include "update/curl_library.h"

namespace {

constexpr qsizetype kChunkSize = 65536;
// A version record or manifest is small (a manifest of 100,000 files takes about 14 MB); a
// larger answer is not one of them.
constexpr qsizetype kMaxDocumentSize = qsizetype{16} * 1024 * 1024;
constexpr long kMaxRedirections = 10;
// No byte for this long and the body stalls: a caller of pieces hears of it.
constexpr std::chrono::milliseconds kStall(250);

using Clock = std::chrono::steady_clock;

void check(CURLcode code) {
    if (code != CURLE_OK) {
        vlog::warning(QStringLiteral("Configuration HTTPS refusée : ") +
                      QString::fromUtf8(curl_library().easy_strerror(code)));
        throw HttpsError("err_network", "Erreur réseau");
    }
}

#ifdef _WIN32
constexpr long kNetworkUnreachable = 10051;  // WSAENETUNREACH
#else
constexpr long kNetworkUnreachable = ENETUNREACH;
#endif

// `os_error` is the system's error of the failed connect: an unreachable network is no server's
// refusal.
HttpsError transport_failure(CURLcode code, long os_error) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return {"err_unknown_host", "Serveur introuvable"};
        case CURLE_COULDNT_CONNECT:
            if (os_error == kNetworkUnreachable) {
                return {"err_no_network", "Réseau inaccessible"};
            }
            return {"err_unreachable", "Serveur injoignable"};
        case CURLE_OPERATION_TIMEDOUT: return {"err_timeout", "Délai de connexion dépassé"};
        // The bundle beside the launcher cannot be read, or holds no certificate.
        case CURLE_SSL_CACERT_BADFILE:
            return {"err_ca_bundle", "Fichier de certificats absent ou vide"};
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR: return {"err_certificate", "Certificat refusé"};
        case CURLE_SSL_CONNECT_ERROR: return {"err_tls", "Connexion sécurisée impossible"};
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING: return {"err_interrupted", "Connexion interrompue"};
        case CURLE_TOO_MANY_REDIRECTS: return {"err_redirects", "Trop de redirections"};
        case CURLE_UNSUPPORTED_PROTOCOL: return {"err_not_https", "Adresse non https refusée"};
        default: return {"err_network", "Erreur réseau"};
    }
}

bool is_whole_number(const QByteArray& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// One GET: the curl callbacks feed it; it judges the final head before any body byte goes out
// and regroups libcurl's small pieces into whole chunks.
class Transfer {
public:
    Transfer(CURL* handle, const HttpsRequest& request,
             const std::function<bool(const HttpsResponseHead&)>& on_head,
             const std::function<bool(QByteArrayView chunk)>& on_chunk)
        : request_(request), on_head_(on_head), on_chunk_(on_chunk), handle_(handle) {
        pending_.reserve(kChunkSize);
    }

    // The handle keeps its connections from one transfer to the next; its options do not.
    HttpsResponseHead run() {
        const CurlLibrary& curl = curl_library();
        curl.easy_reset(handle_);
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                            curl.slist_free_all);
        for (const auto& [name, value] : request_.headers) {
            const QByteArray line = name + ": " + value;
            curl_slist* extended = curl.slist_append(headers.get(), line.constData());
            if (extended == nullptr) {
                throw HttpsError("err_network", "Erreur réseau");
            }
            // The list lives on in `extended`: its same head, or the new list of the first line.
            [[maybe_unused]] curl_slist* const previous = headers.release();
            headers.reset(extended);
        }
        const QByteArray url = request_.url.toUtf8();
        // libcurl and OpenSSL take UTF-8 file names on Windows too (not the ANSI code page).
        const QByteArray ca_bundle = request_.ca_bundle.toUtf8();
        char error_text[CURL_ERROR_SIZE] = {};

        CURL* h = handle_;
        check(curl.easy_setopt(h, CURLOPT_URL, url.constData()));
        check(curl.easy_setopt(h, CURLOPT_HTTPGET, 1L));
        check(curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"));
        check(curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
        check(curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
        check(curl.easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirections));
        check(curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
        check(curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
        if (!ca_bundle.isEmpty()) {
            // The bundle is the whole trust: no system folder of certificates beside it.
            check(curl.easy_setopt(h, CURLOPT_CAINFO, ca_bundle.constData()));
            check(curl.easy_setopt(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr)));
        } else {
            // The system's trust store: on Windows its certificate store (OpenSSL's default
            // paths hold nothing there); elsewhere libcurl ignores the flag and uses its own.
            check(
                curl.easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA)));
        }
        check(curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT,
                               static_cast<long>(request_.connect_timeout_s)));
        check(curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
        check(curl.easy_setopt(h, CURLOPT_ERRORBUFFER, error_text));
        check(curl.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
        check(curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::header_callback));
        check(curl.easy_setopt(h, CURLOPT_HEADERDATA, this));
        check(curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::write_callback));
        check(curl.easy_setopt(h, CURLOPT_WRITEDATA, this));
        check(curl.easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
        check(curl.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::progress_callback));
        check(curl.easy_setopt(h, CURLOPT_XFERINFODATA, this));

        last_activity_ = Clock::now();
        const CURLcode code = curl.easy_perform(h);
        long opened = 0;
        curl.easy_getinfo(h, CURLINFO_NUM_CONNECTS, &opened);
        connections_ += opened;
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        if (stopped_) {
            return head_;
        }
        if (code != CURLE_OK) {
            // What arrived intact is handed over before the failure.
            flush_pending();
            throw failure_of(code, error_text);
        }
        if (!head_delivered_ && !deliver_head()) {
            return head_;
        }
        flush_pending();
        return head_;
    }

private:
    static size_t header_callback(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const size_t length = size * count;
        return transfer->guarded([&] {
            return transfer->on_header_line(QByteArray(data, static_cast<qsizetype>(length)));
        })
                   ? length
                   : 0;
    }

    static size_t write_callback(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const size_t length = size * count;
        return transfer->guarded([&] {
            return transfer->on_body(QByteArrayView(data, static_cast<qsizetype>(length)));
        })
                   ? length
                   : 0;
    }

    static int progress_callback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* transfer = static_cast<Transfer*>(self);
        if (!transfer->tell_stall()) {
            return 1;
        }
        if (transfer->idle_expired()) {
            return 1;
        }
        if (transfer->request_.keep_going && !transfer->guarded(transfer->request_.keep_going)) {
            transfer->stopped_ = !transfer->failure_;
            return 1;
        }
        return 0;
    }

    // Runs a step of a callback; a thrown failure is kept for run() and aborts the transfer.
    template <class Step>
    bool guarded(const Step& step) {
        try {
            return step();
        } catch (...) {
            failure_ = std::current_exception();
            return false;
        }
    }

    bool on_header_line(const QByteArray& raw) {
        last_activity_ = Clock::now();
        if (head_delivered_) {
            return true;  // trailers of a chunked body
        }
        const QByteArray line = raw.trimmed();
        if (line.startsWith("HTTP/")) {
            response_ = {};
            const QList<QByteArray> parts = line.split(' ');
            response_.status = parts.size() > 1 ? parts[1].toLong() : 0;
            return true;
        }
        if (line.isEmpty()) {
            const bool interim = response_.status >= 100 && response_.status < 200;
            const bool redirection =
                response_.status >= 300 && response_.status < 400 && !response_.location.isEmpty();
            // libcurl follows (or refuses) a redirection itself and drops its body.
            return interim || redirection || deliver_head();
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return true;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            response_.content_length = value;
            response_.has_content_length = true;
        } else if (name == "etag") {
            response_.etag = value;
        } else if (name == "last-modified") {
            response_.last_modified = value;
        } else if (name == "content-range") {
            response_.content_range = value;
        } else if (name == "retry-after") {
            response_.retry_after = value;
        } else if (name == "location") {
            response_.location = value;
        } else if (name == "transfer-encoding") {
            response_.chunked = true;
        }
        return true;
    }

    // Judges the final response's head and hands it to the caller; false stops the transfer.
    bool deliver_head() {
        head_delivered_ = true;
        head_ = {};
        head_.status = response_.status;
        if (response_.status == 0) {
            curl_library().easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &head_.status);
        }
        if (response_.has_content_length) {
            bool whole = is_whole_number(response_.content_length);
            const qint64 length = whole ? response_.content_length.toLongLong(&whole) : 0;
            if (!whole) {
                throw HttpsError("err_bad_length", "Content-Length invalide : \"{}\"",
                                 QString::fromLatin1(response_.content_length));
            }
            // With a transfer coding the length is not the body's (and libcurl ignores it).
            if (!response_.chunked) {
                head_.content_length = length;
            }
        }
        head_.etag = response_.etag;
        head_.last_modified = response_.last_modified;
        head_.content_range = response_.content_range;
        head_.retry_after = response_.retry_after;
        if (!on_head_(head_)) {
            stopped_ = true;
            return false;
        }
        return true;
    }

    bool on_body(QByteArrayView data) {
        last_activity_ = Clock::now();
        if (!head_delivered_ && !deliver_head()) {
            return false;
        }
        if (request_.pieces) {
            holding_ = true;
            return deliver(data);
        }
        while (!data.isEmpty()) {
            const qsizetype room = kChunkSize - pending_.size();
            const QByteArrayView piece = data.first(std::min(room, data.size()));
            pending_.append(piece);
            data = data.sliced(piece.size());
            if (pending_.size() == kChunkSize && !flush_pending()) {
                return false;
            }
        }
        return true;
    }

    // Hands the collected bytes to the caller; false when the caller stops.
    bool flush_pending() {
        if (pending_.isEmpty() || !head_delivered_) {
            return true;
        }
        const bool go_on = deliver(QByteArrayView(pending_));
        pending_.resize(0);  // keeps the buffer
        return go_on;
    }

    bool deliver(QByteArrayView bytes) {
        if (!on_chunk_(bytes)) {
            stopped_ = true;
            return false;
        }
        return true;
    }

    // Tells a caller of pieces, once, that the body stalls after some bytes; false when the
    // caller stops.
    bool tell_stall() {
        if (!holding_ || Clock::now() - last_activity_ < kStall) {
            return true;
        }
        holding_ = false;
        return guarded([this] { return deliver(QByteArrayView()); });
    }

    bool idle_expired() {
        const Clock::time_point now = Clock::now();
        if (!connected_) {
            // Until the TLS session stands, the connect time-out governs.
            curl_off_t connected_after = 0;
            curl_library().easy_getinfo(handle_, CURLINFO_APPCONNECT_TIME_T, &connected_after);
            connected_ = connected_after > 0;
            last_activity_ = now;
            return false;
        }
        if (now - last_activity_ >= std::chrono::seconds(request_.idle_timeout_s)) {
            idle_expired_ = true;
            return true;
        }
        return false;
    }

    // A short reason the player can read on the status line; libcurl's own text, in English
    // and long, goes to the log.
    HttpsError failure_of(CURLcode code, const char* error_text) const {
        const std::string detail =
            error_text[0] != '\0' ? error_text : curl_library().easy_strerror(code);
        vlog::warning(QStringLiteral("Requête HTTPS échouée (%1) : curl %2, %3")
                          .arg(request_.url)
                          .arg(static_cast<int>(code))
                          .arg(QString::fromStdString(detail)));
        long os_error = 0;
        curl_library().easy_getinfo(handle_, CURLINFO_OS_ERRNO, &os_error);
        HttpsError failure = idle_expired_
                                 ? HttpsError("err_idle", "Aucune donnée reçue depuis {} s",
                                              QString::number(request_.idle_timeout_s))
                                 : transport_failure(code, os_error);
        failure.transport_detail = QStringLiteral("curl %1 : %2\n%3")
                                       .arg(static_cast<int>(code))
                                       .arg(QString::fromStdString(detail), request_.url);
        return failure;
    }

    // The headers of the response being read (a redirection's, then the final one's).
    struct ResponseHeaders {
        long status = 0;
        QByteArray content_length;
        bool has_content_length = false;
        QByteArray etag;
        QByteArray last_modified;
        QByteArray content_range;
        QByteArray retry_after;
        QByteArray location;
        bool chunked = false;
    };

    const HttpsRequest& request_;
    const std::function<bool(const HttpsResponseHead&)>& on_head_;
    const std::function<bool(QByteArrayView chunk)>& on_chunk_;
    CURL* handle_;
    ResponseHeaders response_;
    HttpsResponseHead head_;
    bool head_delivered_ = false;
    bool stopped_ = false;  // the caller said stop: a normal end
    bool connected_ = false;
    bool idle_expired_ = false;
    bool holding_ = false;  // pieces went out since the body last stalled
    std::exception_ptr failure_;
    QByteArray pending_;
    Clock::time_point last_activity_;

public:
    long connections_ = 0;  // connections this transfer opened
};

}  // namespace

HttpsRequest fresh_document_request(const QString& url, int timeout_s, const QString& ca_bundle) {
    HttpsRequest request;
    request.url = url + QStringLiteral("?t=") + QString::number(QDateTime::currentSecsSinceEpoch());
    request.connect_timeout_s = timeout_s;
    request.idle_timeout_s = timeout_s;
    request.ca_bundle = ca_bundle;
    return request;
}

HttpsSession::HttpsSession() : handle_(nullptr, curl_library().easy_cleanup) {
    handle_.reset(curl_library().easy_init());
    if (!handle_) {
        throw HttpsError("err_network", "Erreur réseau");
    }
}

HttpsSession::~HttpsSession() = default;

HttpsResponseHead HttpsSession::get(const HttpsRequest& request,
                                    const std::function<bool(const HttpsResponseHead&)>& on_head,
                                    const std::function<bool(QByteArrayView chunk)>& on_chunk) {
    Transfer transfer(handle_.get(), request, on_head, on_chunk);
    // Counted also when the transfer fails.
    struct Count {
        Transfer& transfer;
        long& connections;
        ~Count() { connections += transfer.connections_; }
    } count{transfer, connections_};
    return transfer.run();
}

HttpsResponseHead https_get(const HttpsRequest& request,
                            const std::function<bool(const HttpsResponseHead&)>& on_head,
                            const std::function<bool(QByteArrayView chunk)>& on_chunk) {
    return HttpsSession().get(request, on_head, on_chunk);
}

HttpsBody https_get_all(const HttpsRequest& request) {
    HttpsBody result;
    result.head = https_get(
        request, [](const HttpsResponseHead&) { return true; },
        [&result, &request](QByteArrayView chunk) {
            if (result.body.size() + chunk.size() > kMaxDocumentSize) {
                throw HttpsError("err_too_large", "Document trop volumineux", QString(),
                                 request.url);
            }
            result.body.append(chunk);
            return true;
        });
    return result;
}

void https_global_init() { static_cast<void>(curl_library()); }
