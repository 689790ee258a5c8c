#pragma once

#include <QString>

#include "core/json_file.h"

// The hover colour of a button: Qt's lighter form of `hex_color` by `factor` percent, as
// "#rrggbb". A text that names no colour gives "#000000".
QString get_hover_color(const QString& hex_color, int factor = 120);
// The same for a theme value: one that is not a text can make no colour and gives "#555555".
QString get_hover_color(const Json& value, int factor = 120);
