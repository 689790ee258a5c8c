#include "paired_rounds.h"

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

void print_ratios(const QString& measure, const std::vector<double>& ratios, double goal) {
    const Spread spread = spread_of(ratios);
    std::printf("%-62s %5.2f  (min %.2f, max %.2f, %zu pairs)", qPrintable(measure), spread.median,
                spread.min, spread.max, ratios.size());
    if (goal > 0.0) {
        std::printf("  goal >= %.2f %s", goal, spread.median >= goal ? "PASS" : "MISS");
    }
    std::printf("\n");
    std::fflush(stdout);
}
