#include "ui/frameless_dialog.h"

#include <QDialog>

#include "ui/floor_division.h"

QWidget* make_frameless_dialog(QDialog& dialog, int width, int height, const QString& box_style) {
    dialog.setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    dialog.setAttribute(Qt::WA_TranslucentBackground);
    dialog.resize(width, height);
    if (const QWidget* parent = dialog.parentWidget()) {
        dialog.move(parent->x() + floor_half(parent->width() - width),
                    parent->y() + floor_half(parent->height() - height));
    }
    auto* box = new QWidget(&dialog);
    box->setGeometry(0, 0, width, height);
    box->setStyleSheet(box_style);
    return box;
}
