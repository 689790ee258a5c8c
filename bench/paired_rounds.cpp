#include "paired_rounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

QString task_program(const char* self) {
    return QFileInfo(QString::fromLocal8Bit(self)).absolutePath() + QStringLiteral("/vantrel_task");
}

double process_seconds(const Command& command) {
    QProcess process;
    process.setStandardOutputFile(command.output_file.isEmpty() ? QProcess::nullDevice()
                                                                : command.output_file);
    const auto start = std::chrono::steady_clock::now();
    process.start(command.program, command.arguments);
    const bool finished = process.waitForFinished(-1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error(command.program.toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString());
    }
    return seconds;
}

int worker_threads(const Command& command) {
    QProcess process;
    process.setStandardOutputFile(command.output_file.isEmpty() ? QProcess::nullDevice()
                                                                : command.output_file);
    process.start(command.program, command.arguments);
    if (!process.waitForStarted(-1)) {
        throw std::runtime_error(command.program.toStdString() + " did not start");
    }
    const QString tasks = QStringLiteral("/proc/%1/task").arg(process.processId());
    qsizetype most = 0;
    while (!process.waitForFinished(1)) {
        most = std::max(most, QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error(command.program.toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString());
    }
    return static_cast<int>(std::max<qsizetype>(most - 1, 1));
}

std::vector<double> paired_ratios(int rounds, const std::function<double()>& a,
                                  const std::function<double()>& b,
                                  const std::function<void()>& prepare) {
    const auto measure = [&](const std::function<double()>& side) {
        if (prepare) {
            prepare();
        }
        return side();
    };
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double a_value = 0.0;
        double b_value = 0.0;
        if (round % 2 == 0) {
            a_value = measure(a);
            b_value = measure(b);
        } else {
            b_value = measure(b);
            a_value = measure(a);
        }
        ratios.push_back(b_value / a_value);
    }
    return ratios;
}

Spread spread_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    return {values.front(), median, values.back()};
}

namespace {

QString verdict_of(double goal, bool met) {
    if (goal <= 0.0) return QStringLiteral("-");
    return met ? QStringLiteral("PASS") : QStringLiteral("MISS");
}

}  // namespace

void print_ratios(const QString& measure, const std::vector<double>& ratios, double goal) {
    const Spread spread = spread_of(ratios);
    const QString verdict = verdict_of(goal, spread.median >= goal);
    std::printf("%-62s %5.2f  (min %.2f, max %.2f, %zu pairs)", qPrintable(measure), spread.median,
                spread.min, spread.max, ratios.size());
    if (goal > 0.0) {
        std::printf("  goal >= %.2f %s", goal, qPrintable(verdict));
    }
    std::printf("\n");
    std::fflush(stdout);
    record_figure(measure,
                  QStringLiteral("%1 (%2-%3)")
                      .arg(spread.median, 0, 'f', 2)
                      .arg(spread.min, 0, 'f', 2)
                      .arg(spread.max, 0, 'f', 2),
                  goal > 0.0 ? QStringLiteral(">= %1").arg(goal, 0, 'f', 2) : QString(), verdict);
}

void print_figure(const QString& measure, double value, const QString& unit, double most) {
    const QString verdict = verdict_of(most, value <= most);
    const QString shown = QStringLiteral("%1 %2").arg(value, 0, 'f', 2).arg(unit);
    std::printf("%-62s %s", qPrintable(measure), qPrintable(shown));
    if (most > 0.0) {
        std::printf("  goal <= %.2f %s", most, qPrintable(verdict));
    }
    std::printf("\n");
    std::fflush(stdout);
    record_figure(
        measure, shown,
        most > 0.0 ? QStringLiteral("<= %1 %2").arg(most, 0, 'f', 2).arg(unit) : QString(),
        verdict);
}

void record_figure(const QString& measure, const QString& value, const QString& goal,
                   const QString& verdict) {
    const QString table = qEnvironmentVariable("VANTREL_BENCH_TABLE");
    if (table.isEmpty()) return;
    QFile out(table);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw std::runtime_error("cannot write " + table.toStdString());
    }
    out.write(QStringList{measure, value, goal.isEmpty() ? QStringLiteral("-") : goal, verdict}
                  .join('\t')
                  .toUtf8() +
              '\n');
}
