#include <unistd.h>

#include "core/platform/flush_to_disk.h"

namespace platform {

bool flush_to_disk(int fd) { return fsync(fd) == 0; }

}  // namespace platform
