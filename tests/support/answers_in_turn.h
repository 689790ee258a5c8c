#pragma once

#include <QStringList>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/https_test_server.h"

// Answers the requests in turn, the last answer for every later one, and records each one's
// "Range" and "If-Range".
class AnswersInTurn {
public:
    HttpsTestServer::Handler handler(std::vector<HttpsTestServer::Handler> answers) const;
    QStringList ranges() const;
    QStringList if_ranges() const;

private:
    struct Seen {
        std::mutex mutex;
        QStringList ranges;
        QStringList if_ranges;
        size_t count = 0;
    };
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
};

// `answer`, then the header `name` set to `value`.
HttpsTestServer::Handler with_header(HttpsTestServer::Handler answer, std::string name,
                                     std::string value);

// `answer` with its body cut after `bytes`: the connection closes short of its length.
HttpsTestServer::Handler cut_after(HttpsTestServer::Handler answer, size_t bytes);
