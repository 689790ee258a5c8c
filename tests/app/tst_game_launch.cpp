// The game launch of the real controller: a stand-in game, a fake Discord, the reinstall state.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <optional>

#include "app/vantrel_launcher.h"
#include "fake_discord.h"
#include "game/discord_presence.h"
#include "support/test_environment.h"

using Behaviour = FakeDiscord::Behaviour;

namespace {

// A launcher in its own temporary layout whose game folder holds, when asked, a Game.exe that
// records its working directory in `marker`. Discord is looked for under `run_dir`.
struct LaunchFixture {
    // `tray`: whether the desktop has a tray to bring a hidden window back from.
    explicit LaunchFixture(bool discord_available, bool tray = true) {
        run_dir = test.root() + QStringLiteral("/run");
        QDir().mkpath(run_dir);
        qputenv("XDG_RUNTIME_DIR", run_dir.toUtf8());
        test.env.discord_available = discord_available;
        test.env.discord_client_id = QStringLiteral("4242");
        LauncherHooks hooks;
        hooks.tray_available = [tray] { return tray; };
        launcher = std::make_unique<VantrelLauncher>(test.env, std::move(hooks));
        game_dir = test.root() + QStringLiteral("/jeux/Kalimor Brumelis");
        QDir().mkpath(game_dir);
        launcher->dossier_jeu.set(game_dir);
        marker = test.root() + QStringLiteral("/marker");
    }

    QString install_game() const {
        const QString exe = game_dir + QStringLiteral("/Game.exe");
        TestEnvironment::write(
            exe, QStringLiteral("#!/bin/sh\npwd -P > '%1.part' && mv '%1.part' '%1'\n")
                     .arg(marker)
                     .toUtf8());
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return exe;
    }

    QString game_started_in() const {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                              : QString();
    }

    TestEnvironment test;
    QString run_dir;
    QString game_dir;
    QString marker;
    std::unique_ptr<VantrelLauncher> launcher;
};

}  // namespace

class TestGameLaunch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Into the tray, or to the task bar where no tray could bring the window back.
    void starts_the_game_in_its_folder_and_leaves_the_screen_data() {
        QTest::addColumn<bool>("tray");
        QTest::newRow("tray") << true;
        QTest::newRow("no tray") << false;
    }
    void starts_the_game_in_its_folder_and_leaves_the_screen() {
        QFETCH(bool, tray);
        LaunchFixture fixture(/*discord_available=*/false, tray);
        const QString exe = fixture.install_game();
        QVERIFY(fixture.launcher->isVisible());

        fixture.launcher->lancer_jeu();

        QCOMPARE(fixture.launcher->isHidden(), tray);
        QCOMPARE(fixture.launcher->isMinimized(), !tray);
        QVERIFY(fixture.test.log().contains(QStringLiteral("Lancement du jeu: ") +
                                            QDir::toNativeSeparators(exe)));
        QVERIFY(fixture.launcher->rpc == nullptr);
        QTRY_VERIFY(QFile::exists(fixture.marker));
        QCOMPARE(fixture.game_started_in(), QDir(fixture.game_dir).canonicalPath());
    }

    // A game that cannot start (here a file without execute permission) says so in the status
    // line, and the window stays.
    void game_that_cannot_start_keeps_the_window() {
        LaunchFixture fixture(/*discord_available=*/false);
        const QString exe = fixture.install_game();
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner);
        const QString before = fixture.launcher->btn_action->text();

        fixture.launcher->lancer_jeu();

        QVERIFY(fixture.launcher->isVisible());
        QTRY_VERIFY(
            fixture.launcher->lbl_status->toolTip().startsWith(QStringLiteral("Erreur : ")));
        QVERIFY(fixture.launcher->lbl_status->toolTip().contains(QStringLiteral("Game.exe")));
        QCOMPARE(fixture.launcher->btn_action->text(), before);
        QVERIFY(
            fixture.test.log().contains(QStringLiteral("[ERROR] - Échec du lancement du jeu: ")));
    }

    void announces_the_presence_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("installed");
        QTest::newRow("fr") << "fr"
                            << "Joue" << true;
        QTest::newRow("en") << "en"
                            << "Playing" << true;
        QTest::newRow("de") << "de"
                            << "Playing" << true;
        QTest::newRow("fr, executable gone") << "fr"
                                             << "Joue" << false;
    }
    void announces_the_presence() {
        QFETCH(QString, lang);
        QFETCH(QString, state);
        QFETCH(bool, installed);
        LaunchFixture fixture(/*discord_available=*/true);
        FakeDiscord discord(fixture.run_dir + QStringLiteral("/discord-ipc-0"), Behaviour::Answer);
        QVERIFY(discord.listening());
        if (installed) {
            fixture.install_game();
        }
        fixture.launcher->lang_code.set(lang);

        const qint64 before = QDateTime::currentSecsSinceEpoch();
        fixture.launcher->lancer_jeu();
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        QCOMPARE(discord.handshakes(), QList<Json>{Json({{"v", 1}, {"client_id", "4242"}})});
        QCOMPARE(discord.activities().size(), 1);
        const Json command = discord.activities().constFirst();
        QCOMPARE(command["args"]["pid"].get<qint64>(), QCoreApplication::applicationPid());
        const Json& activity = command["args"]["activity"];
        QCOMPARE(activity["state"].get<std::string>(), state.toStdString());
        QCOMPARE(activity["details"].get<std::string>(), std::string("Kalimor Brumelis"));
        const auto start = activity["timestamps"]["start"].get<qint64>();
        QVERIFY(before <= start && start <= after);
        QVERIFY(command["nonce"].is_string());
        QVERIFY(fixture.launcher->rpc && fixture.launcher->rpc->is_connected());
        if (installed) {
            QTRY_VERIFY(QFile::exists(fixture.marker));
        } else {
            QCOMPARE(fixture.launcher->btn_action->text(), QStringLiteral("RÉINSTALLER"));
        }
    }

    void each_launch_replaces_the_presence() {
        LaunchFixture fixture(/*discord_available=*/true);
        FakeDiscord discord(fixture.run_dir + QStringLiteral("/discord-ipc-0"), Behaviour::Answer);

        fixture.launcher->lancer_jeu();
        const std::shared_ptr<DiscordPresence> first = fixture.launcher->rpc;
        fixture.launcher->lancer_jeu();

        QVERIFY(first && fixture.launcher->rpc && fixture.launcher->rpc != first);
        QVERIFY(fixture.launcher->rpc->is_connected());
        QCOMPARE(discord.handshakes().size(), 2);
        const QList<Json> activities = discord.activities();
        QCOMPARE(activities.size(), 2);
        QVERIFY(activities[0]["nonce"] != activities[1]["nonce"]);
        QVERIFY(activities[0]["args"]["activity"]["timestamps"]["start"] <=
                activities[1]["args"]["activity"]["timestamps"]["start"]);
    }

    void presence_failures_do_not_stop_the_game_data() {
        QTest::addColumn<bool>("server");
        QTest::addColumn<int>("behaviour");
        QTest::newRow("no Discord running") << false << 0;
        QTest::newRow("Discord never answers") << true << int(Behaviour::Silent);
        QTest::newRow("close frame") << true << int(Behaviour::CloseOnHandshake);
        QTest::newRow("error event") << true << int(Behaviour::ErrorOnHandshake);
        QTest::newRow("activity refused") << true << int(Behaviour::ErrorOnActivity);
    }
    void presence_failures_do_not_stop_the_game() {
        QFETCH(bool, server);
        QFETCH(int, behaviour);
        LaunchFixture fixture(/*discord_available=*/true);
        std::optional<FakeDiscord> discord;
        if (server) {
            discord.emplace(fixture.run_dir + QStringLiteral("/discord-ipc-0"),
                            static_cast<Behaviour>(behaviour));
            QVERIFY(discord->listening());
        }
        fixture.install_game();
        const QString log_before = fixture.test.log();

        fixture.launcher->lancer_jeu();

        // Read before any event runs (the start-up check would log too): the launch line only.
        const QString logged = fixture.test.log().mid(log_before.size());
        QVERIFY(fixture.launcher->isHidden());
        QTRY_VERIFY(QFile::exists(fixture.marker));
        // The new client is kept, unconnected; the failure leaves no trace.
        QVERIFY(fixture.launcher->rpc && !fixture.launcher->rpc->is_connected());
        const QStringList lines = logged.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.constFirst().contains(QStringLiteral("Lancement du jeu: ")));
    }

    void vanished_executable_offers_a_reinstall_data() {
        QTest::addColumn<bool>("record_read");
        QTest::addColumn<std::optional<QString>>("base_url");
        QTest::addColumn<bool>("custom_theme");
        QTest::addColumn<std::optional<QString>>("target");
        QTest::addColumn<std::optional<QString>>("target_version");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("title");
        const std::optional<QString> previous = QStringLiteral("https://127.0.0.1:9/patch.zip");
        const std::optional<QString> base = QStringLiteral("https://127.0.0.1:9/base.zip");
        QTest::newRow("no version record read: target kept")
            << false << std::optional<QString>() << false << previous
            << std::optional<QString>(QStringLiteral("0.0.3")) << "#1E90FF"
            << "Chapitre 1 (Non installé)";
        QTest::newRow("version record read: base archive")
            << true << base << true << base << std::optional<QString>(QStringLiteral("0.2.0"))
            << "#123456"
            << "Chapitre 7 (Non installé)";
        QTest::newRow("record without base address: no address")
            << true << std::optional<QString>() << false << std::optional<QString>()
            << std::optional<QString>(QStringLiteral("0.2.0")) << "#1E90FF"
            << "Chapitre 1 (Non installé)";
    }
    void vanished_executable_offers_a_reinstall() {
        QFETCH(bool, record_read);
        QFETCH(std::optional<QString>, base_url);
        QFETCH(bool, custom_theme);
        QFETCH(std::optional<QString>, target);
        QFETCH(std::optional<QString>, target_version);
        QFETCH(QString, colour);
        QFETCH(QString, title);
        LaunchFixture fixture(/*discord_available=*/false);
        VantrelLauncher& launcher = *fixture.launcher;
        launcher.version_locale.set(QStringLiteral("0.0.3"));
        launcher.url_telechargement_actuelle.set(QStringLiteral("https://127.0.0.1:9/patch.zip"));
        launcher.version_cible.set(QStringLiteral("0.0.3"));
        if (record_read) {
            launcher.version_distante.set(QStringLiteral("0.2.0"));
            launcher._url_base.set(base_url);
        }
        if (custom_theme) {
            launcher.set_theme_map(std::make_shared<const Json>(
                Json{{"bouton_action", {{"couleur_installer", "#123456"}}},
                     {"chapitre", {{"texte", "Chapitre 7"}}}}));
        }

        launcher.lancer_jeu();

        QVERIFY(launcher.isVisible());
        QVERIFY(fixture.test.log().contains(
            QStringLiteral("Impossible de trouver l'exécutable. Les fichiers ont été supprimés.")));
        QCOMPARE(launcher.lbl_status->toolTip(), QStringLiteral("Fichiers introuvables"));
        QCOMPARE(launcher.version_locale.get(), QStringLiteral("0.0.0"));
        QCOMPARE(read_json_object(fixture.test.env.user_prefs_file).value("version_locale", ""),
                 std::string("0.0.0"));
        QCOMPARE(launcher.url_telechargement_actuelle.get(), target);
        QCOMPARE(launcher.version_cible.get(), target_version);
        QCOMPARE(launcher.btn_action->text(), QStringLiteral("RÉINSTALLER"));
        QVERIFY(launcher.btn_action->isEnabled());
        QVERIFY(launcher.btn_action->styleSheet().startsWith(
            QStringLiteral("QPushButton { background-color: ") + colour + QStringLiteral(";")));
        QCOMPARE(launcher.lbl_chapitre->text(), title);
    }
};

QTEST_MAIN(TestGameLaunch)
#include "tst_game_launch.moc"
