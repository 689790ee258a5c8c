#include "fake_discord.h"

#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <memory>

namespace {

enum Opcode : quint32 { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

QByteArray frame(quint32 opcode, const QByteArray& payload) {
    QByteArray header(8, Qt::Uninitialized);
    qToLittleEndian<quint32>(opcode, header.data());
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), header.data() + 4);
    return header + payload;
}

void send_frame(QLocalSocket* socket, quint32 opcode, const QByteArray& payload) {
    socket->write(frame(opcode, payload));
    socket->flush();
}

void send_json(QLocalSocket* socket, quint32 opcode, const Json& payload) {
    send_frame(socket, opcode, QByteArray::fromStdString(payload.dump()));
}

const Json kError = {{"code", 4000}, {"message", "Invalid Client ID"}};

}  // namespace

FakeDiscord::FakeDiscord(const QString& path, Behaviour behaviour)
    : behaviour_(behaviour), thread_([this, path] { serve_on_thread(path); }) {
    std::unique_lock lock(mutex_);
    started_.wait(lock, [this] { return serving_; });
}

FakeDiscord::~FakeDiscord() {
    stop_ = true;
    thread_.join();
}

QList<Json> FakeDiscord::handshakes() const {
    std::lock_guard lock(mutex_);
    return handshakes_;
}

QList<QByteArray> FakeDiscord::pongs() const {
    std::lock_guard lock(mutex_);
    return pongs_;
}

QList<Json> FakeDiscord::activities() const {
    std::lock_guard lock(mutex_);
    return activities_;
}

void FakeDiscord::record(QList<Json>& list, Json value) {
    std::lock_guard lock(mutex_);
    list.append(std::move(value));
}

void FakeDiscord::serve_on_thread(const QString& path) {
    QEventLoop loop;
    QLocalServer listener;  // parent of the connections' sockets
    QLocalServer* const server = &listener;
    QLocalServer::removeServer(path);
    {
        std::lock_guard lock(mutex_);
        listening_ = server->listen(path);
        serving_ = true;
    }
    started_.notify_all();
    QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            enum class Stage { Handshake, Pong, Ready };
            auto stage = std::make_shared<Stage>(Stage::Handshake);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [=, this] {
                *buffer += socket->readAll();
                while (buffer->size() >= 8) {
                    const auto opcode = qFromLittleEndian<quint32>(buffer->constData());
                    const auto length =
                        static_cast<qsizetype>(qFromLittleEndian<quint32>(buffer->constData() + 4));
                    if (buffer->size() < 8 + length) {
                        return;
                    }
                    const QByteArray payload = buffer->mid(8, length);
                    buffer->remove(0, 8 + length);
                    if (*stage == Stage::Handshake && opcode == Handshake) {
                        record(handshakes_, parse_json_object(payload));
                        switch (behaviour_) {
                            case Behaviour::Answer:
                            case Behaviour::ErrorOnActivity:
                            case Behaviour::LargeReady:
                            case Behaviour::PingFlood:
                            case Behaviour::AnswerThenClose:
                                send_frame(socket, Ping, kPingPayload);
                                *stage = Stage::Pong;
                                break;
                            case Behaviour::Silent: *stage = Stage::Ready; break;
                            case Behaviour::CloseOnHandshake:
                                send_json(socket, Close, kError);
                                break;
                            case Behaviour::ErrorOnHandshake:
                                send_json(
                                    socket, Frame,
                                    {{"cmd", "DISPATCH"}, {"evt", "ERROR"}, {"data", kError}});
                                break;
                            case Behaviour::OversizedFrame:
                                socket->write(QByteArray(4, '\x01') + QByteArray(4, '\xff'));
                                socket->flush();
                                break;
                        }
                    } else if (*stage == Stage::Pong && opcode == Pong) {
                        {
                            std::lock_guard lock(mutex_);
                            pongs_.append(payload);
                        }
                        Json ready = {
                            {"cmd", "DISPATCH"},
                            {"evt", "READY"},
                            {"data", {{"v", 1}, {"user", {{"id", "1"}, {"username", "fake"}}}}},
                            {"nonce", nullptr}};
                        if (behaviour_ == Behaviour::LargeReady) {
                            ready["data"]["padding"] = std::string(64 * 1024, 'x');
                        }
                        send_json(socket, Frame, ready);
                        *stage = Stage::Ready;
                    } else if (*stage == Stage::Ready && opcode == Frame) {
                        const Json command = parse_json_object(payload);
                        if (command.value("cmd", "") != "SET_ACTIVITY") {
                            continue;
                        }
                        record(activities_, command);
                        const Json answer = {{"cmd", "SET_ACTIVITY"},
                                             {"data", Json::object()},
                                             {"evt", nullptr},
                                             {"nonce", command.value("nonce", "")}};
                        if (behaviour_ == Behaviour::AnswerThenClose) {
                            // One write: the client reads both at once.
                            socket->write(frame(Frame, QByteArray::fromStdString(answer.dump())) +
                                          frame(Close, QByteArray::fromStdString(kError.dump())));
                            socket->flush();
                        } else if (behaviour_ == Behaviour::Answer ||
                                   behaviour_ == Behaviour::PingFlood) {
                            send_json(socket, Frame, answer);
                            if (behaviour_ == Behaviour::PingFlood) {
                                // Reads nothing more: Qt stops taking bytes from the system too.
                                socket->disconnect();
                                socket->setReadBufferSize(1);
                                for (int i = 0; i < 128; ++i) {
                                    send_frame(socket, Ping, QByteArray(16000, 'p'));
                                }
                                return;
                            }
                        } else if (behaviour_ == Behaviour::ErrorOnActivity) {
                            send_json(socket, Frame,
                                      {{"cmd", "SET_ACTIVITY"},
                                       {"data", kError},
                                       {"evt", "ERROR"},
                                       {"nonce", command.value("nonce", "")}});
                        }
                    }
                }
            });
        }
    });

    // The test's only word to this thread is the stop flag, looked at every few milliseconds.
    QTimer stop_check;
    QObject::connect(&stop_check, &QTimer::timeout, &loop, [this, &loop] {
        if (stop_) {
            loop.quit();
        }
    });
    stop_check.start(5);
    loop.exec();
}
