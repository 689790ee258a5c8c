#include "ui/widgets/rounded_image_label.h"

#include <QMovie>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>

namespace {

// Only the corners are drawn through the rounded clip. Elsewhere the picture is copied as it
// is: drawn through a clip path, every pixel would be blended span by span, on Qt's thread
// pool for an area this large. A radius of half the label or more rounds it all.
struct Parts {
    QRegion square;
    QList<QRect> rounded;
};

Parts split_at_corners(const QRect& area, int radius) {
    const int r = std::max(radius, 0);
    if (2 * r >= area.width() || 2 * r >= area.height()) {
        return {QRegion(), {area}};
    }
    const QPoint far = area.bottomRight() - QPoint(r - 1, r - 1);
    Parts parts{QRegion(area),
                {{area.left(), area.top(), r, r},
                 {far.x(), area.top(), r, r},
                 {area.left(), far.y(), r, r},
                 {far.x(), far.y(), r, r}}};
    for (const QRect& corner : parts.rounded) {
        parts.square -= corner;
    }
    return parts;
}

}  // namespace

RoundedImageLabel::RoundedImageLabel(QWidget* parent, int radius_px)
    : QLabel(parent), radius(radius_px) {}

void RoundedImageLabel::paintEvent(QPaintEvent* event) {
    QMovie* animation = movie();
    const QPixmap picture = animation != nullptr ? animation->currentPixmap() : pixmap();
    if (picture.isNull()) {
        stretched_ = QPixmap();
        stretched_from_ = 0;
        return;
    }
    // A progress tick repaints part of the window: the smooth scale happens once per picture,
    // frame and size. A picture already of the label's size is shared, not copied.
    if (picture.cacheKey() != stretched_from_ || stretched_.size() != size()) {
        stretched_ = picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        stretched_from_ = picture.cacheKey();
    }

    const Parts parts = split_at_corners(rect(), radius);
    QPainter painter(this);
    for (const QRect& part : parts.square & event->region()) {
        painter.drawPixmap(part, stretched_, part);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(clip);
    for (const QRect& corner : parts.rounded) {
        const QRect part = corner & event->rect();
        if (!part.isEmpty()) {
            painter.drawPixmap(part, stretched_, part);
        }
    }
}
