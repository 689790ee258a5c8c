#pragma once

#include <QStringList>

class QWidget;

// The controls of `top` (buttons and lists, shown) that a click cannot reach over their whole
// shown area: at some point of a grid over it, another widget takes the click. Each entry
// names the control (its object name, text or class) and the widget in the way.
QStringList covered_controls(QWidget& top);
