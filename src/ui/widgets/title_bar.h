#pragma once

#include <QFrame>
#include <QPoint>

// The drag area of the frameless main window: a left-button drag moves the top-level window.
class TitleBar : public QFrame {
    Q_OBJECT
public:
    explicit TitleBar(QWidget* parent);

    QPoint dragPos;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
