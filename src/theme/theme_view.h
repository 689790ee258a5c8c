#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/json_file.h"

// One group of the theme document read with the defaults of its keys. A value of the wrong
// kind is never an error: it reads as the key's default. A group taken from a ThemeView keeps
// the whole document alive, so a worker may go on reading it after a reload swapped the map;
// a group made from a bare pointer relies on its caller to keep the object alive.
class ThemeGroup {
public:
    ThemeGroup(const Json* group, std::string_view name) : group_(group), name_(name) {}
    ThemeGroup(std::shared_ptr<const Json> document, const Json* group, std::string_view name)
        : document_(std::move(document)), group_(group), name_(name) {}

    QString text(std::string_view key) const;    // a text
    QString colour(std::string_view key) const;  // a colour text, inserted or parsed
    // A size, position or font size, held within ±kMaxPixels.
    int pixels(std::string_view key) const;
    // A duration, held within 0 and kMaxMilliseconds.
    int milliseconds(std::string_view key) const;
    bool flag(std::string_view key) const;  // off: false, 0, null, "", [], {}
    // A file of the assets folder; an absolute name is used unchanged.
    QString file(std::string_view key, const QString& assets_dir) const;
    QStringList files(std::string_view key, const QString& assets_dir) const;
    // The group's keys as stored (an empty object for an absent group).
    Json contents() const { return group_ != nullptr ? *group_ : Json::object(); }

private:
    const Json* value(std::string_view key) const;  // the stored value, or nullptr
    int whole_number(std::string_view key, int low, int high) const;

    std::shared_ptr<const Json> document_;  // keeps `group_` alive; may be null
    const Json* group_;
    std::string name_;
};

// Larger than any screen a launcher window is shown on, small enough that a window or picture
// of that side stays within a few tens of MiB (a theme asking 32767 pixels made Qt ask for
// gigabytes), and that no sum or double of a few of them overflows.
inline constexpr int kMaxPixels = 4096;
inline constexpr int kMaxMilliseconds = 24 * 3600 * 1000;

// The window's size from the group `fenetre`, never under a usable minimum: a window of no
// size would leave the launcher running with nothing on the screen.
inline constexpr int kMinWindowWidth = 320;
inline constexpr int kMinWindowHeight = 240;
QSize window_size(const ThemeGroup& fenetre);
// The background's size: the window's within its outline (`epaisseur_contour`).
QSize background_size(const ThemeGroup& fenetre);

// A snapshot of the theme map (never changed in place: a reload swaps in a new one).
class ThemeView {
public:
    explicit ThemeView(std::shared_ptr<const Json> theme);

    // The group, or an absent group (every key at its default) when the theme lacks it or it
    // is not an object.
    ThemeGroup group(std::string_view name) const;

private:
    std::shared_ptr<const Json> theme_;
};

// Joins a file name to the assets folder; an absolute name is kept as it is.
QString asset_path(const QString& assets_dir, const QString& name);

// The default of a key of the theme document. A key that the document's format does not list
// is a programming error (std::logic_error). Keys of "icones" other than the four buttons'
// are language codes, whose default is the code followed by ".png".
const Json& theme_default(std::string_view group, std::string_view key);
