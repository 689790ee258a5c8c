#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

class WorkerSignals;

// Every status, button, patch-note and title emission of `signals`, in the order emitted, from
// any thread, as "status|text", "button|label|colour|on", "patch|text" and "title|text". The
// records are shared with the connections, so a worker emitting after this object is gone
// writes into records that still exist.
class WorkerEmissions {
public:
    explicit WorkerEmissions(WorkerSignals* signals);

    QStringList all() const { return records_->all(); }
    QStringList first(qsizetype count) const { return all().mid(0, count); }
    qsizetype size() const { return all().size(); }
    // What came after the last title, the end of a local status scan.
    QStringList after_scan() const;

private:
    struct Records {
        void add(const QString& record);
        QStringList all() const;
        mutable std::mutex mutex;
        QStringList list;
    };
    std::shared_ptr<Records> records_ = std::make_shared<Records>();
};
