#pragma once

#include <QString>
#include <array>

// The download speed limits offered to the player, in MiB/s (the unit of the speed label);
// 0 stands for none.
inline constexpr std::array<int, 5> kSpeedLimits{1, 2, 5, 10, 20};

// The limit is kept in a file of its own in the data folder, "speed_limit.json", only while
// one is set: the preferences file of a player who never sets one keeps its exact bytes.
QString speed_limit_file(const QString& data_dir);

// The limit kept in `data_dir`: 0 when there is none. A file that cannot be read or holds no
// offered limit is logged and gives 0.
int read_speed_limit(const QString& data_dir);

// Keeps `limit` (one of kSpeedLimits) in `data_dir`, written whole; 0 removes the file. Throws
// std::runtime_error when the file cannot be written or removed.
void write_speed_limit(const QString& data_dir, int limit);
