#include "ui/save_manager_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "texts/text_dictionary.h"
#include "ui/frameless_dialog.h"

namespace {

constexpr int kWidth = 450;
constexpr int kHeight = 260;

const char* const kListStyle =
    "QComboBox { background-color: #111; border: 1px solid #444; border-radius: 6px; "
    "padding: 8px; color: white; font-weight: bold; }\n"
    "QComboBox:hover { border: 1px solid #1E90FF; }\n"
    "QComboBox::drop-down { border: none; width: 30px; }\n"
    "QComboBox QAbstractItemView { background-color: #1A1A1A; color: white; "
    "selection-background-color: #1E90FF; border-radius: 6px; border: 1px solid #333;}";

QPushButton* make_button(QWidget* box, const QString& text, const QRect& geometry,
                         const char* style) {
    auto* button = new QPushButton(text, box);
    button->setGeometry(geometry);
    button->setStyleSheet(QString::fromUtf8(style));
    return button;
}

}  // namespace

SaveManagerDialog::SaveManagerDialog(QWidget* parent, const TextDictionary& texts)
    : QDialog(parent) {
    QWidget* box = make_frameless_dialog(
        *this, kWidth, kHeight,
        QStringLiteral("background-color: #1A1A1A; border-radius: 12px; border: 1px solid #333;"));

    auto* title = new QLabel(texts.get("save_mgr_title", "Gestion des Sauvegardes"), box);
    title->setGeometry(20, 25, 410, 30);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(
        QStringLiteral("font-size: 20px; font-weight: bold; color: #1E90FF; border: none; "
                       "background: transparent;"));

    // Made after the title, which would otherwise cover its lower half.
    QPushButton* close_button = make_button(
        box, QStringLiteral("✕"), {410, 10, 30, 30},
        "QPushButton { background: transparent; color: white; border: none; font-size: 16px; "
        "font-weight: bold; } QPushButton:hover { color: #E74C3C; }");
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);

    scenes = new QComboBox(box);
    scenes->setGeometry(65, 90, 320, 40);
    scenes->setStyleSheet(QString::fromUtf8(kListStyle));

    refresh_button =
        make_button(box, texts.get("save_refresh", "Rafraîchir"), {75, 170, 140, 40},
                    "QPushButton { background-color: #333; border-radius: 8px; font-weight: bold; "
                    "border: none; color: white;} QPushButton:hover { background-color: #555; }");
    export_button = make_button(
        box, texts.get("save_export", "Exporter"), {235, 170, 140, 40},
        "QPushButton { background-color: #27AE60; border-radius: 8px; font-weight: bold; "
        "border: none; color: white;} QPushButton:hover { background-color: #229954; }");
}
