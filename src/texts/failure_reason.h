#pragma once

#include <QString>
#include <stdexcept>

#include "texts/text_dictionary.h"

// A failure that the window tells in its own language: the reason first, by text key with its
// French default ("{}" stands for `value`), then the file or address it concerns, shortened.
// what() is the French text, for the log.
class ReasonedFailure : public std::runtime_error {
public:
    ReasonedFailure(const char* key, const char* french, QString value = {}, QString subject = {});

    QString text(const TextDictionary& texts) const;
    // The reason alone, without the file or address.
    QString reason(const TextDictionary& texts) const;
    // The reason's text key ("err_disk_full"...).
    const char* key() const { return key_; }
    // What fills the reason's "{}" (an HTTP status, say); the file or address, whole.
    const QString& value() const { return value_; }
    const QString& subject() const { return subject_; }

private:
    const char* key_;
    const char* french_;
    QString value_;
    QString subject_;
};

// The reason texts in the window's language: "fr" and "en", the same keys. The dictionary holds
// them beside the tables; the theme's overrides may change them.
const TextDictionary::Map& failure_texts(const QString& lang_code);
