#pragma once

#include <QString>
#include <map>
#include <vector>

// A served archive as a player's launcher meets it, for the check of a served tree.

struct ServedEntry {
    QString name;  // as the extraction reads it
    qint64 size = 0;
    qint64 compressed = 0;  // the bytes a ranged request for its data fetches
};

// Reads every entry of `archive` whole, as the install reads what it extracts: each inflated to
// its end, its CRC checked and its size the declared one, on up to pool_size(threads) threads.
// Returns the entries in archive order. Throws std::runtime_error naming a damaged one.
std::vector<ServedEntry> read_every_entry(const QString& archive, int threads);

// What the install drops from the front of the entries' names: the one top folder, with its
// "/", when every entry lies in it; else nothing.
QString dropped_top_folder(const std::vector<ServedEntry>& entries);

// Installs `archive` into `game_folder` as the launcher's install does: extracted into `work`
// (a folder that does not exist yet), its one top folder dropped, moved over the game folder
// with the save folders left alone, nothing removed.
void replay_install(const QString& archive, const QString& work, const QString& game_folder);

// Every file below `folder` as release_files lists them: name -> file digest.
std::map<QString, QString> folder_digests(const QString& folder, int threads);

// What an install of `archive` alone puts in an empty game folder: name -> file digest.
std::map<QString, QString> installed_digests(const QString& archive, int threads);
