#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/platform/process_start.h"

extern char** environ;

namespace platform {
namespace {

// What the child writes back through the pipe when a step before the program runs fails.
struct ChildFailure {
    int step;
    int error_number;
};
enum Step : int { Fork = 1, Chdir, Exec };

// Between fork and exec only async-signal-safe calls are allowed: the launcher has threads.
[[noreturn]] void report_failure(int pipe_fd, Step step) noexcept {
    const ChildFailure failure{step, errno};
    [[maybe_unused]] const ssize_t written = write(pipe_fd, &failure, sizeof failure);
    _exit(127);
}

// Ignored signals and the signal mask would survive exec; the new program starts clean.
void reset_signals() noexcept {
    for (int sig = 1; sig < NSIG; ++sig) {
        signal(sig, SIG_DFL);  // fails harmlessly for SIGKILL, SIGSTOP and unused numbers
    }
    sigset_t empty_set;
    sigemptyset(&empty_set);
    sigprocmask(SIG_SETMASK, &empty_set, nullptr);
}

void close_range_from(unsigned first, unsigned last, long descriptor_limit) noexcept {
    if (first > last || close_range(first, last, 0) == 0) {
        return;
    }
    // Kernels without close_range.
    for (long fd = first; fd <= static_cast<long>(last) && fd < descriptor_limit; ++fd) {
        close(static_cast<int>(fd));
    }
}

// Every descriptor above the standard three, but the report pipe (close-on-exec already). The
// pipe takes a standard number when the launcher runs with some of those closed.
void close_inherited_descriptors(int pipe_fd, long descriptor_limit) noexcept {
    const auto kept = static_cast<unsigned>(pipe_fd);
    if (kept > 3) {
        close_range_from(3, kept - 1, descriptor_limit);
    }
    close_range_from(std::max(kept + 1, 3U), ~0U, descriptor_limit);
}

std::string describe_step(Step step, const ProcessStart& start) {
    switch (step) {
        case Fork: return "fork";
        case Chdir: return "chdir " + start.working_dir.string();
        case Exec: break;
    }
    return "execve " + start.executable.string();
}

}  // namespace

void start_detached(const ProcessStart& start) {
    // Everything the child needs is prepared before fork.
    const std::string executable = start.executable.string();
    const std::string folder_path = start.working_dir.string();
    char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    std::vector<char*> envp;
    if (start.environment_entries) {
        for (const std::string& entry : *start.environment_entries) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
    }
    char** const environment = start.environment_entries ? envp.data() : environ;
    const long descriptor_limit = sysconf(_SC_OPEN_MAX);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    const pid_t intermediate = fork();
    if (intermediate < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        throw std::system_error(error, std::generic_category(), "fork");
    }
    if (intermediate == 0) {
        // A new session, then a second fork: the program is nobody's child here and never
        // becomes a zombie of the launcher, nor gets the launcher's terminal.
        close(report[0]);
        setsid();
        const pid_t program = fork();
        if (program < 0) {
            report_failure(report[1], Fork);
        }
        if (program > 0) {
            _exit(0);
        }
        reset_signals();
        if (chdir(folder_path.c_str()) != 0) {
            report_failure(report[1], Chdir);
        }
        close_inherited_descriptors(report[1], descriptor_limit);
        execve(executable.c_str(), argv, environment);
        report_failure(report[1], Exec);
    }

    close(report[1]);
    ChildFailure failure{};
    ssize_t got = 0;
    do {
        got = read(report[0], &failure, sizeof failure);  // end of file: the program runs
    } while (got < 0 && errno == EINTR);
    const int read_error = errno;
    close(report[0]);
    while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (got < 0) {
        throw std::system_error(read_error, std::generic_category(), "read");
    }
    if (got > 0) {
        throw std::system_error(failure.error_number, std::generic_category(),
                                describe_step(static_cast<Step>(failure.step), start));
    }
}

bool start_refused_as_held(const std::system_error& refusal) {
    return refusal.code() == std::errc::text_file_busy;
}

}  // namespace platform
