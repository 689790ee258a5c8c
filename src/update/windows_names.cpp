#include "update/windows_names.h"

#include <algorithm>

namespace {

// Not QRegularExpression: its per-thread JIT stack crashes a worker thread's exit with mingw.
bool is_device(QStringView part) {
    // The stem: up to the first dot, its trailing blanks dropped.
    QStringView stem = part.left(part.indexOf(QLatin1Char('.')));
    while (stem.endsWith(QLatin1Char(' '))) {
        stem.chop(1);
    }
    if (stem.size() < 3 || stem.size() > 7) {  // no device's name: most names, judged at once
        return false;
    }
    const auto is = [stem](const char* name) {
        return stem.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("CON") || is("PRN") || is("AUX") || is("NUL") || is("CONIN$") || is("CONOUT$")) {
        return true;
    }
    if (stem.size() != 4 || !(stem.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ||
                              stem.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive))) {
        return false;
    }
    const char16_t digit = stem[3].unicode();
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
           digit == u'\u00B3';
}

bool is_reserved(QChar c) {
    switch (c.unicode()) {
        case u'<':
        case u'>':
        case u':':
        case u'"':
        case u'/':
        case u'\\':
        case u'|':
        case u'?':
        case u'*': return true;
        default: return false;
    }
}

}  // namespace

WindowsNameFault windows_name_fault(QStringView part) {
    if (part == QLatin1String(".") || part == QLatin1String("..")) {
        return WindowsNameFault::None;
    }
    if (std::any_of(part.begin(), part.end(),
                    [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; })) {
        return WindowsNameFault::ControlCharacter;
    }
    if (std::any_of(part.begin(), part.end(), is_reserved)) {
        return WindowsNameFault::ReservedCharacter;
    }
    if (part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' '))) {
        return WindowsNameFault::TrailingDotOrBlank;
    }
    return is_device(part) ? WindowsNameFault::Device : WindowsNameFault::None;
}

bool windows_refuses_path(QStringView path) {
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == QLatin1Char('/') || path[i] == QLatin1Char('\\')) {
            if (windows_name_fault(path.mid(start, i - start)) != WindowsNameFault::None) {
                return true;
            }
            start = i + 1;
        }
    }
    return false;
}
