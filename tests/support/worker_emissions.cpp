#include "support/worker_emissions.h"

#include "core/worker_signals.h"

void WorkerEmissions::Records::add(const QString& record) {
    std::lock_guard lock(mutex);
    list << record;
}

QStringList WorkerEmissions::Records::all() const {
    std::lock_guard lock(mutex);
    return list;
}

WorkerEmissions::WorkerEmissions(WorkerSignals* signals) {
    // Direct connections record on the emitting thread, in emission order.
    const auto direct = Qt::DirectConnection;
    const std::shared_ptr<Records> records = records_;
    QObject::connect(
        signals, &WorkerSignals::status_updated, signals,
        [records](const QString& text) { records->add(QStringLiteral("status|") + text); }, direct);
    QObject::connect(
        signals, &WorkerSignals::button_updated, signals,
        [records](const QString& label, const QString& colour, bool enabled) {
            records->add(
                QStringLiteral("button|%1|%2|%3")
                    .arg(label, colour, enabled ? QStringLiteral("on") : QStringLiteral("off")));
        },
        direct);
    QObject::connect(
        signals, &WorkerSignals::patchnote_updated, signals,
        [records](const QString& text) { records->add(QStringLiteral("patch|") + text); }, direct);
    QObject::connect(
        signals, &WorkerSignals::title_updated, signals,
        [records](const QString& text) { records->add(QStringLiteral("title|") + text); }, direct);
}

QStringList WorkerEmissions::after_scan() const {
    const QStringList records = all();
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        if (records[i].startsWith(QStringLiteral("title|"))) {
            return records.mid(i + 1);
        }
    }
    return {};
}
