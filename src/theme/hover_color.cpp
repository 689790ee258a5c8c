#include "theme/hover_color.h"

#include <QColor>

QString get_hover_color(const QString& hex_color, int factor) {
    return QColor::fromString(hex_color).lighter(factor).name();
}

QString get_hover_color(const Json& value, int factor) {
    if (!value.is_string()) {
        return QStringLiteral("#555555");
    }
    return get_hover_color(QString::fromStdString(value.get<std::string>()), factor);
}
