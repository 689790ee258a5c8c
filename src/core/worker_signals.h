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
    // Beyond the seven above: the bytes done and expected of a download and its seconds left
    // (negative while unknown), which the window words in its language of the moment.
    void progress_detail_updated(qint64 written, qint64 total, double seconds_left);
    // A line for the player when the window is out of sight (an install ended, say).
    void notice_updated(const QString& text);
    // What lies behind the status just emitted (the reason, the library's words, the address),
    // for its tooltip: the status line keeps to what happened and what to do.
    void status_detail_updated(const QString& detail);
};
