// The work pool: jobs taken in order, the lowest failure kept whatever the threads met first,
// stops reaching jobs not yet started and jobs running, chains kept on one thread, the wait
// for the first jobs, and no thread left behind. Run under ThreadSanitizer too.
#ifndef _WIN32
#include <sched.h>
#endif

#include <QTest>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/usable_cores.h"
#include "core/work_pool.h"

namespace {

struct JobFailure : std::runtime_error {
    JobFailure(std::size_t failed_job, int failure_code)
        : std::runtime_error("job " + std::to_string(failed_job)),
          job(failed_job),
          code(failure_code) {}
    std::size_t job;
    int code;
};

// Until `done` holds; the pool's own answers are the signals, so no timing is involved.
template <class Done>
void wait_until(Done done) {
    while (!done()) std::this_thread::yield();
}

// What ran, in the order the jobs began.
struct Ran {
    void add(std::size_t job) {
        const std::lock_guard lock(mutex);
        jobs.push_back(job);
    }
    std::vector<std::size_t> sorted() {
        const std::lock_guard lock(mutex);
        std::vector<std::size_t> all = jobs;
        std::sort(all.begin(), all.end());
        return all;
    }
    std::mutex mutex;
    std::vector<std::size_t> jobs;
};

std::vector<std::size_t> up_to(std::size_t count) {
    std::vector<std::size_t> jobs(count);
    for (std::size_t i = 0; i < count; ++i) jobs[i] = i;
    return jobs;
}

}  // namespace

class TestWorkPool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every job once; on one thread in job order; each worker's state is used by one thread.
    void every_job_once_data() {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("jobs");
        QTest::newRow("one thread") << 1 << 50;
        QTest::newRow("four threads") << 4 << 500;
        QTest::newRow("more threads than jobs") << 8 << 3;
        QTest::newRow("zero jobs") << 4 << 0;
    }
    void every_job_once() {
        QFETCH(int, threads);
        QFETCH(int, jobs);
        const auto count = static_cast<std::size_t>(jobs);
        Ran ran;
        std::vector<std::size_t> per_worker(static_cast<std::size_t>(threads), 0);  // no lock
        WorkPool pool(count);
        const std::size_t started =
            pool.start(static_cast<std::size_t>(threads), [&](std::size_t job, std::size_t worker) {
                ran.add(job);
                ++per_worker.at(worker);
            });
        QCOMPARE(started, std::min<std::size_t>(static_cast<std::size_t>(threads), count));
        QVERIFY(!pool.join());
        QCOMPARE(ran.sorted(), up_to(count));
        if (threads == 1) QCOMPARE(ran.jobs, up_to(count));
        std::size_t total = 0;
        for (std::size_t w = 0; w < per_worker.size(); ++w) {
            QVERIFY(w < started || per_worker[w] == 0);
            total += per_worker[w];
        }
        QCOMPARE(total, count);
    }

    // One index for all threads: while job 0 is held, the other thread takes every later job
    // (a thread given a share of its own would hold some of them back with it).
    void a_held_job_holds_no_other() {
        std::atomic<std::size_t> others_done{0};
        WorkPool pool(40);
        pool.start(2, [&](std::size_t job, std::size_t) {
            if (job == 0) {
                wait_until([&] { return others_done.load() == 39; });
            } else {
                ++others_done;
            }
        });
        QVERIFY(!pool.join());
    }

    // Two jobs fail; the lower one's failure is the answer whichever failed first.
    void lowest_failure_wins_data() {
        QTest::addColumn<bool>("lower_fails_first");
        QTest::newRow("the lower first") << true;
        QTest::newRow("the higher first") << false;
    }
    void lowest_failure_wins() {
        QFETCH(bool, lower_fails_first);
        std::atomic<bool> second_began{false};
        std::atomic<bool> lower_cancelled{false};
        WorkPool pool(4);
        pool.start(2, [&](std::size_t job, std::size_t) {
            if (job == 0) {
                if (lower_fails_first) {
                    wait_until([&] { return second_began.load(); });
                } else {  // the higher failure known: it cancels job 2, not this one
                    wait_until([&] { return pool.cancelled(2); });
                    lower_cancelled = pool.cancelled(0);
                }
                throw JobFailure(0, 10);
            }
            if (job == 1) {
                second_began = true;
                if (lower_fails_first) wait_until([&] { return pool.cancelled(1); });
                throw JobFailure(1, 11);
            }
        });
        const auto failure = pool.join();
        QVERIFY(failure);
        QVERIFY(!lower_cancelled);
        QCOMPARE(failure->job, std::size_t{0});
        try {
            std::rethrow_exception(failure->error);
        } catch (const JobFailure& carried) {
            QCOMPARE(carried.job, std::size_t{0});
            QCOMPARE(carried.code, 10);
        }
    }

    // A failure: the jobs before it run, those after it never begin, one running asks and ends.
    void failure_stops_later_jobs_only() {
        Ran ran;
        std::atomic<bool> later_running{false};
        WorkPool pool(200);
        pool.start(2, [&](std::size_t job, std::size_t) {
            ran.add(job);
            if (job == 5) {
                later_running = true;
                wait_until([&] { return pool.cancelled(5); });  // as a long digest would
            }
            if (job == 4) {
                wait_until([&] { return later_running.load(); });
                throw JobFailure(4, 0);
            }
        });
        const auto failure = pool.join();
        QVERIFY(failure);
        QCOMPARE(failure->job, std::size_t{4});
        QCOMPARE(ran.sorted(), up_to(6));
    }

    // A stop raised by a job: nothing begins after it, and the jobs running see it.
    void stop_reaches_jobs_not_begun_data() {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("four threads") << 4;
    }
    void stop_reaches_jobs_not_begun() {
        QFETCH(int, threads);
        Ran ran;
        WorkPool pool(1000);
        pool.start(static_cast<std::size_t>(threads), [&](std::size_t job, std::size_t) {
            ran.add(job);
            if (job == 0) pool.stop();
            wait_until([&] { return pool.cancelled(job); });
        });
        QVERIFY(!pool.join());
        QVERIFY(ran.jobs.size() <= static_cast<std::size_t>(threads));
        if (threads == 1) QCOMPARE(ran.jobs, up_to(1));
    }

    // What a job throws comes back as it was, by run_jobs too, whatever its type.
    void exceptions_are_carried() {
        try {
            run_jobs(10, 3, [](std::size_t job) {
                if (job == 7) throw JobFailure(7, 42);
            });
            QFAIL("no failure came back");
        } catch (const JobFailure& carried) {
            QCOMPARE(carried.job, std::size_t{7});
            QCOMPARE(carried.code, 42);
        }
        try {
            run_jobs(3, 1, [](std::size_t job) {
                if (job == 1) throw 5;
            });
            QFAIL("no failure came back");
        } catch (int carried) {
            QCOMPARE(carried, 5);
        }
        std::atomic<int> calls{0};
        run_jobs(0, 4, [&](std::size_t) { ++calls; });
        QCOMPARE(calls.load(), 0);
    }

    // Chains: each on one thread in its order, taken in the order given; the wait for the
    // first jobs answers in job order, and false once a job has failed.
    void chains_and_the_wait_for_the_first() {
        // Jobs 0 and 5 would write one file: one chain, the largest first.
        const std::vector<std::vector<std::size_t>> chains{{0, 5}, {3}, {1}, {4}, {2}};
        std::mutex mutex;
        std::vector<std::size_t> worker_of(6, 99);
        std::vector<std::size_t> order;
        std::atomic<int> others_done{0};
        WorkPool pool(chains);
        pool.start(3, [&](std::size_t job, std::size_t worker) {
            if (job == 0) wait_until([&] { return others_done.load() == 4; });
            const std::lock_guard lock(mutex);
            worker_of[job] = worker;
            order.push_back(job);
            if (job != 0 && job != 5) ++others_done;
        });
        // Jobs 1 to 4 end before job 0: the wait is for jobs 0, 1 and 2, not for any three.
        QVERIFY(pool.wait_for_first(3));
        {
            const std::lock_guard lock(mutex);
            for (std::size_t job = 0; job < 3; ++job) QVERIFY(worker_of[job] != 99);
        }
        QVERIFY(pool.wait_for_first(6));
        QVERIFY(!pool.join());
        QCOMPARE(worker_of[5], worker_of[0]);
        QVERIFY(std::find(order.begin(), order.end(), 0) <
                std::find(order.begin(), order.end(), 5));

        WorkPool failing(std::vector<std::vector<std::size_t>>{{2}, {1}, {0}});
        failing.start(1, [](std::size_t job, std::size_t) {
            if (job == 1) throw JobFailure(1, 0);
        });
        QVERIFY(!failing.wait_for_first(3));
        const auto failure = failing.join();
        QVERIFY(failure);
        QCOMPARE(failure->job, std::size_t{1});
    }

    // The tick comes on the calling thread while a job runs; the job waits for it.
    void join_ticks_while_jobs_run() {
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> ticks{0};
        WorkPool pool(2);
        pool.start(2, [&](std::size_t, std::size_t) { wait_until([&] { return ticks > 0; }); });
        QVERIFY(!pool.join(std::chrono::milliseconds(1), [&] {
            QCOMPARE(std::this_thread::get_id(), caller);
            ++ticks;
        }));
        QVERIFY(ticks > 0);
    }

    // A pool left without a join (its caller failed) stops and joins on its way out.
    void leaving_stops_and_joins() {
        std::atomic<int> began{0};
        std::atomic<int> ended{0};
        {
            WorkPool pool(100);
            pool.start(2, [&](std::size_t job, std::size_t) {
                ++began;
                wait_until([&] { return pool.cancelled(job); });
                ++ended;
            });
            wait_until([&] { return began > 0; });
        }
        QCOMPARE(ended.load(), began.load());
        QVERIFY(began <= 2);
    }

    void thread_counts() {
        QCOMPARE(pool_threads(3), std::size_t{3});
        QCOMPARE(pool_threads(9, 4), std::size_t{9});  // what is asked is taken as asked
        QVERIFY(pool_threads(0, 4) >= 1 && pool_threads(0, 4) <= 4);
        QCOMPARE(pool_threads(0), platform::usable_cores());
#ifndef _WIN32
        // Bound to one core (taskset, a container): one thread, whatever the machine has.
        cpu_set_t before;
        QCOMPARE(sched_getaffinity(0, sizeof(before), &before), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (std::size_t core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &before)) {
                CPU_SET(core, &one);
                break;
            }
        }
        QCOMPARE(sched_setaffinity(0, sizeof(one), &one), 0);
        const std::size_t bound = pool_threads(0);
        QCOMPARE(sched_setaffinity(0, sizeof(before), &before), 0);
        QCOMPARE(bound, std::size_t{1});
#endif
    }
};

QTEST_GUILESS_MAIN(TestWorkPool)
#include "tst_work_pool.moc"
