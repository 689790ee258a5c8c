#pragma once

#include <QObject>
#include <QString>
#include <chrono>

class QLocalServer;
class QLocalSocket;

// How a second start of the launcher asks the first instance to bring its window forward: a
// local socket (a named pipe on Windows) named from the single-instance guard's name and a
// digest of the user, which only that user may open. On Linux the socket is made in the user's
// own XDG_RUNTIME_DIR where there is one, where no other user can take its name first. The second
// start sends one fixed line and waits for the fixed answer; the first answers once its window was
// asked forward (raise_requested). Any other line is dropped unanswered.
class WindowRaiseChannel : public QObject {
    Q_OBJECT
public:
    // How long a second start waits for the first instance to answer.
    static constexpr std::chrono::milliseconds kAnswerWait{2000};

    explicit WindowRaiseChannel(const QString& guard_name, QObject* parent = nullptr);

    // The channel's name for a guard and a user (platform::user_identity): the guard's name
    // without its namespace, a dot and 16 hexadecimal digits of the user's SHA-256.
    static QString name_for(const QString& guard_name, const QString& user);
    // Where the channel named `name` is listened to: inside `runtime_dir` when that is a folder of
    // this user's alone (platform::is_private_folder), else `name` itself (in the shared
    // temporary folder; a named pipe on Windows).
    static QString address_for(const QString& name, const QString& runtime_dir);
    // The address of this channel, for this user and XDG_RUNTIME_DIR.
    const QString& name() const { return name_; }

    // The first instance: listens from now on. A channel left by an instance that ended
    // without closing it is taken over (the guard says no other instance runs). False, and
    // logged, when it cannot listen: second starts then end unanswered.
    bool listen();

    // A second start: true when the first instance answered within `wait`. Blocks; needs no
    // event loop. Before it asks, it lets the first instance take the foreground.
    bool ask_to_raise(std::chrono::milliseconds wait = kAnswerWait) const;

Q_SIGNALS:
    // A second start asked: the window is to be shown, raised and activated.
    void raise_requested();

private:
    void read_request(QLocalSocket* socket);

    QString name_;
    QLocalServer* server_ = nullptr;
};
