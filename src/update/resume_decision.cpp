#include "update/resume_decision.h"

#include <limits>
#include <optional>

namespace {

// A decimal whole number of digits alone, that fits.
std::optional<qint64> whole_number(QByteArrayView text) {
    if (text.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// N of "bytes */N", the form a 416 answer gives.
std::optional<qint64> unsatisfied_length(const QByteArray& content_range) {
    const QByteArrayView prefix = "bytes */";
    if (!content_range.startsWith(prefix)) return std::nullopt;
    return whole_number(QByteArrayView(content_range).sliced(prefix.size()));
}

// The body is the archive from `start` to its end, as long as that span.
bool runs_to_the_end_from(const HttpsResponseHead& head, qint64 start) {
    const ContentRange range = read_content_range(head.content_range);
    return range.first == start && range.size >= 0 && range.last == range.size - 1 &&
           (!head.content_length || *head.content_length == range.size - start);
}

}  // namespace

ContentRange read_content_range(const QByteArray& header) {
    const QByteArrayView prefix = "bytes ";
    if (!header.startsWith(prefix)) return {};
    const QByteArrayView value = QByteArrayView(header).sliced(prefix.size());
    const qsizetype dash = value.indexOf('-');
    const qsizetype slash = value.indexOf('/');
    if (dash < 0 || slash < dash) return {};
    const std::optional<qint64> first = whole_number(value.first(dash));
    const std::optional<qint64> last = whole_number(value.sliced(dash + 1, slash - dash - 1));
    const std::optional<qint64> size = whole_number(value.sliced(slash + 1));
    if (!first || !last || !size || *last < *first || *last >= *size) return {};
    return {*first, *last, *size};
}

QByteArray validator_of(const HttpsResponseHead& head) {
    const bool strong = !head.etag.isEmpty() && !head.etag.startsWith("W/");
    return strong ? head.etag : head.last_modified;
}

ResumeAction decide_resume(const HttpsResponseHead& head, const KeptPart& kept) {
    const bool ranged = kept.size > 0;
    if (ranged && head.status == 416) {
        return kept.judged && unsatisfied_length(head.content_range) == kept.size
                   ? ResumeAction::AlreadyWhole
                   : ResumeAction::AskWhole;
    }
    if (head.status >= 400 && head.status <= 599) return ResumeAction::Refuse;
    if (!ranged) {
        // A part where the whole was asked cannot be completed by asking again.
        return head.status != 206 || runs_to_the_end_from(head, 0) ? ResumeAction::Write
                                                                   : ResumeAction::Refuse;
    }
    if (head.status == 200) return ResumeAction::Write;
    return head.status == 206 && runs_to_the_end_from(head, kept.size) &&
                   validator_of(head) == kept.validator
               ? ResumeAction::Append
               : ResumeAction::AskWhole;
}
