#include "core/speed_limit_file.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <stdexcept>

#include "core/json_file.h"
#include "core/logging.h"

namespace {
constexpr const char* kMember = "mebibytes_per_second";

bool offered(int limit) {
    return std::find(kSpeedLimits.begin(), kSpeedLimits.end(), limit) != kSpeedLimits.end();
}
}  // namespace

QString speed_limit_file(const QString& data_dir) {
    return data_dir + QStringLiteral("/speed_limit.json");
}

int read_speed_limit(const QString& data_dir) {
    const QString path = speed_limit_file(data_dir);
    if (!QFile::exists(path)) {
        return 0;
    }
    try {
        const Json document = read_json_object(path);
        const auto member = document.find(kMember);
        if (member == document.end() || !member->is_number_integer() ||
            !offered(member->get<int>())) {
            throw std::runtime_error("aucune limite proposée");
        }
        return member->get<int>();
    } catch (const std::exception& failure) {
        vlog::error(QStringLiteral("Erreur chargement limite de téléchargement: ") +
                    QString::fromUtf8(failure.what()));
        return 0;
    }
}

void write_speed_limit(const QString& data_dir, int limit) {
    const QString path = speed_limit_file(data_dir);
    if (limit == 0) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            throw std::runtime_error(
                QStringLiteral("%1 : suppression impossible").arg(path).toStdString());
        }
        return;
    }
    if (!QDir().mkpath(data_dir)) {
        throw std::runtime_error(
            QStringLiteral("%1 : création du dossier impossible").arg(data_dir).toStdString());
    }
    write_local_file(path, QByteArray::fromStdString(Json{{kMember, limit}}.dump(4)));
}
