// Placeholder until the window is built: the widgets the slots use, nothing more.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

#include "core/vantrel_launcher.h"

void VantrelLauncher::setup_ui() {
    central_widget = new QWidget(this);
    lbl_chapitre = new QLabel(central_widget);
    txt_patchnote = new QTextEdit(central_widget);
    bottom_bar = new QWidget(central_widget);
    btn_action = new QPushButton(QStringLiteral("..."), bottom_bar);
    lbl_status = new QLabel(bottom_bar);
    lbl_pct = new QLabel(bottom_bar);
    lbl_speed = new QLabel(bottom_bar);
    progress_bar = new QProgressBar(bottom_bar);
    lbl_path = new QLabel(bottom_bar);
}
