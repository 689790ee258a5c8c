#include "ui/custom_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include "ui/floor_division.h"
#include "ui/frameless_dialog.h"

namespace {
constexpr int kWidth = 450;
constexpr int kHeight = 220;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 35;
constexpr int kButtonGap = 20;
constexpr int kButtonY = 160;
}  // namespace

DialogButtonColours dialog_button_colours(const QString& text) {
    static const QStringList red = {QStringLiteral("Oui"), QStringLiteral("Quitter"),
                                    QStringLiteral("Pause"), QStringLiteral("Yes"),
                                    QStringLiteral("Quit")};
    static const QStringList grey = {QStringLiteral("Annuler"), QStringLiteral("Retour"),
                                     QStringLiteral("Cancel"), QStringLiteral("Return")};
    if (red.contains(text)) {
        return {QStringLiteral("#C0392B"), QStringLiteral("#E74C3C")};
    }
    if (grey.contains(text)) {
        return {QStringLiteral("#555555"), QStringLiteral("#777777")};
    }
    return {QStringLiteral("#333333"), QStringLiteral("#555555")};
}

QString dialog_button_style(const QString& text) {
    const DialogButtonColours colours = dialog_button_colours(text);
    return QStringLiteral("QPushButton { background-color: ") + colours.color +
           QStringLiteral(
               "; color: white; border-radius: 8px; font-weight: bold; border: none; } "
               "QPushButton:hover { background-color: ") +
           colours.hover + QStringLiteral("; }");
}

int button_row_start(int count) {
    const int row = count * kButtonWidth + (count - 1) * kButtonGap;
    return floor_half(kWidth - row);
}

CustomDialog::CustomDialog(QWidget* parent, const QString& title, const QString& message,
                           const QStringList& buttons)
    : QDialog(parent) {
    QWidget* box = make_frameless_dialog(
        *this, kWidth, kHeight,
        QStringLiteral("background-color: #1A1A1A; border-radius: 8px; border: 1px solid #333;"));

    auto* title_label = new QLabel(title, box);
    title_label->setTextFormat(Qt::PlainText);  // may carry a server's version
    title_label->setStyleSheet(QStringLiteral(
        "color: #1E90FF; font-size: 20px; font-weight: bold; background: transparent; "
        "border: none;"));
    title_label->setGeometry(20, 20, 410, 30);
    title_label->setAlignment(Qt::AlignCenter);

    auto* message_label = new QLabel(message, box);
    message_label->setTextFormat(Qt::PlainText);
    message_label->setStyleSheet(
        QStringLiteral("color: white; font-size: 14px; background: transparent; border: none;"));
    message_label->setGeometry(20, 60, 410, 80);
    message_label->setAlignment(Qt::AlignCenter | Qt::AlignTop);
    message_label->setWordWrap(true);

    const int start = button_row_start(static_cast<int>(buttons.size()));
    int index = 0;
    for (const QString& text : buttons) {
        auto* button = new QPushButton(text, box);
        button->setGeometry(start + index * (kButtonWidth + kButtonGap), kButtonY, kButtonWidth,
                            kButtonHeight);
        button->setStyleSheet(dialog_button_style(text));
        connect(button, &QPushButton::clicked, this, [this, text] { close_dialog(text); });
        ++index;
    }
}

void CustomDialog::close_dialog(const QString& text) {
    result = text;
    accept();
}

std::optional<QString> ask_choice(CustomDialog*& held, CustomDialog* dialog) {
    if (held) {
        held->deleteLater();
    }
    held = dialog;
    dialog->exec();
    return dialog->result;
}
