#pragma once

#include <QByteArray>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "support/https_test_server.h"

// An archive served by the test server that records the "Range" and "If-Range" of every
// request. With a gate, a whole (200) answer stops after `gate_at` bytes until open(), so a
// test can pause or cancel while the worker waits for its next chunk. A ranged (206) answer
// waits 0.3 s after its first 64 KiB, so the worker reports progress during a resume.
// A game release as the server ships it: one top folder holding the game (its Game.exe prints
// `marker`), its data (incompressible, so the archive spans 20 chunks of 64 KiB) and save
// folders that an install must never copy.
QByteArray game_release(const QByteArray& marker);

class ServedArchive {
public:
    explicit ServedArchive(QByteArray body, test_answers::ServeOptions options = {},
                           qint64 gate_at = -1);
    ~ServedArchive();  // opens the gate, so the server can stop
    ServedArchive(const ServedArchive&) = delete;
    ServedArchive& operator=(const ServedArchive&) = delete;

    HttpsTestServer::Handler handler() const;

    bool gate_reached() const;  // everything before the gate was sent
    void open();

    QStringList ranges() const;     // "" for a request without one
    QStringList if_ranges() const;  // idem

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool opened = false;
        QStringList ranges;
        QStringList if_ranges;
    };
    QByteArray body_;
    test_answers::ServeOptions options_;
    qint64 gate_at_;
    std::shared_ptr<State> state_;
};
