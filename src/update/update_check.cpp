#include "update/update_check.h"

#include <QList>
#include <QStringList>

#include "core/environment.h"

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
std::optional<WholeNumber> lire_nombre(const QString& piece) {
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

std::optional<QList<WholeNumber>> lire_version(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    QList<WholeNumber> numbers;
    for (const QString& piece :
         QString::fromStdString(value.get<std::string>()).split(QLatin1Char('.'))) {
        const std::optional<WholeNumber> number = lire_nombre(piece);
        if (!number) {
            return std::nullopt;
        }
        numbers.append(*number);
    }
    return numbers;
}

const Json* membre(const Json& record, const char* name) {
    const auto found = record.find(name);
    return found == record.end() || found->is_null() ? nullptr : &*found;
}

QString texte_ou(const Json& record, const char* name, const QString& fallback) {
    const Json* value = membre(record, name);
    return value != nullptr ? texte_json(*value) : fallback;
}

std::optional<QString> texte_optionnel(const Json& record, const char* name) {
    const Json* value = membre(record, name);
    return value != nullptr ? std::optional<QString>(texte_json(*value)) : std::nullopt;
}

}  // namespace

QString texte_json(const Json& value) {
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

bool comparer_versions(const Json& v_distante, const Json& v_locale) {
    const auto distante = lire_version(v_distante);
    const auto locale = lire_version(v_locale);
    if (!distante || !locale) {
        // A value that is not text differs from everything.
        return !v_distante.is_string() || !v_locale.is_string() || v_distante != v_locale;
    }
    const qsizetype common = std::min(distante->size(), locale->size());
    for (qsizetype i = 0; i < common; ++i) {
        const int order = (*distante)[i].compare((*locale)[i]);
        if (order != 0) {
            return order > 0;
        }
    }
    return distante->size() > locale->size();
}

VersionRecord lire_version_record(const Json& record) {
    VersionRecord read;
    const Json* launcher_version = membre(record, "launcher_version");
    read.launcher_version =
        launcher_version != nullptr ? *launcher_version : Json(VERSION_LAUNCHER.toStdString());
    read.url_launcher = texte_ou(record, "url_launcher", QString());
    read.version = texte_ou(record, "version", QStringLiteral("0.0.1"));
    read.hash_sha256 = texte_optionnel(record, "hash_sha256");
    read.url_jeu_de_base = texte_optionnel(record, "url_jeu_de_base");
    read.url_telechargement = texte_optionnel(record, "url_telechargement");
    read.version_rollback = texte_ou(record, "version_rollback", QString());
    read.url_rollback = texte_ou(record, "url_rollback", QString());
    read.changelog = texte_ou(record, "changelog", QString());
    return read;
}

bool launcher_a_mettre_a_jour(const VersionRecord& record) {
    return comparer_versions(record.launcher_version, Json(VERSION_LAUNCHER.toStdString())) &&
           !record.url_launcher.isEmpty();
}

bool rollback_disponible(const VersionRecord& record, bool installe,
                         const QString& version_locale) {
    return !record.version_rollback.isEmpty() && !record.url_rollback.isEmpty() && installe &&
           version_locale != record.version_rollback;
}

DecisionJeu decider_jeu(bool installe, const QString& version_locale,
                        const QString& version_distante) {
    if (!installe) {
        return DecisionJeu::Installer;
    }
    return version_locale != version_distante ? DecisionJeu::MettreAJour : DecisionJeu::Jouer;
}

QString texte_patch_notes(const VersionRecord& record) {
    return QStringLiteral("--- PATCH NOTES ") + record.version + QStringLiteral(" ---\n\n") +
           record.changelog;
}
