#include "update/archive_download.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <limits>
#include <stdexcept>

#include "core/json_file.h"
#include "texts/failure_reason.h"
#include "update/chunk_writer.h"
#include "update/download_loop.h"
#include "update/https_client.h"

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

// What an If-Range may carry: a strong ETag, else the Last-Modified date. A weak ETag ("W/...")
// never matches there, so every resume would start again from zero.
QByteArray validator_of(const HttpsResponseHead& head) {
    const bool strong = !head.etag.isEmpty() && !head.etag.startsWith("W/");
    return strong ? head.etag : head.last_modified;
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

// The whole archive's size: the announced length after the kept part, 0 when none is
// announced.
qint64 whole_size(const HttpsResponseHead& head, qint64 kept) {
    // An announced size that the kept part cannot be added to is no archive's.
    if (head.content_length && *head.content_length > std::numeric_limits<qint64>::max() - kept) {
        throw std::runtime_error(QStringLiteral("Taille annoncée impossible (%1 octets)")
                                     .arg(*head.content_length)
                                     .toStdString());
    }
    return head.content_length ? *head.content_length + kept : 0;
}

// One request's response: judged on its head, then written chunk by chunk.
class ArchiveResponse {
public:
    ArchiveResponse(const ArchiveDownload& download, const QString& url, qint64 present,
                    WorkerSignals& signals, const DownloadLoop::Check& check)
        : download_(download),
          url_(url),
          present_(present),
          signals_(signals),
          check_(check),
          file_(download.archive_path) {}

    bool take_head(const HttpsResponseHead& head);
    bool take_chunk(QByteArrayView chunk) { return loop_->feed(chunk); }
    // A ranged request answered 416; nothing was written.
    bool range_refused() const { return range_refused_; }
    // The 416 told a whole length equal to the kept part: the archive is there already.
    bool already_whole() const { return already_whole_; }
    std::optional<QString> finish() { return writer_->finish(); }

private:
    void open_file(qint64 kept);

    const ArchiveDownload& download_;
    const QString url_;
    const qint64 present_;
    WorkerSignals& signals_;
    const DownloadLoop::Check& check_;
    bool range_refused_ = false;
    bool already_whole_ = false;
    QFile file_;
    std::optional<ChunkWriter> writer_;  // ends before the file closes
    std::optional<DownloadLoop> loop_;
};

bool ArchiveResponse::take_head(const HttpsResponseHead& head) {
    const bool resuming = present_ > 0;
    if (resuming && head.status == 416) {
        range_refused_ = true;
        // Taken as is only where a digest will judge it (a patch): without one, a file that
        // failed its extraction would be met again at every retry.
        already_whole_ = download_.digest && head.unsatisfied_length == present_;
        return false;
    }
    if (head.status >= 400 && head.status <= 599) {
        throw ReasonedFailure("err_http", "Réponse HTTP {}", QString::number(head.status), url_);
    }
    // A 200 to a ranged request is the whole archive: written again from its start.
    const qint64 kept = resuming && head.status != 200 ? present_ : 0;
    write_source(download_.archive_path, {url_, validator_of(head)});
    open_file(kept);
    const qint64 total = whole_size(head, kept);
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

}  // namespace

void delete_archive(const QString& archive_path) {
    QFile::remove(archive_path);
    QFile::remove(source_path(archive_path));
}

DownloadResult download_archive(const ArchiveDownload& download,
                                const std::atomic<DownloadState>& state, WorkerSignals& signals) {
    QString url = required_address(download);
    Partial partial = partial_archive(download.archive_path, url);

    std::optional<DownloadState> stopped_by;
    const DownloadLoop::Check check = [&] {
        const DownloadState current = state.load();
        if (current == DownloadState::Paused || current == DownloadState::Idle) {
            stopped_by = current;
            return false;
        }
        return true;
    };

    for (;;) {
        const HttpsRequest request = archive_request(url, download.ca_bundle, partial, check);
        ArchiveResponse response(download, url, partial.present, signals, check);
        https_get(
            request, [&](const HttpsResponseHead& head) { return response.take_head(head); },
            [&](QByteArrayView chunk) { return response.take_chunk(chunk); });

        if (response.already_whole()) {
            // A resume after the last byte (cut just before the end was told): nothing to
            // fetch. No digest was taken while downloading: the caller reads the file.
            return {DownloadEnd::Completed, std::nullopt};
        }
        if (response.range_refused()) {
            // Another length than the kept part: the file is no beginning of this archive.
            delete_archive(download.archive_path);
            partial.present = 0;
            url = required_address(download);
            continue;
        }
        if (!stopped_by) {
            return {DownloadEnd::Completed, response.finish()};
        }
        return {*stopped_by == DownloadState::Paused ? DownloadEnd::Paused : DownloadEnd::Cancelled,
                std::nullopt};
    }
}
