#include "theme/global_style.h"

const QString GLOBAL_STYLE = QStringLiteral(
    "QWidget { font-family: 'Segoe UI', Arial, sans-serif; }\n"
    "QToolTip { background-color: #1A1A1A; color: #FFFFFF; border: 1px solid #1E90FF; "
    "border-radius: 6px; padding: 6px; font-size: 12px; font-weight: bold; }\n"
    "QScrollBar:vertical { background-color: rgba(0, 0, 0, 80); width: 10px; "
    "border-radius: 5px; margin: 0px; }\n"
    "QScrollBar::handle:vertical { background-color: rgba(255, 255, 255, 60); "
    "min-height: 30px; border-radius: 5px; }\n"
    "QScrollBar::handle:vertical:hover { background-color: rgba(255, 255, 255, 100); }\n"
    "QScrollBar::handle:vertical:pressed { background-color: rgba(255, 255, 255, 150); }\n"
    "QScrollBar::sub-line:vertical, QScrollBar::add-line:vertical, "
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical "
    "{ height: 0px; background: none; }\n"
    "QTextEdit { selection-background-color: #1E90FF; selection-color: white; }\n");
