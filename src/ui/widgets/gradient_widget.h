#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// The strip above the bottom bar: `color_bottom` fading in from fully transparent at the top
// to alpha 220 at the bottom. Clicks pass through it.
class GradientWidget : public QWidget {
    Q_OBJECT
public:
    explicit GradientWidget(const QString& bottom_colour, QWidget* parent = nullptr);

    QColor color_bottom;

protected:
    void paintEvent(QPaintEvent* event) override;
};
