#include "update/version_record.h"

#include <QList>
#include <QStringList>
#include <stdexcept>

namespace {

// A whole number of any size: its sign and its digits without leading zeros ("" for zero).
struct WholeNumber {
    bool negative = false;
    QString digits;

    int compare(const WholeNumber& other) const {
        if (negative != other.negative) {
            return negative ? -1 : 1;
        }
        int magnitude = 0;
        if (digits.size() != other.digits.size()) {
            magnitude = digits.size() < other.digits.size() ? -1 : 1;
        } else {
            magnitude = digits.compare(other.digits);
            magnitude = magnitude < 0 ? -1 : (magnitude > 0 ? 1 : 0);
        }
        return negative ? -magnitude : magnitude;
    }
};

// " 12", "+3", "-0": white space around and one leading sign; nothing else.
std::optional<WholeNumber> read_whole_number(const QString& piece) {
    QString text = piece.trimmed();
    WholeNumber number;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        number.negative = text.front() == QLatin1Char('-');
        text.remove(0, 1);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    qsizetype first = 0;
    while (first < text.size() && text[first] == QLatin1Char('0')) {
        ++first;
    }
    number.digits = text.mid(first);
    number.negative = number.negative && !number.digits.isEmpty();  // -0 is 0
    return number;
}

std::optional<QList<WholeNumber>> read_version(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    QList<WholeNumber> numbers;
    for (const QString& piece :
         QString::fromStdString(value.get<std::string>()).split(QLatin1Char('.'))) {
        const std::optional<WholeNumber> number = read_whole_number(piece);
        if (!number) {
            return std::nullopt;
        }
        numbers.append(*number);
    }
    return numbers;
}

const Json* member_of(const Json& record, const char* name) {
    const auto found = record.find(name);
    return found == record.end() || found->is_null() ? nullptr : &*found;
}

QString text_or(const Json& record, const char* name, const QString& fallback) {
    const Json* value = member_of(record, name);
    return value != nullptr ? json_text(*value) : fallback;
}

std::optional<QString> optional_text(const Json& record, const char* name) {
    const Json* value = member_of(record, name);
    return value != nullptr ? std::optional<QString>(json_text(*value)) : std::nullopt;
}

}  // namespace

QString json_text(const Json& value) {
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

bool comparer_versions(const Json& v_distante, const Json& v_locale) {
    const auto remote = read_version(v_distante);
    const auto local_version = read_version(v_locale);
    if (!remote || !local_version) {
        // A value that is not text differs from everything.
        return !v_distante.is_string() || !v_locale.is_string() || v_distante != v_locale;
    }
    const qsizetype common = std::min(remote->size(), local_version->size());
    for (qsizetype i = 0; i < common; ++i) {
        const int order = (*remote)[i].compare((*local_version)[i]);
        if (order != 0) {
            return order > 0;
        }
    }
    return remote->size() > local_version->size();
}

VersionRecord read_version_record(const Json& record) {
    VersionRecord read;
    const Json* launcher_version = member_of(record, "launcher_version");
    read.launcher_version = launcher_version != nullptr ? *launcher_version : Json();
    read.url_launcher = text_or(record, "url_launcher", QString());
    read.signature_launcher = optional_text(record, "signature_launcher");
    read.version = text_or(record, "version", QStringLiteral("0.0.1"));
    read.hash_sha256 = optional_text(record, "hash_sha256");
    read.hash_manifest = optional_text(record, "hash_manifest");
    read.url_jeu_de_base = optional_text(record, "url_jeu_de_base");
    read.url_telechargement = optional_text(record, "url_telechargement");
    read.version_rollback = text_or(record, "version_rollback", QString());
    read.url_rollback = text_or(record, "url_rollback", QString());
    read.changelog = text_or(record, "changelog", QString());
    read.hash_sha256_base = optional_text(record, "hash_sha256_base");
    read.hash_sha256_rollback = optional_text(record, "hash_sha256_rollback");
    const Json* serial = member_of(record, "serial");
    read.serial = serial != nullptr ? *serial : Json();
    read.expires = optional_text(record, "expires");
    if (!is_dotted_version(read.version) ||
        (!read.version_rollback.isEmpty() && !is_dotted_version(read.version_rollback))) {
        throw std::runtime_error("version du serveur illisible (chiffres et points attendus)");
    }
    return read;
}

// No regular expression: the check runs on a worker thread, where Qt's per-thread JIT stack
// crashed at the thread's exit on Windows.
bool is_dotted_version(const QString& version) {
    bool digit_before = false;
    for (const QChar c : version) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digit_before = true;
        } else if (c == QLatin1Char('.') && digit_before) {
            digit_before = false;
        } else {
            return false;
        }
    }
    return digit_before;
}

bool launcher_update_needed(const VersionRecord& record, const QString& version_launcher) {
    // An absent version is the launcher's own.
    return !record.launcher_version.is_null() &&
           comparer_versions(record.launcher_version, Json(version_launcher.toStdString())) &&
           !record.url_launcher.isEmpty();
}

bool rollback_available(const VersionRecord& record, bool installed,
                        const QString& version_locale) {
    return !record.version_rollback.isEmpty() && !record.url_rollback.isEmpty() && installed &&
           version_locale != record.version_rollback;
}

GameDecision decide_game(bool installed, const QString& version_locale,
                         const QString& version_distante) {
    if (!installed) {
        return GameDecision::Install;
    }
    return version_locale != version_distante ? GameDecision::Update : GameDecision::Play;
}

QString patch_notes_text(const VersionRecord& record) {
    return QStringLiteral("--- PATCH NOTES ") + record.version + QStringLiteral(" ---\n\n") +
           record.changelog;
}
