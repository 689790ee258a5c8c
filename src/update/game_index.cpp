#include "update/game_index.h"

#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "core/json_file.h"
#include "update/manifest.h"

namespace fs = std::filesystem;

namespace {

// The index names every file of the game with three figures: far more members than any other
// document the launcher keeps, so it has a reading of its own, bounded by the manifest's.
constexpr qint64 kMaxIndexBytes = 2 * qint64{kMaxManifestBytes};
constexpr qsizetype kMaxIndexFiles = kMaxManifestMembers;

// Reads {"folder": text, "files": {member: {"size", "modified", "sha256"}}} straight into the
// files, as a stream of events: no document is built. Anything else stops the reading.
class IndexEvents : public nlohmann::json_sax<nlohmann::json> {
public:
    std::string folder;
    std::unordered_map<std::string, GameIndex::File> files;

    bool null() override { return false; }
    bool boolean(bool /*value*/) override { return false; }
    bool number_integer(number_integer_t value) override { return number(value); }
    bool number_unsigned(number_unsigned_t value) override {
        return value <= static_cast<number_unsigned_t>(std::numeric_limits<qint64>::max()) &&
               number(static_cast<qint64>(value));
    }
    bool number_float(number_float_t /*value*/, const string_t& /*text*/) override { return false; }
    bool binary(binary_t& /*value*/) override { return false; }
    bool start_array(std::size_t /*elements*/) override { return false; }
    bool end_array() override { return false; }
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& /*failure*/) override {
        return false;
    }

    bool start_object(std::size_t /*elements*/) override {
        if (depth_ == 1 && key_ != "files") return false;
        if (depth_ == 2) {
            if (files.size() >= static_cast<size_t>(kMaxIndexFiles)) return false;
            file_ = &files[key_];
        }
        return ++depth_ <= 3;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool string(string_t& text) override {
        if (depth_ == 1 && key_ == "folder") {
            folder = std::move(text);
        } else if (depth_ == 3 && key_ == "sha256") {
            file_->digest = std::move(text);
        } else {
            return false;
        }
        return true;
    }

private:
    bool number(qint64 value) {
        if (depth_ != 3) return false;
        if (key_ == "size") {
            file_->stamp.size = value;
        } else if (key_ == "modified") {
            file_->stamp.modified = value;
        } else {
            return false;
        }
        return true;
    }

    int depth_ = 0;
    std::string key_;
    GameIndex::File* file_ = nullptr;
};

}  // namespace

GameIndex GameIndex::read(const QString& path, const QString& game_folder) {
    QByteArray bytes;
    try {
        bytes = read_local_file(path, kMaxIndexBytes);
    } catch (const std::exception&) {
        return {};  // none, or unreadable: every file is read
    }
    IndexEvents events;
    if (!nlohmann::json::sax_parse(bytes.constBegin(), bytes.constEnd(), &events) ||
        events.folder != game_folder.toStdString()) {
        return {};
    }
    GameIndex index;
    index.files_ = std::move(events.files);
    return index;
}

void GameIndex::write(const QString& path, const QString& game_folder) const {
    Json files = Json::object();
    for (const auto& [member, file] : files_) {
        files[member] = {
            {"size", file.stamp.size}, {"modified", file.stamp.modified}, {"sha256", file.digest}};
    }
    const Json record = {{"folder", game_folder.toStdString()}, {"files", std::move(files)}};
    write_local_file(path, QByteArray::fromStdString(record.dump()));
}

std::optional<GameIndex::Stamp> GameIndex::stamp_of(const QString& path) {
    const fs::path native(path.toStdU16String());
    std::error_code error;
    if (fs::symlink_status(native, error).type() != fs::file_type::regular || error) {
        return std::nullopt;
    }
    const auto size = fs::file_size(native, error);
    if (error) return std::nullopt;
    const auto modified = fs::last_write_time(native, error);
    if (error) return std::nullopt;
    return Stamp{static_cast<qint64>(size),
                 static_cast<qint64>(modified.time_since_epoch().count())};
}

bool GameIndex::knows(const std::string& member, const Stamp& stamp,
                      const std::string& digest) const {
    const auto found = files_.find(member);
    return found != files_.end() && found->second.stamp == stamp && found->second.digest == digest;
}

QString game_index_path(const QString& data_dir) {
    return data_dir + QStringLiteral("/game_index.json");
}
