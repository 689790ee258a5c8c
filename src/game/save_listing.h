#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <map>

// The game's save files as the save manager lists them, one label per file.

// The save folders under the game folder, searched in this order.
inline constexpr std::array<const char*, 3> kSaveFolders = {"Saves", "save", "www/save"};

// Whether a file of this name is a save: anything but the game's ".json", ".ini" and ".txt"
// files, whose endings are matched in lower case only.
bool is_save_file_name(const QString& name);

// "[dd/mm/YYYY à HH:MM] name (N Ko)", N the whole KiB and at least 1, the time in local time;
// the name alone when the time is unknown (invalid) or the size is (negative).
QString save_label(const QString& name, const QDateTime& modified, qint64 size);

// Sorts in descending order of Unicode code points (not of UTF-16 units, which put characters
// beyond U+FFFF among U+D800..U+DFFF).
void sort_descending_by_code_point(QStringList& labels);

struct SaveListing {
    QStringList labels;                // sorted; a repeated label appears once per file
    std::map<QString, QString> files;  // label to full path; the later folder wins
};

// The save files directly inside the save folders of `game_folder` (none when it does not
// exist). Throws std::runtime_error when a save folder exists but cannot be listed as a folder.
SaveListing list_saves(const QString& game_folder);
