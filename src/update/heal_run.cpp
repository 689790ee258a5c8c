#include "update/heal_run.h"

#include <QFile>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "core/logging.h"
#include "core/platform/create_folders.h"
#include "core/platform/replace_file.h"
#include "core/worker_signals.h"
#include "texts/failure_reason.h"
#include "update/copy_tree.h"
#include "update/download_loop.h"
#include "update/download_retry.h"
#include "update/file_digest.h"
#include "update/manifest_download.h"
#include "update/manifest_path.h"
#include "update/remote_zip.h"
#include "update/write_failure.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutSeconds = 10;

fs::path native(const QString& path) { return fs::path(path.toStdU16String()); }

ReasonedFailure server_files_disagree(std::string_view member) {
    return ReasonedFailure("err_server_files", "Les fichiers du serveur ne concordent pas : {}",
                           QString::fromUtf8(member));
}

// The entries of the archive by member key; a single top folder is dropped, as the install
// drops it. Names the manifest would refuse are no member's.
std::map<std::string, size_t> entries_by_member(const std::vector<RemoteZipEntry>& entries) {
    std::optional<std::string> top;
    bool one_top = !entries.empty();
    for (const RemoteZipEntry& entry : entries) {
        const size_t slash = entry.name.find('/');
        const std::string first =
            slash == std::string::npos ? std::string() : entry.name.substr(0, slash + 1);
        if (first.empty() || (top && *top != first)) {
            one_top = false;
            break;
        }
        top = first;
    }
    std::map<std::string, size_t> members;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        if (name.empty() || name.back() == '/') continue;
        try {
            members[member_key(one_top ? name.substr(top->size()) : name)] = i;
        } catch (const std::exception&) {
        }
    }
    return members;
}

// Makes the folders on the way to `target` below `folder`: whatever stands in place of one (a
// file, a link: the link itself, never what it points to) is taken away first.
void make_folders(const QString& folder, const QStringList& parts) {
    QString path = folder;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts[i];
        std::error_code error;
        const fs::file_type type = fs::symlink_status(native(path), error).type();
        if (type == fs::file_type::directory) continue;
        error.clear();  // set for nothing there too
        if (type != fs::file_type::not_found) fs::remove_all(native(path), error);
        if (!error) platform::create_folders(native(path), error);
        if (error) throw write_failure(path, error);
    }
}

// Whether anything below `folder` is named like a save folder (the copy's rule): the player's.
bool holds_saves(const fs::path& folder) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (is_save_name(QString::fromStdU16String(it->path().filename().u16string()))) {
            return true;
        }
    }
    return static_cast<bool>(error);  // unread: kept as if it held some
}

// Clears the place of a file: a link or a FIFO goes (the link itself, never what it points
// to), and so does a folder, unless it holds saves.
void clear_place(const QString& target) {
    std::error_code error;
    const fs::file_type type = fs::symlink_status(native(target), error).type();
    if (type == fs::file_type::not_found || type == fs::file_type::regular) return;
    if (type == fs::file_type::directory && holds_saves(native(target))) {
        throw ReasonedFailure("err_folder_in_place",
                              "Un dossier occupe la place d'un fichier du jeu", QString(), target);
    }
    error.clear();
    fs::remove_all(native(target), error);
    if (error) throw write_failure(target, error);
}

// One member fetched: written beside its place, put there once its digest is the manifest's.
struct Piece {
    std::string member;
    std::string digest;
    QString target;
    QString part;
    bool executable_at_top = false;
};

// Receives the entries of the fetch, one at a time, and puts each in its place; the executables
// at the top of the game folder wait for all the others. What it leaves unplaced is removed.
class PieceWriter {
public:
    PieceWriter(QString folder, GameIndex& index) : folder_(std::move(folder)), index_(index) {}
    ~PieceWriter() {
        drop_current();
        for (const Piece& piece : waiting_) QFile::remove(piece.part);
    }
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    void begin(const ManifestMember& member, const RemoteZipEntry& entry) {
        const QStringList parts = member_parts(member.name);
        make_folders(folder_, parts);
        Piece piece;
        piece.member = member.name;
        piece.digest = member.digest.hex();
        piece.target = folder_ + QLatin1Char('/') + parts.join(QLatin1Char('/'));
        piece.part = piece.target + QStringLiteral(".vantrel-part");
        piece.executable_at_top = parts.size() == 1 && is_executable_name(parts.front());
        std::error_code error;
        fs::remove(native(piece.part), error);  // a leftover: the link itself if one
        file_.setFileName(piece.part);
        // NewOnly: nothing put there meanwhile is followed.
        if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw write_failure(file_);
        current_ = std::move(piece);
        unix_mode_ = entry.unix_mode;
        digest_ = Sha256();
    }

    void data(QByteArrayView bytes) {
        write_whole(file_, bytes);
        digest_.add(bytes);
    }

    void end() {
        file_.close();
        if (file_.error() != QFileDevice::NoError) throw write_failure(file_);
        Piece piece = std::move(*current_);
        current_.reset();
        if (unix_mode_ & 0111) {
            QFile::setPermissions(piece.part, QFile::permissions(piece.part) |
                                                  QFileDevice::ExeOwner | QFileDevice::ExeUser);
        }
        if (digest_.hex() != piece.digest || piece.digest.empty()) {
            QFile::remove(piece.part);
            vlog::warning(QStringLiteral("Fichier de l'archive différent du manifeste : %1")
                              .arg(QString::fromStdString(piece.member)));
            throw server_files_disagree(piece.member);
        }
        if (piece.executable_at_top) {
            waiting_.push_back(std::move(piece));
        } else {
            place(piece);
        }
    }

    void place_waiting() {
        for (const Piece& piece : waiting_) place(piece);
        waiting_.clear();
    }

    // The piece begun and not ended goes.
    void drop_current() {
        if (file_.isOpen()) file_.close();
        if (current_) QFile::remove(current_->part);
        current_.reset();
    }

private:
    void place(const Piece& piece) {
        std::error_code error;
        try {
            clear_place(piece.target);
        } catch (...) {
            QFile::remove(piece.part);
            throw;
        }
        platform::replace_file(native(piece.part), native(piece.target), error);
        if (error) {
            QFile::remove(piece.part);
            throw write_failure(piece.target, error);
        }
        const std::optional<GameIndex::Stamp> stamp = GameIndex::stamp_of(piece.target);
        if (stamp) index_.set(member_key(piece.member), {*stamp, piece.digest});
    }

    const QString folder_;
    GameIndex& index_;
    QFile file_;
    std::optional<Piece> current_;
    std::vector<Piece> waiting_;
    quint32 unix_mode_ = 0;
    Sha256 digest_;
};

// The damaged members fetched from the base archive, over as many tries as the network asks:
// an entry ended is in place (or waiting, for an executable) and never asked again; the one
// under way when a try fails starts again at the next.
class EntryFetch {
public:
    EntryFetch(const std::vector<ManifestMember>& members, HealCheck& check, QString folder,
               WorkerSignals& signals, const TextDictionary& texts)
        : members_(members),
          damaged_(check.damaged),
          writer_(std::move(folder), check.index),
          signals_(signals),
          texts_(texts) {}

    // Finds each damaged member's entry in `zip`; false when one lacks.
    bool plan(const RemoteZip& zip, const QString& base) {
        const std::map<std::string, size_t> by_member = entries_by_member(zip.entries());
        for (const size_t place : damaged_) {
            const auto found = by_member.find(member_key(members_[place].name));
            if (found == by_member.end()) {
                vlog::warning(QStringLiteral("Archive de base sans %1 : téléchargement complet.")
                                  .arg(QString::fromUtf8(members_[place].name)));
                return false;
            }
            member_of_entry_[found->second] = place;
            const RemoteZipEntry& entry = zip.entries()[found->second];
            total_ += entry.end - entry.offset;
        }
        vlog::info(QStringLiteral("Réparation de %1 fichiers depuis %2 (%3 octets).")
                       .arg(damaged_.size())
                       .arg(base)
                       .arg(total_));
        return true;
    }

    // One try: the entries not ended yet. False when a pause or a cancel stopped it.
    bool fetch(RemoteZip& zip) {
        std::vector<size_t> wanted;
        for (const auto& planned : member_of_entry_) {
            if (!ended_.contains(planned.first)) wanted.push_back(planned.first);
        }
        RemoteZipReceiver receiver;
        receiver.begin = [&](const RemoteZipEntry& entry) {
            under_way_ = static_cast<size_t>(&entry - zip.entries().data());
            writer_.begin(members_[member_of_entry_.at(under_way_)], entry);
            show_status();
        };
        receiver.data = [this](QByteArrayView bytes) { writer_.data(bytes); };
        receiver.end = [this](const RemoteZipEntry& entry) {
            writer_.end();
            ended_.insert(under_way_);
            kept_ += entry.end - entry.offset;
        };
        receiver.received = [this](qint64 bytes) { progress(received_ + bytes); };
        return zip.fetch(wanted, receiver);
    }

    // After a failed try: the part of the entry under way goes, and its bytes from the bar
    // (which the fetch has not taken before the archive was opened).
    void drop_under_way() {
        writer_.drop_current();
        if (total_ > 0) progress(kept_);
    }

    size_t ended() const { return ended_.size(); }
    void place_waiting() { writer_.place_waiting(); }

    // The seconds left before the next try; at 0, the fetch's own status again.
    void show_wait(int seconds_left) {
        if (seconds_left > 0) {
            show(retry_status(texts_, seconds_left));
        } else {
            show_status();
        }
    }

private:
    // "(3/12)": the entry under way or the next one.
    void show_status() {
        show(texts_.format("dl_heal", "Réparation des fichiers ({})...",
                           QStringLiteral("%1/%2").arg(ended_.size() + 1).arg(damaged_.size())));
    }

    // Once: an entry begun again after a wait finds its status already shown.
    void show(const QString& status) {
        if (status == shown_status_) return;
        shown_status_ = status;
        Q_EMIT signals_.status_updated(status);
    }

    void progress(qint64 received) {
        received_ = received;
        const qint64 done = std::min(received_, total_);
        const int percent = total_ > 0 ? static_cast<int>(done * 100 / total_) : 100;
        if (percent == shown_percent_) return;
        shown_percent_ = percent;
        Q_EMIT signals_.progress_val_updated(
            total_ > 0 ? static_cast<double>(done) / static_cast<double>(total_) : 1.0);
        Q_EMIT signals_.progress_text_updated(percentage_text(done, total_), QString());
    }

    const std::vector<ManifestMember>& members_;
    const std::vector<size_t>& damaged_;
    PieceWriter writer_;
    WorkerSignals& signals_;
    const TextDictionary& texts_;
    std::map<size_t, size_t> member_of_entry_;  // entry of the archive -> place in the manifest
    std::set<size_t> ended_;
    size_t under_way_ = 0;
    qint64 total_ = 0;     // the wanted entries' bytes
    qint64 kept_ = 0;      // of the entries ended
    qint64 received_ = 0;  // kept, and what came of the entry under way
    int shown_percent_ = -1;
    QString shown_status_;
};

}  // namespace

HealRun::HealRun(const LauncherEnvironment& env, LauncherState& state, WorkerSignals& signals)
    : env_(env), state_(state), signals_(signals) {}

HealRun::End HealRun::run(const std::unordered_set<std::string>& written, bool by_ranges) {
    Q_EMIT signals_.status_updated(state_.t()->get("dl_verif", "Vérification..."));
    Manifest manifest;
    try {
        manifest = fetch_manifest(env_, state_.hash_manifest.get());
    } catch (const ManifestAbsent&) {
        vlog::warning(
            QStringLiteral("Aucun manifeste sur le serveur : dossier du jeu non vérifié."));
        return End::Whole;
    }
    const std::vector<ManifestMember>& members = manifest.members();
    const QString folder = state_.dossier_jeu.get();
    const QString index_path = game_index_path(env_.data_dir);
    const GameIndex known = GameIndex::read(index_path, folder);
    // Until a whole check ends, no index: a heal cut meanwhile is followed by a full reading.
    QFile::remove(index_path);
    const auto report = [this](qint64 done, qint64 total) { report_check(done, total); };
    HealCheck check = check_for_heal(folder, members, known, written, report);
    if (!check.damaged.empty()) {
        vlog::info(QStringLiteral("Fichiers à réparer : %1 (premier : %2)")
                       .arg(check.damaged.size())
                       .arg(QString::fromUtf8(members[check.damaged.front()].name)));
        if (!by_ranges) throw server_files_disagree(members[check.damaged.front()].name);
        const End end = fetch(members, check);
        if (end != End::Whole) return end;
        check = check_for_heal(folder, members, check.index, {}, report);
        if (!check.damaged.empty())
            throw server_files_disagree(members[check.damaged.front()].name);
    }
    check.index.write(index_path, folder);
    vlog::info(QStringLiteral("Dossier du jeu conforme au manifeste (%1 fichiers).")
                   .arg(check.index.size()));
    return End::Whole;
}

HealRun::End HealRun::fetch(const std::vector<ManifestMember>& members, HealCheck& check) {
    const std::optional<QString> base = state_._url_base.get();
    if (!base || base->isEmpty()) throw std::runtime_error("Aucune adresse du jeu de base");
    state_.etat_telechargement = DownloadState::Downloading;
    show(ActionButton::Downloading);
    const auto stop_end = [this] {
        return state_.etat_telechargement.load() == DownloadState::Paused ? End::Paused
                                                                          : End::Cancelled;
    };
    HttpsSession session;
    HttpsRequest request;
    request.url = *base;
    request.connect_timeout_s = kTimeoutSeconds;
    request.idle_timeout_s = kTimeoutSeconds;
    request.ca_bundle = env_.ca_bundle;
    request.keep_going = [this] {
        return state_.etat_telechargement.load() == DownloadState::Downloading;
    };
    const std::shared_ptr<const TextDictionary> texts = state_.t();
    EntryFetch entries(members, check, state_.dossier_jeu.get(), signals_, *texts);
    DownloadRetry retry(env_.retry_clock, request.keep_going,
                        [&entries](int seconds_left) { entries.show_wait(seconds_left); });
    std::optional<RemoteZip> zip;
    try {
        for (;;) {
            const bool was_open = zip.has_value();
            const size_t ended = entries.ended();
            try {
                if (!zip) {
                    zip.emplace(session, request);
                    if (!entries.plan(*zip, *base)) return End::NeedsWholeArchive;
                }
                if (!entries.fetch(*zip)) return stop_end();
                break;
            } catch (const std::exception& failure) {
                // The archive opened or an entry in place: kept for the next try.
                entries.drop_under_way();
                const bool progressed = zip.has_value() != was_open || entries.ended() > ended;
                switch (retry.after_failure(failure, progressed)) {
                    case DownloadRetry::Turn::GiveUp: throw;
                    case DownloadRetry::Turn::Stopped: return stop_end();
                    case DownloadRetry::Turn::Retry: break;
                }
            }
        }
        entries.place_waiting();
        vlog::info(QStringLiteral("Réparation : %1 requêtes, %2 octets reçus.")
                       .arg(zip->requests())
                       .arg(zip->bytes_received()));
    } catch (const RemoteZipUnusable& why) {
        if (!request.keep_going()) return stop_end();
        vlog::warning(QStringLiteral("Lecture par plages impossible (%1) : téléchargement complet.")
                          .arg(QString::fromUtf8(why.what())));
        return End::NeedsWholeArchive;
    }
    state_.etat_telechargement = DownloadState::Extracting;
    show(ActionButton::Extracting);
    return End::Whole;
}

// The share of bytes digested, shown when its whole percentage changes.
void HealRun::report_check(qint64 done, qint64 total) {
    if (total <= 0) return;
    const qint64 capped = std::min(done, total);
    const int percent = static_cast<int>(capped * 100 / total);
    if (percent == shown_percent_) return;
    shown_percent_ = percent;
    Q_EMIT signals_.progress_val_updated(static_cast<double>(capped) / static_cast<double>(total));
    Q_EMIT signals_.progress_text_updated(percentage_text(capped, total), QString());
}

void HealRun::show(ActionButton button) {
    show_action_button(signals_, button, *state_.t(), state_.theme());
}
