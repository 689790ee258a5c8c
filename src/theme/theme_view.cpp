#include "theme/theme_view.h"

#include <QDir>
#include <algorithm>
#include <cmath>

QString asset_path(const QString& assets_dir, const QString& name) {
    if (QDir::isAbsolutePath(name) && !name.startsWith(QLatin1Char(':'))) {
        return name;
    }
    return assets_dir + QLatin1Char('/') + name;
}

const Json* ThemeGroup::value(std::string_view key) const {
    if (group_ == nullptr) {
        return nullptr;
    }
    const auto it = group_->find(key);
    return it == group_->end() ? nullptr : &*it;
}

QString ThemeGroup::text(std::string_view key) const {
    const Json* stored = value(key);
    const Json& chosen =
        stored != nullptr && stored->is_string() ? *stored : theme_default(name_, key);
    return QString::fromStdString(chosen.get<std::string>());
}

QString ThemeGroup::colour(std::string_view key) const { return text(key); }

int ThemeGroup::whole_number(std::string_view key, int low, int high) const {
    const Json* stored = value(key);
    if (stored != nullptr && stored->is_number()) {
        const double number = stored->get<double>();
        if (std::isfinite(number)) {
            return static_cast<int>(
                std::clamp(number, static_cast<double>(low), static_cast<double>(high)));
        }
    }
    return theme_default(name_, key).get<int>();
}

int ThemeGroup::pixels(std::string_view key) const {
    return whole_number(key, -kMaxPixels, kMaxPixels);
}

int ThemeGroup::milliseconds(std::string_view key) const {
    return whole_number(key, 0, kMaxMilliseconds);
}

QSize window_size(const ThemeGroup& fenetre) {
    return {std::max(fenetre.pixels("largeur"), kMinWindowWidth),
            std::max(fenetre.pixels("hauteur"), kMinWindowHeight)};
}

QSize background_size(const ThemeGroup& fenetre) {
    const int ep = fenetre.pixels("epaisseur_contour");
    return window_size(fenetre) - QSize(2 * ep, 2 * ep);
}

bool ThemeGroup::flag(std::string_view key) const {
    const Json* stored = value(key);
    const Json& v = stored != nullptr ? *stored : theme_default(name_, key);
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get<std::string>().empty();
    return !v.empty();  // arrays and objects
}

QString ThemeGroup::file(std::string_view key, const QString& assets_dir) const {
    return asset_path(assets_dir, text(key));
}

QStringList ThemeGroup::files(std::string_view key, const QString& assets_dir) const {
    const Json* stored = value(key);
    const Json& list =
        stored != nullptr && stored->is_array() ? *stored : theme_default(name_, key);
    QStringList paths;
    for (const Json& entry : list) {
        if (entry.is_string()) {
            paths << asset_path(assets_dir, QString::fromStdString(entry.get<std::string>()));
        }
    }
    return paths;
}

ThemeView::ThemeView(std::shared_ptr<const Json> theme) : theme_(std::move(theme)) {}

ThemeGroup ThemeView::group(std::string_view name) const {
    if (theme_ && theme_->is_object()) {
        const auto it = theme_->find(name);
        if (it != theme_->end() && it->is_object()) {
            return ThemeGroup(theme_, &*it, name);
        }
    }
    return ThemeGroup(nullptr, name);
}
