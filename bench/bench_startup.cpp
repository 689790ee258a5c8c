// Start-up: from exec to the window mapped on the X server, the packaged launcher against a
// bare Qt Widgets window (bare_window), both whole processes started and watched the same way:
// this program listens to the root window for the first MapNotify after it spawns the process,
// counts the shared libraries the process has loaded by then, and kills it. Only a window of at
// least 320 x 240 counts (the launcher's smallest), so that a tray icon's does not.
// Goal: the launcher within 1.5 times the bare window's time (a speed ratio of at least 0.67).
// Then the idle memory: the resident set 2 s after the window is mapped (the launcher's update
// check done by then), a few starts each. Goal: within 1.5 times the bare window's (0.67).
// Then, with no goal, the same against a window with a label and a text box (text_window), and
// that window against the bare one: what text alone costs, and what the launcher adds to it.
// Needs DISPLAY (scripts/bench.sh runs it under xvfb-run) and VANTREL_BENCH_LAUNCHER;
// VANTREL_BENCH_REFERENCE names another reference (scripts/bench-windows.sh: both under Wine).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "paired_rounds.h"

extern char** environ;

namespace {

constexpr int kRounds = 20;
constexpr int kMemoryRounds = 3;
constexpr std::chrono::seconds kIdleWait{2};

struct Start {
    double seconds;  // exec to the first window mapped
    int libraries;   // shared objects mapped by then
};

int shared_libraries(pid_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) {
        return -1;
    }
    QSet<QByteArray> names;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        // Under Wine, the Windows libraries too.
        if (slash >= 0 && (line.contains(".so") || line.endsWith(".dll"))) {
            names.insert(line.mid(slash));
        }
    }
    return static_cast<int>(names.size());
}

double resident_kib(pid_t pid) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the resident set of a process");
    }
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Rss:")) {
            return line.mid(4).trimmed().split(' ').front().toDouble();
        }
    }
    throw std::runtime_error("no Rss in smaps_rollup");
}

class MapWatch {
public:
    MapWatch() : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        if (xcb_connection_has_error(connection_.get()) != 0) {
            throw std::runtime_error("no X server (DISPLAY)");
        }
        const xcb_screen_t* screen =
            xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_.get(), screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_.get());
    }

    Start run(const QString& program) { return run(program, {}); }

    // Resident KiB of the process kIdleWait after its window was mapped.
    double idle_kib(const QString& program) {
        double kib = 0.0;
        run(program, [&kib](pid_t pid) {
            std::this_thread::sleep_for(kIdleWait);
            kib = resident_kib(pid);
        });
        return kib;
    }

private:
    // `mapped` runs once the window is mapped, before the process is killed.
    Start run(const QString& program, const std::function<void(pid_t)>& mapped) {
        const QByteArray path = QFile::encodeName(program);
        char* const argv[] = {const_cast<char*>(path.constData()), nullptr};
        // Both sides write their output nowhere, as a launcher started from a desktop does.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const auto start = std::chrono::steady_clock::now();
        const int spawned = posix_spawn(&pid, path.constData(), &quiet, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) {
            throw std::runtime_error("cannot start " + program.toStdString());
        }
        wait_for_map(pid, program);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int libraries = shared_libraries(pid);
        if (mapped) {
            mapped(pid);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return {seconds, libraries};
    }

    bool is_window_sized(xcb_window_t window) {
        const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection_.get(), xcb_get_geometry(connection_.get(), window),
                                   nullptr),
            &std::free);
        return geometry && geometry->width >= 320 && geometry->height >= 240;
    }

    // Returns at the first MapNotify of a window of that size. A process that ends first (a second
    // launcher ends at once while another instance holds the single-instance lock) would otherwise
    // be waited for forever.
    void wait_for_map(pid_t pid, const QString& program) {
        for (;;) {
            while (const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{
                xcb_poll_for_event(connection_.get()), &std::free}) {
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                    is_window_sized(
                        reinterpret_cast<xcb_map_notify_event_t*>(event.get())->window)) {
                    return;
                }
            }
            if (xcb_connection_has_error(connection_.get()) != 0) {
                throw std::runtime_error("the X server went away");
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                throw std::runtime_error(program.toStdString() +
                                         " ended before mapping a window (another instance "
                                         "running?)");
            }
            pollfd readable{xcb_get_file_descriptor(connection_.get()), POLLIN, 0};
            poll(&readable, 1, 50);  // an event ends the wait at once
        }
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
};

// One program started in turn against another: the paired speed ratios of their maps, then of
// their idle memory, each printed against its goal (none when 0).
struct Side {
    QString program;
    QString name;
};

void compare(MapWatch& watch, const Side& a, const Side& b, double goal) {
    std::vector<double> a_s;
    std::vector<double> b_s;
    Start a_last{};
    Start b_last{};
    const auto timed = [&watch](const QString& program, std::vector<double>& times, Start& last) {
        return [&] {
            last = watch.run(program);
            times.push_back(last.seconds);
            return last.seconds;
        };
    };
    const std::vector<double> ratios =
        paired_ratios(kRounds, timed(a.program, a_s, a_last), timed(b.program, b_s, b_last));
    const auto print_map = [](const Side& side, const std::vector<double>& times,
                              const Start& last) {
        print_figure(QStringLiteral("start-up, exec to window mapped: %1 (median)").arg(side.name),
                     spread_of(times).median * 1e3,
                     QStringLiteral("ms, %1 libraries").arg(last.libraries));
    };
    print_map(a, a_s, a_last);
    print_map(b, b_s, b_last);
    print_ratios(QStringLiteral("start-up: %1 vs %2 (speed)").arg(a.name, b.name), ratios, goal);

    std::vector<double> a_kib;
    std::vector<double> b_kib;
    const auto idle = [&watch](const QString& program, std::vector<double>& kib) {
        return [&] {
            kib.push_back(watch.idle_kib(program));
            return kib.back();
        };
    };
    const std::vector<double> memory =
        paired_ratios(kMemoryRounds, idle(a.program, a_kib), idle(b.program, b_kib));
    const auto print_idle = [](const Side& side, const std::vector<double>& kib) {
        print_figure(QStringLiteral("idle resident memory: %1 (median)").arg(side.name),
                     spread_of(kib).median / 1024.0, QStringLiteral("MiB"));
    };
    print_idle(a, a_kib);
    print_idle(b, b_kib);
    print_ratios(QStringLiteral("idle resident memory: %1 vs %2").arg(a.name, b.name), memory,
                 goal);
}

}  // namespace

int main(int, char** argv) {
    try {
        if (qEnvironmentVariable("DISPLAY").isEmpty()) {
            std::printf(
                "start-up: skipped (no DISPLAY; scripts/bench.sh runs it under xvfb-run)\n");
            return EXIT_SUCCESS;
        }
        const Side launcher{qEnvironmentVariable("VANTREL_BENCH_LAUNCHER"),
                            QStringLiteral("launcher")};
        if (!QFileInfo(launcher.program).isExecutable()) {
            throw std::runtime_error(
                "VANTREL_BENCH_LAUNCHER is no executable (run scripts/bench.sh)");
        }
        const QString here = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
        const QString reference = qEnvironmentVariable("VANTREL_BENCH_REFERENCE");
        const Side bare{reference.isEmpty() ? here + QStringLiteral("/bare_window") : reference,
                        QStringLiteral("bare Qt window")};
        MapWatch watch;
        watch.run(launcher.program);  // warms the page cache
        watch.run(bare.program);
        compare(watch, launcher, bare, 0.67);
        if (reference.isEmpty()) {
            // Where the gap is: text alone, then the launcher's own work beyond it. No goals.
            const Side text{here + QStringLiteral("/text_window"), QStringLiteral("text window")};
            watch.run(text.program);
            compare(watch, text, bare, 0.0);
            compare(watch, launcher, text, 0.0);
        }
        return EXIT_SUCCESS;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_startup: %s\n", failure.what());
        return EXIT_FAILURE;
    }
}
