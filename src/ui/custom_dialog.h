#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

// The colours of a dialog button, chosen by its exact text.
struct DialogButtonColours {
    QString color;
    QString hover;
};
DialogButtonColours dialog_button_colours(const QString& text);

// The style sheet of a dialog button with the given text.
QString dialog_button_style(const QString& text);

// The x of the first of `count` buttons (100 wide, 20 apart) centred in the 450-wide box.
int button_row_start(int count);

// A frameless modal question: a title, a message and a row of labelled buttons. After exec(),
// `result` holds the clicked button's text, or nothing when the dialog was dismissed (Escape).
class CustomDialog : public QDialog {
    Q_OBJECT
public:
    CustomDialog(QWidget* parent, const QString& title, const QString& message,
                 const QStringList& buttons);

    std::optional<QString> result;

    void close_dialog(const QString& text);
};

// Runs `dialog` modally as the one held in `held` (the controller's `dlg`), which it replaces,
// and returns the clicked button's text, or nothing when it was dismissed.
std::optional<QString> ask_choice(CustomDialog*& held, CustomDialog* dialog);
