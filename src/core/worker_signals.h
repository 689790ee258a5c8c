#pragma once

#include <QObject>
#include <QString>

// The bridge through which worker threads reach the interface. Emissions from a worker are
// queued to the UI thread and delivered in the order emitted.
class WorkerSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void status_updated(const QString& text);
    void progress_text_updated(const QString& percentage, const QString& speed);
    void progress_val_updated(double fraction);
    void button_updated(const QString& label, const QString& colour, bool enabled);
    void patchnote_updated(const QString& text);
    void title_updated(const QString& text);
    void quit_app();
};
