#pragma once

// The development build's console shows every log record, written in UTF-8.
// Plain standard C++ here, so the Windows side builds and tests on its own.
namespace platform {

// Has the console read what the process writes as UTF-8 (a Windows console reads its OEM code
// page otherwise, and "é" comes out garbled). Elsewhere terminals read UTF-8 already.
void use_utf8_console();

}  // namespace platform
