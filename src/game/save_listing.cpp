#include "game/save_listing.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr qint64 kKibibyte = 1024;

}  // namespace

bool is_save_file_name(const QString& name) {
    return !name.endsWith(QStringLiteral(".json")) && !name.endsWith(QStringLiteral(".ini")) &&
           !name.endsWith(QStringLiteral(".txt"));
}

QString save_label(const QString& name, const QDateTime& modified, qint64 size) {
    if (!modified.isValid() || size < 0) {
        return name;
    }
    const QString time = modified.toLocalTime().toString(QStringLiteral("dd/MM/yyyy 'à' HH:mm"));
    const qint64 kibibytes = std::max<qint64>(size / kKibibyte, 1);
    // One pass: a name holding "%1" stays as it is.
    return QStringLiteral("[%1] %2 (%3 Ko)").arg(time, name, QString::number(kibibytes));
}

void sort_descending_by_code_point(QStringList& labels) {
    std::vector<std::pair<std::u32string, QString>> keyed;
    keyed.reserve(static_cast<std::size_t>(labels.size()));
    for (const QString& label : labels) {
        keyed.emplace_back(label.toStdU32String(), label);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    labels.clear();
    for (auto& [key, label] : keyed) {
        labels.append(std::move(label));
    }
}

SaveListing list_saves(const QString& game_folder) {
    SaveListing listing;
    if (!QFileInfo::exists(game_folder)) {
        return listing;
    }
    for (const char* folder_name : kSaveFolders) {
        const QString folder = QDir(game_folder).filePath(QString::fromUtf8(folder_name));
        const QFileInfo folder_info(folder);
        if (!folder_info.exists()) {
            continue;
        }
        if (!folder_info.isDir() || !folder_info.isReadable()) {
            throw std::runtime_error(QStringLiteral("%1 : dossier illisible")
                                         .arg(QDir::toNativeSeparators(folder))
                                         .toStdString());
        }
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            if (!is_save_file_name(name)) {
                continue;
            }
            const QString label = save_label(name, entry.lastModified(), entry.size());
            listing.files[label] = QDir::toNativeSeparators(entry.absoluteFilePath());
            listing.labels.append(label);
        }
    }
    sort_descending_by_code_point(listing.labels);
    return listing;
}
