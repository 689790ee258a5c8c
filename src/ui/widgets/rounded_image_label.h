#pragma once

#include <QLabel>

// The window background: the label's picture or movie frame, stretched to the label and clipped
// to a rounded rectangle. Nothing of QLabel's own painting (text, frame) is drawn.
class RoundedImageLabel : public QLabel {
    Q_OBJECT
public:
    explicit RoundedImageLabel(QWidget* parent = nullptr, int radius = 12);

    int radius;

protected:
    void paintEvent(QPaintEvent* event) override;
};
