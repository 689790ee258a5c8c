// exit_probe MARKER HOW: arms the shared library's marker, then ends with code 7, either by
// std::exit ("exit") or by platform::end_process ("end").
#include <cstdlib>
#include <cstring>

#include "core/platform/process_exit.h"
#include "exit_probe_library.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    arm_exit_marker(argv[1]);
    if (std::strcmp(argv[2], "exit") == 0) {
        std::exit(7);
    }
    platform::end_process(7);
}
