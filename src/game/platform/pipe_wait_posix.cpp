#include "game/platform/pipe_wait.h"

namespace platform {

// Only Windows has named pipes.
bool attendre_tube_libre(const std::string&, int) { return true; }

}  // namespace platform
