#pragma once

// The development build's console shows every log record, written in UTF-8.
// Plain standard C++ here, so the Windows side builds and tests on its own.
namespace platform {

// Has the console read what the process writes as UTF-8 (a Windows console reads its OEM code
// page otherwise, and "é" comes out garbled). Elsewhere terminals read UTF-8 already.
void use_utf8_console();

// Gives the console back the code page it had before use_utf8_console: the console outlives
// the process, and the next program in it would read UTF-8 as its own code page.
void restore_console();

}  // namespace platform
