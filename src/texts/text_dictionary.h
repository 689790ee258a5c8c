#pragma once

#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "core/json_file.h"

// The texts of the current language. Built whole and never changed afterwards, so the UI
// thread and the workers can share one through a shared pointer.
class TextDictionary {
public:
    using Map = std::map<QString, QString>;

    TextDictionary() = default;
    explicit TextDictionary(Map texts) : texts_(std::move(texts)) {}

    // The text of `key`, or the caller's default when the dictionary lacks it.
    QString get(const QString& key, const QString& fallback) const;
    // The same, with the first "{}" replaced by `value`.
    QString format(const QString& key, const QString& fallback, const QString& value) const;
    // The same with a literal key and default (UTF-8), as most call sites have them.
    QString get(const char* key, const char* fallback) const {
        return get(QString::fromUtf8(key), QString::fromUtf8(fallback));
    }
    QString format(const char* key, const char* fallback, const QString& value) const {
        return format(QString::fromUtf8(key), QString::fromUtf8(fallback), value);
    }

    const Map& texts() const { return texts_; }

private:
    Map texts_;
};

// The text that `to` holds under the key under which `from` holds `text`, or nothing when
// `from` holds it under no key (a text made with a value, say).
std::optional<QString> translate_text(const TextDictionary& from, const TextDictionary& to,
                                      const QString& text);

// Replaces the first "{}" of `text` with `value`; a text without "{}" is returned unchanged.
QString fill_placeholder(const QString& text, const QString& value);

// The dictionary for `lang_code`: its built-in table (French for a code the tables lack), the
// fallback texts and the failure reasons where a key is missing, then the overrides of
// `custom_texts[lang_code]`.
// Override entries that are not a map, and values that are not text, are ignored.
std::shared_ptr<const TextDictionary> build_dictionary(const QString& lang_code,
                                                       const Json& custom_texts);
