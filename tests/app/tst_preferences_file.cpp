// The user preferences file: its exact bytes, a round trip through a new controller, and
// saves from several threads at once.
#include <QDir>
#include <QFile>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/vantrel_launcher.h"
#include "core/json_file.h"
#include "core/settings_store.h"
#include "support/test_environment.h"

namespace {

#ifdef _WIN32
const QByteArray kEol = "\r\n";
#else
const QByteArray kEol = "\n";
#endif

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestPreferencesFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exact_bytes();
    void non_ascii_round_trip();
    void start_up_writes_nothing();
    void concurrent_saves_leave_a_whole_latest_file();
    void a_save_never_overtakes_one_that_took_its_state_first();
};

void TestPreferencesFile::exact_bytes() {
    const QByteArray bytes =
        preferences_bytes({QStringLiteral("C:\\Jeux\\Kalimor Brumelis"), QStringLiteral("fr"),
                           QStringLiteral("0.0.9"), QStringLiteral("Scène \"1\" 🎮")});
    const QByteArray expected =
        QByteArray("{") + kEol + R"(    "install_path": "C:\\Jeux\\Kalimor Brumelis",)" + kEol +
        R"(    "language": "fr",)" + kEol + R"(    "version_locale": "0.0.9",)" + kEol +
        R"(    "last_scene": "Sc\u00e8ne \"1\" \ud83c\udfae")" + kEol + "}";
    QCOMPARE(bytes, expected);
}

void TestPreferencesFile::non_ascii_round_trip() {
    TestEnvironment test;
    const QString folder =
        QDir::toNativeSeparators(test.root() + QStringLiteral("/Jeux é 日本 🎮/Kalimor Brumelis"));
    {
        VantrelLauncher first(test.env);
        first.dossier_jeu.set(folder);
        first.lang_code.set(QStringLiteral("en"));
        first.ecrire_version_locale(QStringLiteral("1.4.2"));
    }
    const QByteArray bytes = read_all(test.env.user_prefs_file);
    for (const char byte : bytes) {
        QVERIFY2(static_cast<unsigned char>(byte) < 0x80, "the file must be plain ASCII");
    }
    QVERIFY(bytes.contains(R"(\u00e9 \u65e5\u672c \ud83c\udfae)"));
    QVERIFY(test.log().contains(QStringLiteral("[DEBUG] - Configuration sauvegardée: v1.4.2")));

    VantrelLauncher second(test.env);
    QCOMPARE(second.dossier_jeu.get(), folder);
    QCOMPARE(second.lang_code.get(), QStringLiteral("en"));
    QCOMPARE(second.version_locale.get(), QStringLiteral("1.4.2"));
}

void TestPreferencesFile::start_up_writes_nothing() {
    TestEnvironment test;
    VantrelLauncher launcher(test.env);
    QCOMPARE(launcher.dossier_jeu.get(), QDir::toNativeSeparators(test.env.base_dir) +
                                             QDir::separator() +
                                             QStringLiteral("Kalimor Brumelis"));
    QCOMPARE(launcher.lang_code.get(), QStringLiteral("fr"));
    QCOMPARE(launcher.version_locale.get(), QStringLiteral("0.0.0"));
    QVERIFY(!QFile::exists(test.env.user_prefs_file));
}

void TestPreferencesFile::concurrent_saves_leave_a_whole_latest_file() {
    TestEnvironment test;
    VantrelLauncher launcher(test.env);
    launcher.sauver_config();

    // Writers change different fields and save; a reader checks every file it sees. It lets
    // go between two reads, as any reader does: on Windows a file held open cannot be replaced,
    // and a reader that never lets go would starve every writer whatever its patience.
    constexpr int kRounds = 40;
    std::atomic<bool> writing{true};
    std::atomic<int> broken{0};
    std::thread reader([&] {
        while (writing.load()) {
            try {
                const Json document = read_json_object(test.env.user_prefs_file);
                if (document.size() != 4) {
                    ++broken;
                }
            } catch (const std::exception&) {
                ++broken;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&launcher, w] {
            for (int i = 0; i < kRounds; ++i) {
                if (w == 0) {
                    launcher.lang_code.set(i % 2 ? QStringLiteral("en") : QStringLiteral("fr"));
                    launcher.sauver_config();
                } else {
                    launcher.ecrire_version_locale(QStringLiteral("%1.%2").arg(w).arg(i));
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    writing = false;
    reader.join();
    QCOMPARE(broken.load(), 0);

    // The last file written holds the state as it finally is.
    const Json document = read_json_object(test.env.user_prefs_file);
    QCOMPARE(QString::fromStdString(document["version_locale"].get<std::string>()),
             launcher.version_locale.get());
    QCOMPARE(QString::fromStdString(document["language"].get<std::string>()),
             launcher.lang_code.get());
    QVERIFY(QDir(test.env.data_dir).entryList(QDir::Files | QDir::Hidden).size() == 2);
}

// A save takes its state and writes it as one step: a second save that starts meanwhile waits,
// so the older state can never land last. Here the first save holds on to its state until the
// second has had every chance to write (the wait ends early only when the second got through).
void TestPreferencesFile::a_save_never_overtakes_one_that_took_its_state_first() {
    TestEnvironment test;
    std::mutex mutex;
    std::condition_variable changed;
    bool first_has_its_state = false;
    bool second_done = false;
    const auto state = [](const char* version) {
        return UserPreferences{QStringLiteral("/jeux"), QStringLiteral("fr"),
                               QString::fromUtf8(version), QString()};
    };
    std::thread first([&] {
        write_preferences(test.env.user_prefs_file, [&] {
            std::unique_lock lock(mutex);
            first_has_its_state = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return second_done; });
            return state("1.0.0");
        });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return first_has_its_state; });
    }
    write_preferences(test.env.user_prefs_file, [&] { return state("2.0.0"); });
    {
        const std::lock_guard lock(mutex);
        second_done = true;
        changed.notify_all();
    }
    first.join();
    QCOMPARE(text_member(read_json_object(test.env.user_prefs_file), "version_locale"),
             QStringLiteral("2.0.0"));
}

QTEST_MAIN(TestPreferencesFile)
#include "tst_preferences_file.moc"
