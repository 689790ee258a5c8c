#include "served_archive.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "zip_fixture.h"

namespace {
constexpr size_t kPiece = 65536;
}

QByteArray game_release(const QByteArray& marker) {
    const QByteArray data = noise(20 * static_cast<qsizetype>(kPiece), 42);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.zip"));
    write_zip(path, {{"Kalimor/", ""},
                     {"Kalimor/Game.exe", "#!/bin/sh\necho " + marker + "\n", 0100755},
                     {"Kalimor/data/big.bin", data},
                     {"Kalimor/Saves/slot1.sav", "from the archive"},
                     {"Kalimor/www/save/file1.rpgsave", "from the archive"},
                     {"Kalimor/www/index.html", marker}});
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ServedArchive::ServedArchive(QByteArray body, test_answers::ServeOptions options, qint64 gate_at)
    : body_(std::move(body)),
      options_(std::move(options)),
      gate_at_(gate_at),
      state_(std::make_shared<State>()) {}

ServedArchive::~ServedArchive() { open(); }

HttpsTestServer::Handler ServedArchive::handler() const {
    HttpsTestServer::Handler inner = test_answers::serve_bytes(body_, options_);
    return [inner, state = state_, gate_at = gate_at_](const httplib::Request& request,
                                                       httplib::Response& response) {
        {
            const std::lock_guard lock(state->mutex);
            state->ranges << QString::fromStdString(request.get_header_value("Range"));
            state->if_ranges << QString::fromStdString(request.get_header_value("If-Range"));
        }
        inner(request, response);
        if (!response.content_provider_) {
            return;
        }
        const bool whole = response.status == 200;
        response.content_provider_ = [provider = response.content_provider_, state, gate_at, whole](
                                         size_t offset, size_t length, httplib::DataSink& sink) {
            if (whole && gate_at >= 0 && offset >= static_cast<size_t>(gate_at)) {
                std::unique_lock lock(state->mutex);
                state->reached = true;
                state->changed.notify_all();
                // Bounded, so that a test failing before it opens the gate ends instead of
                // leaving the server's shutdown waiting on this answer.
                state->changed.wait_for(lock, std::chrono::seconds(30),
                                        [&] { return state->opened; });
            } else if (!whole && offset == kPiece) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            return provider(offset, length, sink);
        };
    };
}

bool ServedArchive::gate_reached() const {
    const std::lock_guard lock(state_->mutex);
    return state_->reached;
}

void ServedArchive::open() {
    const std::lock_guard lock(state_->mutex);
    state_->opened = true;
    state_->changed.notify_all();
}

QStringList ServedArchive::ranges() const {
    const std::lock_guard lock(state_->mutex);
    return state_->ranges;
}

QStringList ServedArchive::if_ranges() const {
    const std::lock_guard lock(state_->mutex);
    return state_->if_ranges;
}
