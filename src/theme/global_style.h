#pragma once

#include <QString>

// The style sheet applied to the whole application.
extern const QString GLOBAL_STYLE;
