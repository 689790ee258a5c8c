#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "texts/failure_reason.h"

struct HttpsRequest {
    QString url;
    // e.g. {"Range", "bytes=10-"}, {"If-Range", validator}
    QList<std::pair<QByteArray, QByteArray>> headers;
    int connect_timeout_s = 10;
    int idle_timeout_s = 10;  // true idle time-out: no byte for this long fails the request
    QString ca_bundle;        // empty: the default trust store
    // Asked while the transfer waits or runs (at least once a second, even when nothing
    // arrives); false stops it as a refused chunk does. Empty: never asked.
    std::function<bool()> keep_going;
    // The body as libcurl's own pieces (any size, never copied or regrouped) instead of whole
    // chunks, and one empty piece once the body stalls after some bytes, so that a caller who
    // holds bytes back can put them away.
    bool pieces = false;
};

// A request for a small document of the update server, past any cache ("?t=" and the whole Unix
// seconds), with `timeout_s` for connecting and for silence.
HttpsRequest fresh_document_request(const QString& url, int timeout_s, const QString& ca_bundle);

struct HttpsResponseHead {
    long status = 0;
    std::optional<qint64> content_length;  // absent when the header is absent
    QByteArray etag;                       // empty when absent
    QByteArray last_modified;              // empty when absent
    QByteArray content_range;              // empty when absent
    QByteArray retry_after;                // empty when absent
};

// A transport failure; the reason reads as the end of a status line ("Erreur : {}").
class HttpsError : public ReasonedFailure {
public:
    using ReasonedFailure::ReasonedFailure;

    // libcurl's own words for a transport failure ("curl 7 : Failed to connect ...") and the
    // address on a line of its own, for the tooltip and the log; empty for the others.
    QString transport_detail;
};

// Blocking GET on the calling thread, one curl easy handle per call, redirects followed (https
// only), certificate always verified, no content coding requested, CURLOPT_NOSIGNAL.
// `on_head` is called once with the FINAL response's status and headers, before any body byte is
// delivered; returning false stops there (no body is read; https_get returns normally). It may
// throw.
// `on_chunk` receives the body in chunks of exactly 65536 bytes (the last may be shorter; never
// empty), or as pieces (HttpsRequest::pieces); returning false stops reading early (https_get
// returns normally). It may throw; the exception propagates. The bytes received before a
// transport failure are delivered before the failure is thrown.
// Throws HttpsError on transport failures: connect/TLS failure, time-outs, body shorter than its
// Content-Length, a Content-Length that is not a whole number, a redirect to a non-https address.
HttpsResponseHead https_get(const HttpsRequest& request,
                            const std::function<bool(const HttpsResponseHead&)>& on_head,
                            const std::function<bool(QByteArrayView chunk)>& on_chunk);

// Requests made one after the other on one kept-alive connection (the ranges of one archive):
// one curl easy handle, whose connection and TLS session serve the next request. get() is
// https_get on that handle. Not shared between threads.
class HttpsSession {
public:
    HttpsSession();
    ~HttpsSession();
    HttpsSession(const HttpsSession&) = delete;
    HttpsSession& operator=(const HttpsSession&) = delete;

    HttpsResponseHead get(const HttpsRequest& request,
                          const std::function<bool(const HttpsResponseHead&)>& on_head,
                          const std::function<bool(QByteArrayView chunk)>& on_chunk);
    // Connections opened so far: 1 when every request went over the first.
    long connections() const { return connections_; }

private:
    std::unique_ptr<void, void (*)(void*)> handle_;
    long connections_ = 0;
};

// Small documents (version record, manifest): the whole body in memory.
struct HttpsBody {
    HttpsResponseHead head;
    QByteArray body;
};
HttpsBody https_get_all(const HttpsRequest& request);

// Initialises the HTTPS library, once whatever the number of calls; the first request does it
// itself, so that it stays off the path to the window's first paint. (libcurl 7.84 and later
// built with atomics, as Debian's, may be initialised while other threads run.)
void https_global_init();
