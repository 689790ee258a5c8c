#pragma once

#include <QtGlobal>

// This process's peak resident memory so far (VmHWM), in KiB; -1 where it cannot be read.
qint64 peak_kib();
