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

}  // namespace

void delete_archive(const QString& archive_path) {
    QFile::remove(archive_path);
    QFile::remove(source_path(archive_path));
}

DownloadResult download_archive(const ArchiveDownload& download,
                                const std::atomic<DownloadState>& state, WorkerSignals& signals) {
    QString url = required_address(download);
    // A link at the archive's name is no partial archive of ours: the link goes, never what
    // it points to.
    if (QFileInfo(download.archive_path).isSymLink()) {
        delete_archive(download.archive_path);
    }
    qint64 present = QFileInfo(download.archive_path).size();
    const std::optional<ArchiveSource> source = read_source(download.archive_path);
    if (present > 0 && (!source || source->url != url)) {
        // A partial file of another (or an unknown) source would splice two archives.
        delete_archive(download.archive_path);
        present = 0;
    }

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
        const bool resuming = present > 0;
        HttpsRequest request;
        request.url = url;
        request.connect_timeout_s = kTimeoutSeconds;
        request.idle_timeout_s = kTimeoutSeconds;
        request.ca_bundle = download.ca_bundle;
        request.keep_going = check;  // a pause or a cancel acts while nothing arrives too
        if (resuming) {
            request.headers.append({"Range", "bytes=" + QByteArray::number(present) + "-"});
            if (!source->validator.isEmpty()) {
                request.headers.append({"If-Range", source->validator});
            }
        }

        bool range_refused = false;
        QFile file(download.archive_path);
        std::optional<ChunkWriter> writer;  // ends before the file closes
        std::optional<DownloadLoop> loop;
        const auto on_head = [&](const HttpsResponseHead& head) {
            if (resuming && head.status == 416) {
                range_refused = true;
                return false;
            }
            if (head.status >= 400 && head.status <= 599) {
                throw ReasonedFailure("err_http", "Réponse HTTP {}", QString::number(head.status),
                                      url);
            }
            // A 200 to a ranged request is the whole archive: written again from its start.
            const qint64 kept = resuming && head.status != 200 ? present : 0;
            write_source(download.archive_path, {url, validator_of(head)});
            if (QFileInfo(download.archive_path).isSymLink()) {
                throw std::runtime_error(QStringLiteral("%1 : un lien, jamais suivi")
                                             .arg(file.fileName())
                                             .toStdString());
            }
            const QIODevice::OpenMode mode =
                QIODevice::Unbuffered |
                (kept > 0 ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate);
            if (!file.open(mode)) {
                throw std::runtime_error(QStringLiteral("%1 : %2")
                                             .arg(file.fileName(), file.errorString())
                                             .toStdString());
            }
            // An announced size that the kept part cannot be added to is no archive's.
            if (head.content_length &&
                *head.content_length > std::numeric_limits<qint64>::max() - kept) {
                throw std::runtime_error(QStringLiteral("Taille annoncée impossible (%1 octets)")
                                             .arg(*head.content_length)
                                             .toStdString());
            }
            const qint64 total = head.content_length ? *head.content_length + kept : 0;
            writer.emplace(file, kept, download.digest);
            loop.emplace([&writer](QByteArrayView chunk) { writer->write(chunk); }, signals, total,
                         kept, check);
            return true;
        };
        const auto on_chunk = [&](QByteArrayView chunk) { return loop->feed(chunk); };
        https_get(request, on_head, on_chunk);

        if (range_refused) {
            // Typically the file already holds the whole archive: start it afresh.
            delete_archive(download.archive_path);
            present = 0;
            url = required_address(download);
            continue;
        }
        if (!stopped_by) {
            return {DownloadEnd::Completed, writer->finish()};
        }
        return {*stopped_by == DownloadState::Paused ? DownloadEnd::Paused : DownloadEnd::Cancelled,
                std::nullopt};
    }
}
