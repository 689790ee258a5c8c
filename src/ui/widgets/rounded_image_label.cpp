#include "ui/widgets/rounded_image_label.h"

#include <QMovie>
#include <QPainter>
#include <QPainterPath>

RoundedImageLabel::RoundedImageLabel(QWidget* parent, int radius_px)
    : QLabel(parent), radius(radius_px) {}

void RoundedImageLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(clip);

    // Scaled afresh at every paint: the label is resized by the theme at any time.
    const auto draw = [&](const QPixmap& picture) {
        painter.drawPixmap(0, 0,
                           picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    };
    if (QMovie* animation = movie()) {
        const QPixmap frame = animation->currentPixmap();
        if (!frame.isNull()) {
            draw(frame);
        }
        return;
    }
    const QPixmap still = pixmap();
    if (!still.isNull()) {
        draw(still);
    }
}
