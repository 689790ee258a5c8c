#include "game/platform/pipe_wait.h"

namespace platform {

// Only Windows has named pipes.
bool wait_for_free_pipe(const std::string&, int) { return true; }

}  // namespace platform
