// The heads of answers to a request for the archive, with the part kept on disk, and the
// Retry-After of a failed try. Checked against this harness's own reading of the headers: a
// body is appended only where it starts at the kept size and runs to the end with the kept
// validator, the kept part is taken whole only after a 416 telling its size, nothing is written
// for a 4xx or 5xx, a request for the whole archive is never asked again (no loop), and a
// Retry-After never asks for more than two minutes.
//
// Byte 0: flags (bit 0 a digest judges the archive, bit 1 a Content-Length, bit 2 the
// Content-Range built from the numbers below rather than read from the text, bit 3 a kept
// part, bit 4 the 416 form); bytes 1-2 the status; 3-6 the kept size; 7-8 the archive's size
// past it; 9-11 small moves of the first byte, the last byte and the length. The rest: lines of
// Content-Range (when not built), ETag, Last-Modified, the kept validator, Retry-After.
#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/download_retry.h"
#include "update/resume_decision.h"

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t number(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value = (value << 8) | (at_ < size_ ? data_[at_] : 0);
            ++at_;
        }
        return value;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out(1);
        for (std::size_t i = at_; i < size_; ++i) {
            if (data_[i] == '\n') {
                out.emplace_back();
            } else {
                out.back() += static_cast<char>(data_[i]);
            }
        }
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A decimal number of digits alone that a qint64 holds.
std::optional<std::int64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

struct Range {
    std::optional<std::int64_t> first, last, size;  // "bytes F-L/S", all set or none
    std::optional<std::int64_t> unsatisfied;        // "bytes */S"
};

Range reading(std::string_view header) {
    Range range;
    constexpr std::string_view unit = "bytes ";
    if (header.substr(0, unit.size()) != unit) return range;
    header.remove_prefix(unit.size());
    if (header.substr(0, 2) == "*/") {
        range.unsatisfied = decimal(header.substr(2));
        return range;
    }
    const std::size_t dash = header.find('-');
    const std::size_t slash = header.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
        return range;
    }
    const auto first = decimal(header.substr(0, dash));
    const auto last = decimal(header.substr(dash + 1, slash - dash - 1));
    const auto size = decimal(header.substr(slash + 1));
    if (first && last && size && *first <= *last && *last < *size) {
        range.first = first;
        range.last = last;
        range.size = size;
    }
    return range;
}

// The whole archive from `start`, by this harness's reading.
bool to_the_end(const HttpsResponseHead& head, std::int64_t start) {
    const Range range = reading(head.content_range.toStdString());
    return range.first && *range.first == start && *range.last == *range.size - 1 &&
           (!head.content_length || *head.content_length == *range.size - start);
}

QByteArray validator(const HttpsResponseHead& head) {
    const bool weak = head.etag.size() >= 2 && head.etag[0] == 'W' && head.etag[1] == '/';
    return !head.etag.isEmpty() && !weak ? head.etag : head.last_modified;
}

ResumeAction expected(const HttpsResponseHead& head, const KeptPart& kept) {
    const bool error = head.status >= 400 && head.status < 600;
    if (kept.size == 0) {
        if (error) return ResumeAction::Refuse;
        return head.status == 206 && !to_the_end(head, 0) ? ResumeAction::Refuse
                                                          : ResumeAction::Write;
    }
    if (head.status == 416) {
        const Range range = reading(head.content_range.toStdString());
        return kept.judged && range.unsatisfied == kept.size ? ResumeAction::AlreadyWhole
                                                             : ResumeAction::AskWhole;
    }
    if (error) return ResumeAction::Refuse;
    if (head.status == 200) return ResumeAction::Write;
    if (head.status == 206 && to_the_end(head, kept.size) && validator(head) == kept.validator) {
        return ResumeAction::Append;
    }
    return ResumeAction::AskWhole;
}

void check_decision(const HttpsResponseHead& head, const KeptPart& kept) {
    const ResumeAction action = decide_resume(head, kept);
    if (action != expected(head, kept)) std::abort();
    const Range range = reading(head.content_range.toStdString());
    if (action == ResumeAction::Append &&
        (kept.size <= 0 || head.status != 206 || range.first != kept.size)) {
        std::abort();
    }
    if (action == ResumeAction::AlreadyWhole &&
        (head.status != 416 || kept.size <= 0 || range.unsatisfied != kept.size)) {
        std::abort();
    }
    const bool written = action == ResumeAction::Write || action == ResumeAction::Append;
    if (written && head.status >= 400 && head.status < 600) std::abort();
    // The second request of a try asks the whole archive: its answer never asks again.
    const ResumeAction whole = decide_resume(head, {0, {}, kept.judged});
    if (whole == ResumeAction::AskWhole || whole == ResumeAction::AlreadyWhole) std::abort();
}

void check_retry_after(const std::string& value) {
    const QDateTime now(QDate(2027, 1, 3), QTime(6, 0), QTimeZone::utc());
    const auto wait = retry_after_wait(QByteArray::fromStdString(value), now);
    if (wait && (wait->count() < 0 || wait->count() > 120)) std::abort();
    const bool digits =
        !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
        const auto seconds = decimal(value);
        const std::int64_t asked = seconds ? *seconds : 120;  // past a qint64: past the bound
        if (!wait || wait->count() != std::min<std::int64_t>(asked, 120)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const auto flags = static_cast<unsigned>(input.number(1));
    HttpsResponseHead head;
    head.status = 100 + static_cast<long>(input.number(2) % 600);
    const auto kept_size = (flags & 8) != 0 ? static_cast<qint64>(input.number(4)) : 0;
    const auto archive_size = kept_size + static_cast<qint64>(input.number(2));
    const auto move = [&] {
        return static_cast<qint64>(static_cast<std::int8_t>(input.number(1)));
    };
    const qint64 first_move = move();
    const qint64 last_move = move();
    const qint64 length_move = move();
    const std::vector<std::string> lines = input.lines();
    const auto line = [&](std::size_t i) {
        return i < lines.size() ? QByteArray::fromStdString(lines[i]) : QByteArray();
    };
    std::size_t next = 0;
    if ((flags & 4) == 0) {
        head.content_range = line(next++);
    } else if ((flags & 16) != 0) {
        head.content_range = "bytes */" + QByteArray::number(archive_size + first_move);
    } else {
        head.content_range = "bytes " + QByteArray::number(kept_size + first_move) + '-' +
                             QByteArray::number(archive_size - 1 + last_move) + '/' +
                             QByteArray::number(archive_size);
    }
    if ((flags & 2) != 0) {
        head.content_length = std::max<qint64>(0, archive_size - kept_size + length_move);
    }
    head.etag = line(next++);
    head.last_modified = line(next++);
    const KeptPart kept{kept_size, line(next++), (flags & 1) != 0};
    check_decision(head, kept);
    check_retry_after(line(next).toStdString());
    return 0;
}
