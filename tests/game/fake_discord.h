#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/json_file.h"

// Readable values in test failure messages.
namespace nlohmann {
inline char* toString(const ::Json& value) { return qstrdup(value.dump().c_str()); }
}  // namespace nlohmann

// A Discord application of the tests' own: a QLocalServer on its own thread listening at
// `path`, speaking the local IPC protocol the way `behaviour` says, and recording what its
// clients send. Every connection is served at once, as Discord does. The thread shares nothing
// with the test but what `mutex_` guards and the stop flag, and is joined at the end.
class FakeDiscord {
public:
    enum class Behaviour {
        Answer,            // pings, waits for the pong, READY, then accepts every activity
        Silent,            // reads everything, never answers
        CloseOnHandshake,  // a close frame in answer to the handshake
        ErrorOnHandshake,  // an "ERROR" event in answer to the handshake
        ErrorOnActivity,   // READY, then an "ERROR" answer to the activity
        OversizedFrame,    // a frame header announcing 4 GiB
        LargeReady,        // pings, then a READY of 64 KiB, far beyond any of Discord's own
        PingFlood,         // as Answer, then 2 MiB of pings while it reads nothing more
        AnswerThenClose,   // as Answer, but the activity's answer comes with a close frame
    };

    // The payload of the ping sent before READY; the pong must carry it back.
    static inline const QByteArray kPingPayload = QByteArrayLiteral("{\"probe\":\"ping-42\"}");

    FakeDiscord(const QString& path, Behaviour behaviour);
    ~FakeDiscord();
    FakeDiscord(const FakeDiscord&) = delete;
    FakeDiscord& operator=(const FakeDiscord&) = delete;

    bool listening() const {
        std::lock_guard lock(mutex_);
        return listening_;
    }
    QList<Json> handshakes() const;
    QList<QByteArray> pongs() const;
    QList<Json> activities() const;  // the SET_ACTIVITY frames

private:
    void serve_on_thread(const QString& path);
    void record(QList<Json>& list, Json value);

    const Behaviour behaviour_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable started_;
    bool serving_ = false;  // the server has tried to listen
    bool listening_ = false;
    QList<Json> handshakes_;
    QList<QByteArray> pongs_;
    QList<Json> activities_;
    std::thread thread_;  // last: started once everything it uses exists
};
