#include "ui/widgets/title_bar.h"

#include <QMouseEvent>

TitleBar::TitleBar(QWidget* parent) : QFrame(parent) {}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragPos = event->globalPosition().toPoint();
    }
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::LeftButton) {
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    QWidget* top = window();
    top->move(top->pos() + global - dragPos);
    dragPos = global;
}
