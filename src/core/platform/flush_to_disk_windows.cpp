#include <io.h>

#include "core/platform/flush_to_disk.h"

namespace platform {

// _commit: FlushFileBuffers on the descriptor's handle.
bool flush_to_disk(int fd) { return _commit(fd) == 0; }

}  // namespace platform
