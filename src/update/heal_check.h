#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "update/game_index.h"
#include "update/manifest.h"

// The name by which a member is matched with archive entries and the index: its parts below
// the game folder joined with "/" (member_parts). Throws std::runtime_error for a refused name.
std::string member_key(std::string_view name);

// The files an archive just wrote into the game folder: the relative names ("/"-joined) of
// the files below `source` (what the install moves from), save folders left out as the copy
// leaves them out.
std::unordered_set<std::string> files_below(const QString& source);

// What the heal's examination found.
struct HealCheck {
    std::vector<size_t> damaged;  // places in the manifest: missing, different, or no file
    GameIndex index;              // every member found intact, with its stamp and digest
};

// Examines every member of the manifest in the game folder (a member below a save folder is
// the player's, and left alone). A member with nothing at its path, or a folder, a link or
// another non-regular file there, is damaged. A file is taken as intact unread when `known`
// recorded it with its present size and time and with the manifest's digest, unless it is one
// of `written` (the install just wrote it); every other file is digested, in parallel
// (check_game_files). Throws std::runtime_error for a refused name or an unreadable file.
// `progress` gets the bytes digested and the bytes to digest.
HealCheck check_for_heal(const QString& game_folder, const std::vector<ManifestMember>& members,
                         const GameIndex& known, const std::unordered_set<std::string>& written,
                         const std::function<void(qint64 done, qint64 total)>& progress);
