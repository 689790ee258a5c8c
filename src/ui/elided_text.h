#pragma once

#include <QString>

class QFontMetrics;

// `text` as it fits in `width` pixels: whole, or cut after its last word that leaves room
// for "…". A first word too long for the width is cut within it, as the only way to show some.
QString elide_at_word(const QString& text, const QFontMetrics& metrics, int width);
