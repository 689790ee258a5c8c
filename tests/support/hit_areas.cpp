#include "support/hit_areas.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QWidget>

namespace {

QString name_of(const QWidget& widget) {
    if (!widget.objectName().isEmpty()) {
        return widget.objectName();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget);
        button != nullptr && !button->text().isEmpty()) {
        return button->text();
    }
    return QString::fromUtf8(widget.metaObject()->className());
}

// The part of `control` that shows inside `top`: its rectangle cut by every ancestor's.
QRect shown_area(const QWidget& control, const QWidget& top) {
    QRect area(control.mapTo(&top, QPoint(0, 0)), control.size());
    for (const QWidget* parent = control.parentWidget(); parent != nullptr && parent != &top;
         parent = parent->parentWidget()) {
        area &= QRect(parent->mapTo(&top, QPoint(0, 0)), parent->size());
    }
    return area & top.rect();
}

// The first widget found in the way of a click on `control`, over a grid of its shown area;
// `control` itself when nothing is.
const QWidget* first_in_the_way(QWidget& top, const QWidget& control) {
    constexpr int kSteps = 6;
    const QRect area = shown_area(control, top).adjusted(1, 1, -1, -1);
    for (int i = 0; i <= kSteps && !area.isEmpty(); ++i) {
        for (int j = 0; j <= kSteps; ++j) {
            const QPoint point(area.left() + area.width() * i / kSteps,
                               area.top() + area.height() * j / kSteps);
            const QWidget* hit = top.childAt(point);
            if (hit != &control && !control.isAncestorOf(hit)) {
                return hit;
            }
        }
    }
    return &control;
}

}  // namespace

QStringList covered_controls(QWidget& top) {
    QStringList covered;
    for (const QWidget* control : top.findChildren<QWidget*>()) {
        const bool clickable = qobject_cast<const QAbstractButton*>(control) != nullptr ||
                               qobject_cast<const QComboBox*>(control) != nullptr;
        if (!clickable || !control->isVisibleTo(&top)) {
            continue;
        }
        const QWidget* hit = first_in_the_way(top, *control);
        if (hit != control) {
            covered << name_of(*control) + QStringLiteral(" under ") +
                           (hit != nullptr ? name_of(*hit) : QStringLiteral("nothing"));
        }
    }
    return covered;
}
