#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// What the benchmarks share: whole processes timed the same way on both sides, rounds paired
// in alternating order, and the spread of the paired ratios printed against a goal.

// A process to run: its program, its arguments, and where its standard output goes (empty:
// discarded, as a file write the process makes itself).
struct Command {
    QString program;
    QStringList arguments;
    QString output_file;
};

// The launcher's side of a comparison: vantrel_task, beside the benchmark whose argv[0] is
// `self`.
QString task_program(const char* self);

// Wall seconds from the start of `command` to its end; throws when it fails.
double process_seconds(const Command& command);

// Runs `command` once, untimed, and returns the most threads it had at once besides its main
// one (sampled every millisecond from /proc): how many processes a reference gets, so that
// both sides use as many cores. At least 1.
int worker_threads(const Command& command);

// `rounds` pairs of measures of A and B: A first in even pairs, B first in odd ones, so that a
// drift of the machine or a warm cache favours neither. `prepare` runs before every measure,
// untimed (removing what the previous one wrote). Returns B's measure divided by A's, pair by
// pair: with times, A's speed relative to B's.
std::vector<double> paired_ratios(int rounds, const std::function<double()>& a,
                                  const std::function<double()>& b,
                                  const std::function<void()>& prepare = {});

struct Spread {
    double min;
    double median;
    double max;
};
Spread spread_of(std::vector<double> values);

// One line: the median ratio, its min and max, and against a goal (none when 0) PASS or MISS,
// judged on the median. The line goes into the closing table too.
void print_ratios(const QString& measure, const std::vector<double>& ratios, double goal);

// A figure that is not a ratio (seconds, MiB): one line, and one row of the closing table;
// against a goal (none when 0) that it must not exceed, PASS or MISS.
void print_figure(const QString& measure, double value, const QString& unit, double most = 0.0);

// scripts/bench.sh's closing table: each printed figure is appended as one tab-separated row
// (figure, value, goal, PASS/MISS/-) to the file VANTREL_BENCH_TABLE names, when it is set.
void record_figure(const QString& measure, const QString& value, const QString& goal,
                   const QString& verdict);
