#include "update/game_index.h"

#include <QSaveFile>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/json_file.h"

namespace fs = std::filesystem;

GameIndex GameIndex::read(const QString& path, const QString& game_folder) {
    GameIndex index;
    try {
        const Json record = read_json_object(path);
        if (record.value("folder", std::string()) != game_folder.toStdString()) return index;
        for (const auto& [member, file] : record.at("files").items()) {
            index.files_[member] =
                File{Stamp{file.at("size").get<qint64>(), file.at("modified").get<qint64>()},
                     file.at("sha256").get<std::string>()};
        }
    } catch (const std::exception&) {
        return {};  // none, or unreadable: every file is read
    }
    return index;
}

void GameIndex::write(const QString& path, const QString& game_folder) const {
    Json files = Json::object();
    for (const auto& [member, file] : files_) {
        files[member] = {
            {"size", file.stamp.size}, {"modified", file.stamp.modified}, {"sha256", file.digest}};
    }
    const Json record = {{"folder", game_folder.toStdString()}, {"files", std::move(files)}};
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(QByteArray::fromStdString(record.dump())) < 0 || !out.commit()) {
        throw std::runtime_error(
            QStringLiteral("%1 : %2").arg(path, out.errorString()).toStdString());
    }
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
