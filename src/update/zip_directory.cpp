#include "update/zip_directory.h"

#include <algorithm>
#include <limits>

#include "update/zip_entry_name.h"
#include "update/zip_format.h"

namespace {

using namespace zip_format;

constexpr quint64 kLargestFigure = std::numeric_limits<qint64>::max();

[[noreturn]] void damaged(const char* why) { throw ZipDirectoryDamage(why); }

// The figures a directory entry saturates at 0xFFFFFFFF stand in its ZIP64 extra field, in
// this order, each only when saturated.
void read_zip64_extra(QByteArrayView extra, ZipEntryRecord& record) {
    bool read = false;
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const qsizetype end = at + 4 + field<quint16>(extra, at + 2);
        if (end > extra.size()) {
            damaged("champ supplémentaire tronqué");
        }
        if (field<quint16>(extra, at) == kZip64ExtraId && !read) {
            read = true;
            qsizetype next = at + 4;
            for (quint64* value : {&record.size, &record.compressed_size, &record.offset}) {
                if (*value == kSaturated32) {
                    if (next + 8 > end) {
                        damaged("champ ZIP64 tronqué");
                    }
                    *value = field<quint64>(extra, next);
                    next += 8;
                }
            }
        }
        at = end;
    }
}

}  // namespace

ZipEntries read_directory_entries(QByteArrayView directory, quint64 count) {
    ZipEntries found;
    found.records.reserve(static_cast<std::size_t>(
        std::min<quint64>(count, static_cast<quint64>(directory.size() / kDirectoryEntrySize))));
    qsizetype at = 0;
    for (quint64 i = 0; i < count; ++i) {
        if (at + kDirectoryEntrySize > directory.size() ||
            field<quint32>(directory, at) != kCentralHeader) {
            damaged("répertoire central");
        }
        ZipEntryRecord record;
        record.system = static_cast<quint8>(field<quint16>(directory, at + 4) >> 8);
        record.flags = field<quint16>(directory, at + 8);
        record.method = field<quint16>(directory, at + 10);
        record.crc = field<quint32>(directory, at + 16);
        record.compressed_size = field<quint32>(directory, at + 20);
        record.size = field<quint32>(directory, at + 24);
        const qsizetype name_length = field<quint16>(directory, at + 28);
        const qsizetype extra_length = field<quint16>(directory, at + 30);
        const qsizetype comment_length = field<quint16>(directory, at + 32);
        record.external_attributes = field<quint32>(directory, at + 38);
        record.offset = field<quint32>(directory, at + 42);
        const qsizetype extra_at = at + kDirectoryEntrySize + name_length;
        if (extra_at + extra_length + comment_length > directory.size()) {
            damaged("enregistrement tronqué");
        }
        const QByteArrayView extra = directory.sliced(extra_at, extra_length);
        read_zip64_extra(extra, record);
        if (record.size > kLargestFigure || record.compressed_size > kLargestFigure ||
            record.offset > kLargestFigure) {
            damaged("taille impossible");
        }
        const QByteArray name =
            zip_entry_name(directory.sliced(at + kDirectoryEntrySize, name_length), extra);
        record.name_at = static_cast<quint32>(found.names.size());
        record.name_size = static_cast<quint32>(name.size());
        found.names += name;
        found.records.push_back(record);
        at = extra_at + extra_length + comment_length;
    }
    return found;
}
