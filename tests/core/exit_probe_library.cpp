// A shared library whose static destructor leaves a marker file: it runs when the process ends
// through exit handlers (and, on Windows, a DLL's detach code), and must not after end_process.
#include "exit_probe_library.h"

#include <cstdio>
#include <string>

namespace {

struct Marker {
    std::string path;
    ~Marker() {
        if (!path.empty()) {
            if (std::FILE* file = std::fopen(path.c_str(), "w")) {
                std::fclose(file);
            }
        }
    }
};

Marker marker;

}  // namespace

void arm_exit_marker(const char* path) { marker.path = path; }
