#include "support/answers_in_turn.h"

#include <algorithm>

HttpsTestServer::Handler AnswersInTurn::handler(
    std::vector<HttpsTestServer::Handler> answers) const {
    return [answers = std::move(answers), seen = seen_](const httplib::Request& request,
                                                        httplib::Response& response) {
        size_t turn = 0;
        {
            const std::lock_guard lock(seen->mutex);
            seen->ranges << QString::fromStdString(request.get_header_value("Range"));
            seen->if_ranges << QString::fromStdString(request.get_header_value("If-Range"));
            turn = seen->count++;
        }
        answers[std::min(turn, answers.size() - 1)](request, response);
    };
}

QStringList AnswersInTurn::ranges() const {
    const std::lock_guard lock(seen_->mutex);
    return seen_->ranges;
}

QStringList AnswersInTurn::if_ranges() const {
    const std::lock_guard lock(seen_->mutex);
    return seen_->if_ranges;
}

HttpsTestServer::Handler with_header(HttpsTestServer::Handler answer, std::string name,
                                     std::string value) {
    return [answer = std::move(answer), name = std::move(name), value = std::move(value)](
               const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
        response.set_header(name, value);
    };
}

HttpsTestServer::Handler cut_after(HttpsTestServer::Handler answer, size_t bytes) {
    return [answer = std::move(answer), bytes](const httplib::Request& request,
                                               httplib::Response& response) {
        answer(request, response);
        if (!response.content_provider_) return;
        response.content_provider_ = [provider = response.content_provider_, bytes](
                                         size_t offset, size_t length, httplib::DataSink& sink) {
            return offset < bytes && provider(offset, std::min(length, bytes - offset), sink);
        };
    };
}
