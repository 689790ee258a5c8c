#pragma once

#include <QString>

// libzip's description of one of its error codes (ZIP_ER_...), as zip_open reports them.
QString zip_error_text(int code);
