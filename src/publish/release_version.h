#pragma once

#include <QRegularExpression>
#include <QString>

// Digits and dots only ("1.0.10"): the launcher compares such versions as numbers, and the
// publisher names files after them.
inline bool is_dotted_version(const QString& version) {
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return dotted.match(version).hasMatch();
}
