#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class TextDictionary;

// The save manager's window: a frameless 450 by 260 box over its parent with the close
// button, the title, the save list and the refresh and export buttons. The close button and
// Escape close it; the controller fills the list and connects the other two buttons.
class SaveManagerDialog : public QDialog {
    Q_OBJECT
public:
    SaveManagerDialog(QWidget* parent, const TextDictionary& texts);

    QComboBox* scenes = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* export_button = nullptr;
};
