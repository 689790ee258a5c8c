#include "texts/text_dictionary.h"

#include "texts/failure_reason.h"
#include "texts/langues.h"

QString fill_placeholder(const QString& text, const QString& value) {
    const qsizetype at = text.indexOf(QStringLiteral("{}"));
    if (at < 0) {
        return text;
    }
    QString filled = text;
    return filled.replace(at, 2, value);
}

QString TextDictionary::get(const QString& key, const QString& fallback) const {
    const auto it = texts_.find(key);
    return it == texts_.end() ? fallback : it->second;
}

QString TextDictionary::format(const QString& key, const QString& fallback,
                               const QString& value) const {
    return fill_placeholder(get(key, fallback), value);
}

std::shared_ptr<const TextDictionary> build_dictionary(const QString& lang_code,
                                                       const Json& custom_texts) {
    const auto& tables = langues::LANG();
    auto table = tables.find(lang_code);
    if (table == tables.end()) {
        table = tables.find(QStringLiteral("fr"));
    }
    TextDictionary::Map texts = table->second;
    for (const auto& [key, text] : langues::default_dl_texts()) {
        texts.try_emplace(key, text);
    }
    for (const auto& [key, text] : failure_texts(lang_code)) {
        texts.try_emplace(key, text);
    }
    const std::string code = lang_code.toStdString();
    if (custom_texts.is_object() && custom_texts.contains(code) && custom_texts[code].is_object()) {
        for (const auto& [key, text] : custom_texts[code].items()) {
            if (text.is_string()) {
                texts[QString::fromStdString(key)] =
                    QString::fromStdString(text.get<std::string>());
            }
        }
    }
    return std::make_shared<const TextDictionary>(std::move(texts));
}

std::optional<QString> translate_text(const TextDictionary& from, const TextDictionary& to,
                                      const QString& text) {
    for (const auto& [key, value] : from.texts()) {
        if (value == text) {
            return to.get(key, value);
        }
    }
    return std::nullopt;
}
