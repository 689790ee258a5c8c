// Keyboard and screen-reader access to the main window's controls.
#include <QPushButton>
#include <QTextEdit>
#include <algorithm>

#include "app/vantrel_launcher.h"

void VantrelLauncher::order_controls() {
    const QList<QPushButton*> buttons = {btn_min,    btn_close,    btn_discord,
                                         btn_langue, btn_action,   btn_saves,
                                         btn_repair, btn_rollback, btn_change_path};
    for (QPushButton* button : buttons) {
        // Icon buttons say what they do only in their tooltip.
        button->setAccessibleName(button->toolTip().isEmpty() ? button->text() : button->toolTip());
        button->setAutoDefault(true);  // Enter presses it, as Space does, outside a dialog too
    }
    // Row by row, then left to right, as the theme placed them.
    QList<QWidget*> controls(buttons.begin(), buttons.end());
    controls.append(txt_patchnote);
    const auto place = [this](const QWidget* widget) {
        const QPoint at = widget->mapTo(this, QPoint(0, 0));
        return std::pair(at.y(), at.x());
    };
    std::stable_sort(controls.begin(), controls.end(),
                     [&](const QWidget* a, const QWidget* b) { return place(a) < place(b); });
    for (qsizetype i = 1; i < controls.size(); ++i) {
        QWidget::setTabOrder(controls.at(i - 1), controls.at(i));
    }
}
