#include "update/archive_download.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>

#include "core/json_file.h"
#include "texts/failure_reason.h"
#include "update/chunk_writer.h"
#include "update/download_loop.h"
#include "update/download_retry.h"
#include "update/https_client.h"
#include "update/resume_decision.h"

namespace {

constexpr int kTimeoutSeconds = 10;

// Where a partial archive came from.
struct ArchiveSource {
    QString url;
    QByteArray validator;
};

QString source_path(const QString& archive_path) {
    return archive_path + QStringLiteral(".source");
}

// The validator is kept in hexadecimal: a server may send bytes that are no UTF-8, which a JSON
// text cannot hold. A record written before keeps it as text under "validator".
std::optional<ArchiveSource> read_source(const QString& archive_path) {
    try {
        const Json record = read_json_object(source_path(archive_path));
        const QByteArray validator =
            record.contains("validator_hex")
                ? QByteArray::fromHex(
                      QByteArray::fromStdString(record.value("validator_hex", std::string())))
                : QByteArray::fromStdString(record.value("validator", std::string()));
        return ArchiveSource{QString::fromStdString(record.value("url", std::string())), validator};
    } catch (const std::exception&) {
        return std::nullopt;  // no record, or an unreadable one: the source is unknown
    }
}

void write_source(const QString& archive_path, const ArchiveSource& source) {
    const Json record = {{"url", source.url.toStdString()},
                         {"validator_hex", source.validator.toHex().toStdString()}};
    QSaveFile file(source_path(archive_path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QByteArray::fromStdString(record.dump())) < 0 || !file.commit()) {
        throw std::runtime_error(
            QStringLiteral("%1 : %2").arg(file.fileName(), file.errorString()).toStdString());
    }
}

QString required_address(const ArchiveDownload& download) {
    const std::optional<QString> url = download.address();
    if (!url || url->isEmpty()) {
        throw std::runtime_error("Aucune adresse de téléchargement");
    }
    return *url;
}

// The file found at the archive's name before the first request.
struct Partial {
    qint64 present = 0;  // bytes to resume from
    std::optional<ArchiveSource> source;
};

// Deletes a file at the archive's name that cannot be resumed from `url`.
Partial partial_archive(const QString& archive_path, const QString& url) {
    // A link at the archive's name is no partial archive of ours: the link goes, never what
    // it points to.
    if (QFileInfo(archive_path).isSymLink()) {
        delete_archive(archive_path);
    }
    Partial partial{QFileInfo(archive_path).size(), read_source(archive_path)};
    if (partial.present > 0 && (!partial.source || partial.source->url != url)) {
        // A partial file of another (or an unknown) source would splice two archives.
        delete_archive(archive_path);
        partial.present = 0;
    }
    return partial;
}

HttpsRequest archive_request(const QString& url, const QString& ca_bundle, const Partial& partial,
                             const DownloadLoop::Check& check) {
    HttpsRequest request;
    request.url = url;
    request.connect_timeout_s = kTimeoutSeconds;
    request.idle_timeout_s = kTimeoutSeconds;
    request.ca_bundle = ca_bundle;
    request.keep_going = check;  // a pause or a cancel acts while nothing arrives too
    request.pieces = true;       // copied once, by the writer
    if (partial.present > 0) {
        request.headers.append({"Range", "bytes=" + QByteArray::number(partial.present) + "-"});
        if (!partial.source->validator.isEmpty()) {
            request.headers.append({"If-Range", partial.source->validator});
        }
    }
    return request;
}

// One request's response: judged on its head, then written chunk by chunk.
class ArchiveResponse {
public:
    ArchiveResponse(const ArchiveDownload& download, const QString& url, const KeptPart& kept,
                    WorkerSignals& signals, const DownloadLoop::Check& check)
        : download_(download),
          url_(url),
          kept_(kept),
          signals_(signals),
          check_(check),
          file_(download.archive_path) {}

    bool take_head(const HttpsResponseHead& head);
    bool take_chunk(QByteArrayView chunk) { return loop_->feed(chunk); }
    // What the head decided: Refuse only until a head came (take_head throws on it), which a
    // pause or a cancel may stop before.
    ResumeAction action() const { return action_; }
    std::optional<QString> finish() { return writer_->finish(); }

private:
    void open_file(qint64 kept);

    const ArchiveDownload& download_;
    const QString url_;
    const KeptPart kept_;
    WorkerSignals& signals_;
    const DownloadLoop::Check& check_;
    ResumeAction action_ = ResumeAction::Refuse;
    QFile file_;
    std::optional<ChunkWriter> writer_;  // ends before the file closes
    std::optional<DownloadLoop> loop_;
};

bool ArchiveResponse::take_head(const HttpsResponseHead& head) {
    action_ = decide_resume(head, kept_);
    if (action_ == ResumeAction::Refuse) {
        if (head.status >= 400 && head.status <= 599) {
            throw HttpStatusFailure(head.status, head.retry_after, url_);
        }
        throw std::runtime_error(
            QStringLiteral("Réponse partielle à une demande de l'archive entière (%1)")
                .arg(QString::fromLatin1(head.content_range))
                .toStdString());
    }
    if (action_ != ResumeAction::Write && action_ != ResumeAction::Append) {
        return false;
    }
    const qint64 kept = action_ == ResumeAction::Append ? kept_.size : 0;
    // An appended body's length is what the whole archive lacks (decide_resume): no sum
    // overflows.
    const qint64 total = head.content_length ? *head.content_length + kept : 0;
    if (download_.before_writing && head.content_length) {
        download_.before_writing(url_, *head.content_length, total);
    }
    write_source(download_.archive_path, {url_, validator_of(head)});
    open_file(kept);
    writer_.emplace(file_, kept, download_.digest);
    loop_.emplace([this](QByteArrayView chunk) { writer_->write(chunk); }, signals_, total, kept,
                  check_);
    if (download_.pace != nullptr) {
        loop_->pace_by(*download_.pace);
    }
    return true;
}

void ArchiveResponse::open_file(qint64 kept) {
    if (QFileInfo(download_.archive_path).isSymLink()) {
        throw std::runtime_error(
            QStringLiteral("%1 : un lien, jamais suivi").arg(file_.fileName()).toStdString());
    }
    const QIODevice::OpenMode mode =
        QIODevice::Unbuffered |
        (kept > 0 ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate);
    if (!file_.open(mode)) {
        throw std::runtime_error(
            QStringLiteral("%1 : %2").arg(file_.fileName(), file_.errorString()).toStdString());
    }
}

// One try: the request, and a second for the whole archive when the answer to the first asks
// it. Nothing when a pause or a cancel stopped it.
std::optional<DownloadResult> fetch(const ArchiveDownload& download, QString url, Partial partial,
                                    WorkerSignals& signals, const DownloadLoop::Check& check,
                                    const std::optional<DownloadState>& stopped_by) {
    for (;;) {
        const KeptPart kept{partial.present,
                            partial.present > 0 ? partial.source->validator : QByteArray(),
                            download.digest};
        const HttpsRequest request = archive_request(url, download.ca_bundle, partial, check);
        ArchiveResponse response(download, url, kept, signals, check);
        https_get(
            request, [&](const HttpsResponseHead& head) { return response.take_head(head); },
            [&](QByteArrayView chunk) { return response.take_chunk(chunk); });
        switch (response.action()) {
            case ResumeAction::AlreadyWhole:
                // A resume after the last byte (cut just before the end was told): nothing to
                // fetch. No digest was taken while downloading: the caller reads the file.
                return DownloadResult{DownloadEnd::Completed, std::nullopt};
            case ResumeAction::AskWhole:
                // The kept part is no beginning of this archive, or the answer would not show it.
                delete_archive(download.archive_path);
                partial = {};
                url = required_address(download);
                continue;
            default: break;
        }
        if (stopped_by) return std::nullopt;
        return DownloadResult{DownloadEnd::Completed, response.finish()};
    }
}

}  // namespace

void delete_archive(const QString& archive_path) {
    QFile::remove(archive_path);
    QFile::remove(source_path(archive_path));
}

DownloadResult download_archive(const ArchiveDownload& download,
                                const std::atomic<DownloadState>& state, WorkerSignals& signals) {
    std::optional<DownloadState> stopped_by;
    const DownloadLoop::Check check = [&] {
        const DownloadState current = state.load();
        if (current == DownloadState::Paused || current == DownloadState::Idle) {
            stopped_by = current;
            return false;
        }
        return true;
    };
    const auto stopped = [&]() -> DownloadResult {
        return {*stopped_by == DownloadState::Paused ? DownloadEnd::Paused : DownloadEnd::Cancelled,
                std::nullopt};
    };

    DownloadRetry retry(
        download.retry_clock, check, download.retrying ? download.retrying : [](int) {});
    std::optional<qint64> most;  // the most the file held: a try that adds to it progressed
    for (;;) {
        const QString url = required_address(download);
        const Partial partial = partial_archive(download.archive_path, url);
        if (!most) most = partial.present;
        try {
            const std::optional<DownloadResult> done =
                fetch(download, url, partial, signals, check, stopped_by);
            return done ? *done : stopped();
        } catch (const std::exception& failure) {
            const qint64 held = QFileInfo(download.archive_path).size();
            const bool progressed = held > *most;
            most = std::max(*most, held);
            switch (retry.after_failure(failure, progressed)) {
                case DownloadRetry::Turn::GiveUp: throw;
                case DownloadRetry::Turn::Stopped: return stopped();
                case DownloadRetry::Turn::Retry: break;
            }
        }
    }
}
