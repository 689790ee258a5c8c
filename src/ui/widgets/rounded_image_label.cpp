#include "ui/widgets/rounded_image_label.h"

#include <QMovie>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>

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

    // Only the corners are drawn through the rounded clip. Elsewhere the picture is copied as
    // it is: drawn through a clip path, every pixel would be blended span by span, on Qt's
    // thread pool for an area this large. A radius of half the label or more rounds it all.
    const QRect area = rect();
    const int r = std::max(radius, 0);
    QList<QRect> rounded{area};
    QRegion square_part;
    if (2 * r < area.width() && 2 * r < area.height()) {
        const QPoint far = area.bottomRight() - QPoint(r - 1, r - 1);
        rounded = {{area.left(), area.top(), r, r},
                   {far.x(), area.top(), r, r},
                   {area.left(), far.y(), r, r},
                   {far.x(), far.y(), r, r}};
        square_part = area;
        for (const QRect& corner : rounded) {
            square_part -= corner;
        }
    }
    QPainter painter(this);
    for (const QRect& part : square_part & event->region()) {
        painter.drawPixmap(part, stretched_, part);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(area), radius, radius);
    painter.setClipPath(clip);
    for (const QRect& corner : rounded) {
        const QRect part = corner & event->rect();
        if (!part.isEmpty()) {
            painter.drawPixmap(part, stretched_, part);
        }
    }
}
