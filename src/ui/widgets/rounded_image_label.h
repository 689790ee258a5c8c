#pragma once

#include <QLabel>
#include <QPixmap>

// The window background: the label's picture or movie frame, stretched to the label and clipped
// to a rounded rectangle. Nothing of QLabel's own painting (text, frame) is drawn.
class RoundedImageLabel : public QLabel {
    Q_OBJECT
public:
    explicit RoundedImageLabel(QWidget* parent = nullptr, int radius = 12);

    int radius;

    // The picture as drawn, at the label's size: made at the first paint after the picture,
    // the movie's frame or the label's size changed, kept for every paint after it. Null while
    // there is nothing to draw.
    const QPixmap& stretched() const { return stretched_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap stretched_;
    qint64 stretched_from_ = 0;  // the cacheKey of the picture `stretched_` was made from
};
