#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <string>
#include <unordered_map>

// What the last whole check of the game folder found, file by file (the file "game_index.json"
// in the data folder): a file whose size and modification time are those recorded, and whose
// recorded digest is the manifest's, need not be read again.
class GameIndex {
public:
    struct Stamp {
        qint64 size = 0;
        qint64 modified = 0;  // the file system's own ticks
        bool operator==(const Stamp&) const = default;
    };
    struct File {
        Stamp stamp;
        std::string digest;
    };

    // The index of `game_folder` in the file at `path`; empty when there is none, it cannot be
    // read, or it was written for another folder.
    static GameIndex read(const QString& path, const QString& game_folder);
    // Written beside its place, then renamed into it. Throws std::runtime_error.
    void write(const QString& path, const QString& game_folder) const;

    // The size and modification time of the regular file at `path`, without following a link.
    static std::optional<Stamp> stamp_of(const QString& path);

    // The member (its parts joined with "/") recorded with `stamp` and `digest`, if so.
    bool knows(const std::string& member, const Stamp& stamp, const std::string& digest) const;
    void set(const std::string& member, File file) { files_[member] = std::move(file); }
    size_t size() const { return files_.size(); }

private:
    std::unordered_map<std::string, File> files_;
};

// The index's place in the data folder.
QString game_index_path(const QString& data_dir);
