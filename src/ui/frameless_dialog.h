#pragma once

class QDialog;
class QString;
class QWidget;

// Makes `dialog` a frameless dialog window of `width` by `height`, centred over its parent when
// it has one (each halving rounded down), and fills it with a box painted by `box_style`, where
// its elements stand. Outside the box (its rounded corners) the window is see-through.
QWidget* make_frameless_dialog(QDialog& dialog, int width, int height, const QString& box_style);
