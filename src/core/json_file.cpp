#include "core/json_file.h"

#include <QFile>
#include <QSaveFile>
#include <stdexcept>

#include "core/platform/open_for_reading.h"

Json parse_json_object(const QByteArray& bytes) {
    // nlohmann skips a leading BOM by itself; the launcher treats one as invalid.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        throw std::runtime_error("document JSON invalide : marque d'ordre des octets en tête");
    }
    // Bounded while it is read: deeper nesting would overflow a stack in any later recursive
    // walk (a copy, a dump), and every member is inserted at a cost that grows with the
    // members already there.
    qsizetype members = 0;
    const auto bounded = [&members](int depth, Json::parse_event_t event, Json&) {
        if (depth > kMaxJsonDepth) {
            throw std::runtime_error("document JSON trop imbriqué");
        }
        if (event == Json::parse_event_t::key && ++members > kMaxJsonMembers) {
            throw std::runtime_error("document JSON trop grand : trop de membres");
        }
        return true;
    };
    Json document = Json::parse(bytes.constBegin(), bytes.constEnd(), bounded);
    if (!document.is_object()) {
        throw std::runtime_error("le document JSON n'est pas un objet");
    }
    return document;
}

Json object_member(const Json& document, const char* name) {
    const auto it = document.find(name);
    if (it == document.end()) {
        return Json::object();
    }
    if (!it->is_object()) {
        throw std::runtime_error(std::string("le membre ") + name + " n'est pas un objet");
    }
    return *it;
}

QString text_member(const Json& object, const char* member, const QString& fallback) {
    const auto it = object.find(member);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : fallback;
}

QByteArray read_local_file(const QString& path, qint64 most) {
    // Not QFile's own open for files: on Windows a save of the file meanwhile would refuse
    // this read. A Qt resource (the packaged build's built-in theme) is no file of the system
    // and only QFile opens it; nothing ever replaces it.
    std::error_code error;
    QFile file;
    std::FILE* stream = nullptr;
    bool opened = false;
    if (path.startsWith(QStringLiteral(":/"))) {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly);
    } else {
        stream = platform::open_for_reading(path.toStdU16String(), error);
        opened = stream != nullptr &&
                 file.open(stream, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    }
    if (!opened) {
        const QString reason = error ? QString::fromStdString(error.message()) : file.errorString();
        if (stream != nullptr) {
            std::fclose(stream);
        }
        throw std::runtime_error(
            (QStringLiteral("lecture impossible de ") + path + QStringLiteral(" : ") + reason)
                .toStdString());
    }
    // Judged before reading: a huge file is never loaded.
    if (file.size() > most) {
        throw std::runtime_error(QStringLiteral("document trop grand : %1 (%2 octets, au plus %3)")
                                     .arg(path)
                                     .arg(file.size())
                                     .arg(most)
                                     .toStdString());
    }
    return file.read(most + 1);
}

void write_local_file(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(
            QStringLiteral("%1 : %2").arg(path, file.errorString()).toStdString());
    }
}

Json read_json_object(const QString& path) {
    return parse_json_object(read_local_file(path, kMaxLocalDocument));
}
