#pragma once

#include <zlib.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <functional>

// What a ZIP directory entry says of one entry's data.
struct ZipEntryFacts {
    QString name;
    quint16 method = 0;  // 0 stored, 8 deflated
    quint32 crc = 0;
    qint64 size = 0;  // once inflated
};

// Turns one entry's stored bytes, fed as they come, into its content, and holds what comes out
// to the size and CRC its directory entry gives. Throws ArchiveError "<context> : <why>".
class ZipEntryInflater {
public:
    using Sink = std::function<void(QByteArrayView content)>;

    explicit ZipEntryInflater(QString context);
    ~ZipEntryInflater();
    ZipEntryInflater(const ZipEntryInflater&) = delete;
    ZipEntryInflater& operator=(const ZipEntryInflater&) = delete;

    static bool reads(quint16 method) { return method == 0 || method == Z_DEFLATED; }

    void begin(const ZipEntryFacts& entry);
    void feed(QByteArrayView stored, const Sink& sink);
    // Once every stored byte was fed: the stream ended, the size and the CRC are right.
    void finish();

    [[noreturn]] void damaged(const QString& why) const;

private:
    void deliver(QByteArrayView content, const Sink& sink);
    void end_stream();

    const QString context_;
    ZipEntryFacts entry_;
    qint64 produced_ = 0;
    uLong crc_ = 0;
    z_stream stream_{};
    bool inflating_ = false;
    bool ended_ = false;
    QByteArray output_;
};
