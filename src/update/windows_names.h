#pragma once

#include <QString>
#include <QStringView>

// The names Windows cannot give a file or folder, judged alike wherever a name from the server
// lands in the game folder: the archive's extraction, the manifest's paths, and the publisher,
// which refuses to ship what these would drop. Judged on every system: the game is a Windows one.
enum class WindowsNameFault {
    None,
    Device,              // CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9 (and ¹ ² ³)
    ReservedCharacter,   // one of < > : " / \ | ? * (":" would write an alternate stream)
    ControlCharacter,    // below 0x20, or DEL
    TrailingDotOrBlank,  // Windows drops them and writes another file: "readme." is "readme"
};

// Why Windows cannot name a file or folder `part`, one part of a path. "." and ".." are no
// names but steps, which the callers' path rules judge: both are None here. A device name is
// one with any extension, and blanks or dots before it ("nul.txt", "COM1 .log", "aux. .x").
WindowsNameFault windows_name_fault(QStringView part);

// Whether any part of `path` ("/" and "\" both separate) is a name Windows cannot give.
bool windows_refuses_path(QStringView path);
