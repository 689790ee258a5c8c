#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "game/platform/process_start.h"

extern char** environ;

namespace platform {
namespace {

// What the child writes back through the pipe when a step before the program runs fails.
struct EchecEnfant {
    int etape;
    int erreur;
};
enum Etape : int { kFork = 1, kChdir, kExec };

// Between fork and exec only async-signal-safe calls are allowed: the launcher has threads.
[[noreturn]] void signaler_echec(int pipe_fd, Etape etape) noexcept {
    const EchecEnfant echec{etape, errno};
    [[maybe_unused]] const ssize_t written = write(pipe_fd, &echec, sizeof echec);
    _exit(127);
}

// Ignored signals and the signal mask would survive exec; the new program starts clean.
void reinitialiser_signaux() noexcept {
    for (int sig = 1; sig < NSIG; ++sig) {
        signal(sig, SIG_DFL);  // fails harmlessly for SIGKILL, SIGSTOP and unused numbers
    }
    sigset_t vide;
    sigemptyset(&vide);
    sigprocmask(SIG_SETMASK, &vide, nullptr);
}

void fermer_de(unsigned first, unsigned last, long limite) noexcept {
    if (first > last || close_range(first, last, 0) == 0) {
        return;
    }
    // Kernels without close_range.
    for (long fd = first; fd <= static_cast<long>(last) && fd < limite; ++fd) {
        close(static_cast<int>(fd));
    }
}

// Every descriptor above the standard three, but the report pipe (close-on-exec already). The
// pipe takes a standard number when the launcher runs with some of those closed.
void fermer_descripteurs_herites(int pipe_fd, long limite) noexcept {
    const auto garde = static_cast<unsigned>(pipe_fd);
    if (garde > 3) {
        fermer_de(3, garde - 1, limite);
    }
    fermer_de(std::max(garde + 1, 3U), ~0U, limite);
}

std::string decrire(Etape etape, const DemarrageProcessus& demarrage) {
    switch (etape) {
        case kFork:
            return "fork";
        case kChdir:
            return "chdir " + demarrage.dossier_travail.string();
        case kExec:
            break;
    }
    return "execve " + demarrage.executable.string();
}

}  // namespace

void demarrer_processus_detache(const DemarrageProcessus& demarrage) {
    // Everything the child needs is prepared before fork.
    const std::string executable = demarrage.executable.string();
    const std::string dossier = demarrage.dossier_travail.string();
    char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    std::vector<char*> envp;
    if (demarrage.environnement) {
        for (const std::string& entry : *demarrage.environnement) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
    }
    char** const environment = demarrage.environnement ? envp.data() : environ;
    const long limite = sysconf(_SC_OPEN_MAX);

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
            signaler_echec(report[1], kFork);
        }
        if (program > 0) {
            _exit(0);
        }
        reinitialiser_signaux();
        if (chdir(dossier.c_str()) != 0) {
            signaler_echec(report[1], kChdir);
        }
        fermer_descripteurs_herites(report[1], limite);
        execve(executable.c_str(), argv, environment);
        signaler_echec(report[1], kExec);
    }

    close(report[1]);
    EchecEnfant echec{};
    ssize_t got = 0;
    do {
        got = read(report[0], &echec, sizeof echec);  // end of file: the program runs
    } while (got < 0 && errno == EINTR);
    const int read_error = errno;
    close(report[0]);
    while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (got < 0) {
        throw std::system_error(read_error, std::generic_category(), "read");
    }
    if (got > 0) {
        throw std::system_error(echec.erreur, std::generic_category(),
                                decrire(static_cast<Etape>(echec.etape), demarrage));
    }
}

}  // namespace platform
