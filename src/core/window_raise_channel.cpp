#include "core/window_raise_channel.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <thread>

#include "core/logging.h"
#include "core/platform/foreground.h"
#include "core/platform/private_folder.h"
#include "core/platform/process_info.h"

namespace {

const QByteArray kRequest = QByteArrayLiteral("VantrelLauncher: raise\n");
const QByteArray kAnswer = QByteArrayLiteral("VantrelLauncher: raised\n");
// A line longer than the request is not the request.
constexpr qsizetype kLongestLine = 64;
// A connection that says nothing is dropped after this.
constexpr int kSilenceMs = 5000;

}  // namespace

WindowRaiseChannel::WindowRaiseChannel(const QString& guard_name, QObject* parent)
    : QObject(parent),
      name_(address_for(name_for(guard_name, QString::fromStdString(platform::user_identity())),
                        qEnvironmentVariable("XDG_RUNTIME_DIR"))) {}

QString WindowRaiseChannel::name_for(const QString& guard_name, const QString& user) {
    // The namespace ("Local\" on Windows) means nothing to a pipe or a socket file; the digest
    // keeps users apart where names are shared by all (pipes, the temporary folder).
    const QString guard = guard_name.mid(guard_name.lastIndexOf(QLatin1Char('\\')) + 1);
    const QByteArray digest =
        QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return guard + QLatin1Char('.') + QString::fromLatin1(digest);
}

QString WindowRaiseChannel::address_for(const QString& name, const QString& runtime_dir) {
    // In the shared temporary folder another local user could make the socket first: the first
    // instance could not listen, and a second start would ask that user's process.
    if (!runtime_dir.isEmpty() && platform::is_private_folder(runtime_dir.toStdString())) {
        return runtime_dir + QLatin1Char('/') + name;
    }
    return name;
}

bool WindowRaiseChannel::listen() {
    if (server_ == nullptr) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = server_->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this,
                        [this, socket] { read_request(socket); });
                QTimer::singleShot(kSilenceMs, socket, &QLocalSocket::abort);
                read_request(socket);
            }
        });
    }
    if (server_->isListening()) {
        return true;
    }
    // A socket file left by a crash is replaced: the user-only socket is made aside and renamed
    // onto the name.
    if (!server_->listen(name_)) {
        vlog::warning(QStringLiteral("Canal du second démarrage indisponible (%1) : %2")
                          .arg(name_, server_->errorString()));
        return false;
    }
    return true;
}

void WindowRaiseChannel::read_request(QLocalSocket* socket) {
    // Read from the socket's buffer without taking: the line may come in pieces.
    const QByteArray line = socket->peek(kLongestLine + 1);
    if (!line.contains('\n')) {
        if (line.size() > kLongestLine) {
            socket->abort();
        }
        return;
    }
    socket->readAll();
    if (line != kRequest) {
        socket->abort();
        return;
    }
    Q_EMIT raise_requested();
    socket->write(kAnswer);
    socket->disconnectFromServer();  // after the answer is written
}

bool WindowRaiseChannel::ask_to_raise(std::chrono::milliseconds wait) const {
    const QDeadlineTimer deadline(wait);
    QLocalSocket socket;
    // A first instance that just took the guard may not listen yet: tried again until the
    // deadline.
    for (;;) {
        socket.connectToServer(name_);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        socket.abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    platform::allow_foreground_for_pipe_server(
        static_cast<std::intptr_t>(socket.socketDescriptor()));
    socket.write(kRequest);
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= kLongestLine) {
        socket.flush();
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
        answer += socket.readAll();
    }
    return answer == kAnswer;
}
