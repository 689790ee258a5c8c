// The version record as the update check reads it: parse, read, decide.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "core/json_file.h"
#include "update/version_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const VersionRecord record = read_version_record(parse_json_object(bytes));
        (void)launcher_update_needed(record, QStringLiteral("0.0.9"));
        (void)rollback_available(record, true, QStringLiteral("1.0.0"));
        (void)decide_game(true, QStringLiteral("1.0.0"), record.version);
        (void)patch_notes_text(record);
    } catch (const std::exception&) {
        // A record the check refuses: its failure path.
    }
    return 0;
}
