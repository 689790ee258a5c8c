#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "update/https_client.h"

// "bytes 10-20/300": the first and last byte sent and the file's size; all -1 when the header
// is not exactly of that form (a size told as "*" included).
struct ContentRange {
    qint64 first = -1;
    qint64 last = -1;
    qint64 size = -1;
};
ContentRange read_content_range(const QByteArray& header);

// What an If-Range may carry: a strong ETag, else the Last-Modified date. A weak ETag ("W/...")
// never matches there, so every resume would start again from zero.
QByteArray validator_of(const HttpsResponseHead& head);

// The part of the archive on disk when a request for it is sent.
struct KeptPart {
    qint64 size = 0;       // 0: the whole archive is asked (no "Range")
    QByteArray validator;  // sent in "If-Range" beside the "Range"
    bool judged = false;   // a digest judges the archive once downloaded
};

enum class ResumeAction {
    Write,         // the body is the whole archive: written from its start
    Append,        // the body is the rest after the kept part
    AlreadyWhole,  // nothing to fetch: the kept part is the archive
    AskWhole,      // the kept part goes and the archive is asked again whole
    Refuse,        // an error status, or a part of the archive where the whole was asked
};

// What to do with an answer to a request for the archive, on its head alone. A 206 continues
// the kept part only when its Content-Range starts at the kept size and runs to the end, with
// the length that leaves and the kept validator; any other answer to a ranged request but a 200
// (the whole archive) or an error is asked again whole. A 416 telling the kept size as the
// whole length means the kept part is the archive, taken as it is only where a digest will
// judge it: without one, a file that failed its extraction would be met again at every retry.
// The answer to a request for the whole archive is never AskWhole: no request loops.
ResumeAction decide_resume(const HttpsResponseHead& head, const KeptPart& kept);
