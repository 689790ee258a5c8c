#include "ui/elided_text.h"

#include <QFontMetrics>

QString elide_at_word(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    const QString ellipsis(QChar(0x2026));
    for (qsizetype end = text.lastIndexOf(QLatin1Char(' ')); end > 0;
         end = text.lastIndexOf(QLatin1Char(' '), end - 1)) {
        // Punctuation that closed the word stays with it: "actif." then "…".
        const QString head = text.left(end).trimmed() + ellipsis;
        if (metrics.horizontalAdvance(head) <= width) {
            return head;
        }
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}
