#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "update/https_client.h"

// One entry of a ZIP archive on a server, as its central directory gives it (read as the
// install reads it: read_directory_entries).
struct RemoteZipEntry {
    std::string name;  // UTF-8, decoded as the install decodes it; a folder's ends with "/"
    quint16 flags = 0;
    quint16 method = 0;  // 0 stored, 8 deflated; others are not read here
    quint32 crc = 0;
    qint64 compressed_size = 0;
    qint64 size = 0;
    quint32 unix_mode = 0;  // type and permissions, when written on Unix; else 0
    qint64 offset = 0;      // of its local header
    qint64 end = 0;         // where its bytes end: the next entry's local header or the directory
};

// The archive cannot be read in parts: the server answered a Range with the whole file (200),
// the file changed on the server between two requests, or a wanted entry is stored in a way
// read only by the whole-archive install (encrypted, another method). The caller downloads the
// whole archive instead.
class RemoteZipUnusable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the entries fetched are told to, in archive order. Each call may throw; the fetch then
// stops with that failure.
struct RemoteZipReceiver {
    std::function<void(const RemoteZipEntry&)> begin;
    std::function<void(QByteArrayView inflated)> data;
    std::function<void(const RemoteZipEntry&)> end;  // its size and CRC found right
    std::function<void(qint64 bytes)> received;      // bytes of the answers as they arrive
};

// A ZIP archive read over HTTP range requests, all on one kept-alive connection (`session`):
// its end (end of central directory, ZIP64 locator and record) and its central directory when
// it is opened, then only the entries asked for. `request` gives the address, the trust and
// the time-outs, and its `keep_going`, which also stops a fetch between two chunks.
// Every answer must be a 206 for the range asked, of the file first seen (the later requests
// carry its validator in "If-Range"). Throws RemoteZipUnusable (above), ArchiveError for what
// is no ZIP archive or a damaged entry, HttpsError for the transport, HttpStatusFailure for
// statuses of 400 and more (is_transient judges both), ReasonedFailure for an answer that ends
// short of its range.
class RemoteZip {
public:
    // Entries apart by less than this are fetched in one request, the bytes between skipped.
    static constexpr qint64 kMergeGap = 64 * 1024;

    RemoteZip(HttpsSession& session, HttpsRequest request);

    const std::vector<RemoteZipEntry>& entries() const { return entries_; }
    qint64 file_size() const { return file_size_; }

    // Fetches the entries at these places of entries(), each inflated and checked against its
    // size and CRC, in archive order. False when `keep_going` stopped it (the entry under way
    // then had begin() and some data(), no end()).
    bool fetch(std::vector<size_t> wanted, const RemoteZipReceiver& receiver);

    // What it cost so far, the opening included.
    int requests() const { return requests_; }
    qint64 bytes_received() const { return bytes_received_; }

private:
    QByteArray range_bytes(qint64 first, qint64 last);
    bool stream_range(qint64 first, qint64 last,
                      const std::function<void(QByteArrayView chunk)>& on_chunk);
    void read_directory();

    HttpsSession& session_;
    HttpsRequest request_;
    QByteArray validator_;
    qint64 file_size_ = -1;
    std::vector<RemoteZipEntry> entries_;
    int requests_ = 0;
    qint64 bytes_received_ = 0;
};
