#pragma once

#include <QByteArrayView>
#include <QtEndian>
#include <QtGlobal>

// The ZIP records' signatures and fixed sizes, as the format gives them: read by the local
// archive's end (zip_entry_spans), by the server's archive read by ranges (remote_zip) and by
// the central directory's reader both use (zip_directory).
namespace zip_format {

inline constexpr quint32 kLocalHeader = 0x04034b50;
inline constexpr quint32 kCentralHeader = 0x02014b50;
inline constexpr quint32 kDirectoryEnd = 0x06054b50;
inline constexpr quint32 kZip64Locator = 0x07064b50;
inline constexpr quint32 kZip64End = 0x06064b50;
inline constexpr qint64 kEndRecordSize = 22;
inline constexpr qint64 kLongestComment = 65535;
inline constexpr qint64 kLocatorSize = 20;
inline constexpr qint64 kZip64EndRecordSize = 56;
inline constexpr qint64 kDirectoryEntrySize = 46;
inline constexpr qint64 kLocalHeaderSize = 30;
inline constexpr quint32 kSaturated32 = 0xFFFFFFFF;  // a 32-bit field that ZIP64 holds
inline constexpr quint16 kZip64ExtraId = 0x0001;
inline constexpr quint16 kEncryptedFlag = 0x0001;  // general purpose bit 0

// The little-endian field at `at` of a record held whole.
template <typename T>
T field(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<T>(bytes.data() + at);
}

}  // namespace zip_format
