#include "ui/widgets/gradient_widget.h"

#include <QLinearGradient>
#include <QPainter>

GradientWidget::GradientWidget(const QString& bottom_colour, QWidget* parent)
    : QWidget(parent), color_bottom(QColor::fromString(bottom_colour)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GradientWidget::paintEvent(QPaintEvent* /*event*/) {
    QLinearGradient gradient(0, 0, 0, height());
    QColor top = color_bottom;
    top.setAlpha(0);
    QColor bottom = color_bottom;
    bottom.setAlpha(220);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}
