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
// judged on the median.
void print_ratios(const QString& measure, const std::vector<double>& ratios, double goal);
