#include "publish/publish_command.h"

#include <QDateTime>
#include <QMap>
#include <stdexcept>

#include "publish/record_signing.h"
#include "publish/release_publish.h"
#include "publish/server_check.h"
#include "publish/server_layout.h"
#include "publish/signing_key.h"
#include "update/record_trust.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kUsageText =
    "usage:\n"
    "  vantrel-publish keygen --out KEY.pem\n"
    "  vantrel-publish release --game DIR --version V --out SERVER_ROOT --base-url URL\n"
    "      [--previous DIR --previous-version V0] [--rollback ARCHIVE --rollback-version VR]\n"
    "      [--changelog FILE] [--launcher EXE --launcher-version VL --key KEY.pem] "
    "[--threads N]\n"
    "      [--replace] [--key KEY.pem [--expires-days N]]\n"
    "  vantrel-publish resign --root SERVER_ROOT --key KEY.pem [--expires-days N]\n"
    "  vantrel-publish verify --root SERVER_ROOT [--public-key BASE64] [--threads N]\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "--name value" pairs, each name one of `known` and given once; a name of `flags` stands
// alone and is kept with an empty value.
QMap<QString, QString> options_of(const QStringList& arguments, const QStringList& known,
                                  const QStringList& flags = {}) {
    QMap<QString, QString> options;
    for (qsizetype i = 1; i < arguments.size();) {
        const QString& name = arguments[i];
        const QString bare = name.mid(2);
        const bool flag = flags.contains(bare);
        if (!name.startsWith(QStringLiteral("--")) || !(known.contains(bare) || flag)) {
            throw UsageError(("unknown option " + name).toStdString());
        }
        if (!flag && i + 1 >= arguments.size()) {
            throw UsageError(("no value after " + name).toStdString());
        }
        if (options.contains(bare)) {
            throw UsageError((name + " given twice").toStdString());
        }
        options.insert(bare, flag ? QString() : arguments[i + 1]);
        i += flag ? 1 : 2;
    }
    return options;
}

QString required(const QMap<QString, QString>& options, const char* name) {
    const QString value = options.value(QString::fromUtf8(name));
    if (value.isEmpty()) {
        throw UsageError(std::string("--") + name + " is required");
    }
    return value;
}

int threads_of(const QMap<QString, QString>& options) {
    if (!options.contains(QStringLiteral("threads"))) {
        return 0;
    }
    bool number = false;
    const int threads = options.value(QStringLiteral("threads")).toInt(&number);
    if (!number || threads < 1) {
        throw UsageError("--threads must be a whole number from 1");
    }
    return threads;
}

// When a record signed now expires: --expires-days from now.
QDateTime expires_of(const QMap<QString, QString>& options) {
    int days = kDefaultExpiresDays;
    if (options.contains(QStringLiteral("expires-days"))) {
        bool number = false;
        days = options.value(QStringLiteral("expires-days")).toInt(&number);
        if (!number || days < 1) {
            throw UsageError("--expires-days must be a whole number from 1");
        }
    }
    return QDateTime::currentDateTimeUtc().addDays(days);
}

int keygen(const QMap<QString, QString>& options, QTextStream& out) {
    const QString path = required(options, "out");
    const SigningKey key;
    key.save(path);
    out << "private key: " << path << " (keep it secret; it signs every launcher)\n"
        << "public key (VANTREL_LAUNCHER_PUBLIC_KEY): " << key.public_key() << '\n';
    return 0;
}

int release(const QMap<QString, QString>& options, QTextStream& out) {
    ReleaseOptions release;
    release.game = required(options, "game");
    release.version = required(options, "version");
    release.out = required(options, "out");
    release.base_url = required(options, "base-url");
    release.previous = options.value(QStringLiteral("previous"));
    release.previous_version = options.value(QStringLiteral("previous-version"));
    release.rollback = options.value(QStringLiteral("rollback"));
    release.rollback_version = options.value(QStringLiteral("rollback-version"));
    release.changelog = options.value(QStringLiteral("changelog"));
    release.launcher = options.value(QStringLiteral("launcher"));
    release.launcher_version = options.value(QStringLiteral("launcher-version"));
    release.key = options.value(QStringLiteral("key"));
    release.expires = expires_of(options);
    release.threads = threads_of(options);
    release.replace = options.contains(QStringLiteral("replace"));
    const PublishedRelease published = publish_release(release);
    for (const LeftOut& left : published.left_out) {
        out << "left out: " << left.name << " (" << left.reason << ")\n";
    }
    for (const QString& unchanged : published.unchanged) {
        out << "unchanged: " << unchanged << " (the same bytes are published)\n";
    }
    for (const QString& written : published.written) {
        out << (published.replaced.contains(written) ? "replaced: " : "written: ") << written
            << '\n';
    }
    return 0;
}

int resign(const QMap<QString, QString>& options, QTextStream& out) {
    const QString root = required(options, "root");
    const QDateTime expires = expires_of(options);
    const SigningKey key(required(options, "key"));
    const qint64 serial = resign_record(root, key, expires);
    out << "signed: " << server_layout::kRecord << " serial " << serial << ", expires "
        << rfc3339_utc(expires) << '\n';
    return 0;
}

int verify(const QMap<QString, QString>& options, QTextStream& out) {
    bool passed = true;
    for (const ServerCheck& check :
         check_server_tree(required(options, "root"), options.value(QStringLiteral("public-key")),
                           threads_of(options))) {
        out << (check.passed ? "ok    " : "FAIL  ") << check.name << ": " << check.detail << '\n';
        passed = passed && check.passed;
    }
    out << (passed ? "verified\n" : "verification failed\n");
    return passed ? 0 : kFailed;
}

}  // namespace

int run_publish_command(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    const QString command = arguments.value(0);
    try {
        if (command == QStringLiteral("keygen")) {
            return keygen(options_of(arguments, {QStringLiteral("out")}), out);
        }
        if (command == QStringLiteral("release")) {
            return release(
                options_of(arguments,
                           {QStringLiteral("game"), QStringLiteral("version"),
                            QStringLiteral("out"), QStringLiteral("base-url"),
                            QStringLiteral("previous"), QStringLiteral("previous-version"),
                            QStringLiteral("rollback"), QStringLiteral("rollback-version"),
                            QStringLiteral("changelog"), QStringLiteral("launcher"),
                            QStringLiteral("launcher-version"), QStringLiteral("key"),
                            QStringLiteral("expires-days"), QStringLiteral("threads")},
                           {QStringLiteral("replace")}),
                out);
        }
        if (command == QStringLiteral("resign")) {
            return resign(options_of(arguments, {QStringLiteral("root"), QStringLiteral("key"),
                                                 QStringLiteral("expires-days")}),
                          out);
        }
        if (command == QStringLiteral("verify")) {
            return verify(
                options_of(arguments, {QStringLiteral("root"), QStringLiteral("public-key"),
                                       QStringLiteral("threads")}),
                out);
        }
        throw UsageError(command.isEmpty() ? "no command"
                                           : "unknown command " + command.toStdString());
    } catch (const UsageError& wrong) {
        err << "vantrel-publish: " << wrong.what() << '\n' << kUsageText;
        return kUsage;
    } catch (const std::exception& failure) {
        err << "vantrel-publish: " << failure.what() << '\n';
        return kFailed;
    }
}
