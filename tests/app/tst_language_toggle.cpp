// The language toggle: saved code, window texts, flag icon and the re-check in the new language.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "support/launcher_fixture.h"

class TestLanguageToggle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toggle_there_and_back_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("flag");
        QTest::newRow("to english") << "en"
                                    << "Change"
                                    << "Game is not installed."
                                    << "INSTALL" << false;
        QTest::newRow("back to french") << "fr"
                                        << "Modifier"
                                        << "Le jeu n'est pas installé."
                                        << "INSTALLER" << true;
    }
    void toggle_there_and_back() {
        QFETCH(QString, code);
        QFETCH(QString, change);
        QFETCH(QString, status);
        QFETCH(QString, button);
        QFETCH(bool, flag);
        LauncherFixture fixture({}, {}, false, {"fr.png"});  // no en.png
        VantrelLauncher& l = *fixture.launcher;
        l.changer_langue();
        if (code == QStringLiteral("fr")) {
            l.changer_langue();
        }
        QCOMPARE(l.lang_code.get(), code);
        QFile prefs(fixture.test_env.env.user_prefs_file);
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        QVERIFY(prefs.readAll().contains("\"language\": \"" + code.toUtf8() + "\""));

        QCOMPARE(l.btn_change_path->text(), change);
        QCOMPARE(l.lbl_version->text(), QStringLiteral("Launcher: 0.0.9"));
        QVERIFY(l.lbl_path->text().startsWith(QStringLiteral("Dossier : ")));
        QCOMPARE(l.btn_langue->icon().isNull(), !flag);
        // The re-check ran at once on the UI thread, then the scan found no game.
        QCOMPARE(l.lbl_status->toolTip(), status);
        QCOMPARE(l.btn_action->text(), button);
        QVERIFY(l.btn_action->isEnabled());
        QCOMPARE(l.lbl_chapitre->text(), QStringLiteral("Chapitre 1 (Non installé)"));
        // Left in the language they were set in.
        QCOMPARE(l.btn_close->toolTip(), QStringLiteral("Fermer"));
        QCOMPARE(l.btn_rollback->toolTip(), QStringLiteral("Restaurer une ancienne version"));
        QCOMPARE(l.tray->contextMenu()->actions()[0]->text(), QStringLiteral("Ouvrir"));
    }

    // A code the tables lack toggles to French.
    void unknown_code_toggles_to_french() {
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        l.lang_code.set(QStringLiteral("de"));
        l.changer_langue();
        QCOMPARE(l.lang_code.get(), QStringLiteral("fr"));
        QCOMPARE(l.btn_change_path->text(), QStringLiteral("Modifier"));
    }

    // The preferences are saved before anything changes: a failed save ends the toggle with
    // the window still in the old language.
    void failed_save_keeps_the_old_language() {
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        QDir().mkpath(fixture.test_env.env.user_prefs_file);  // a folder: no file can go there
        QVERIFY_THROWS_EXCEPTION(std::exception, l.changer_langue());
        QCOMPARE(l.t()->get("btn_dl", ""), QStringLiteral("INSTALLER"));
        QCOMPARE(l.btn_change_path->text(), QStringLiteral("Modifier"));
    }

    // The same failure from a click stops at the button's slot: one record of the handler of
    // last resort, and nothing unwinds through Qt's event delivery (this test's plain
    // application would end the process then).
    void failed_save_from_a_click_stops_at_the_slot() {
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        QDir().mkpath(fixture.test_env.env.user_prefs_file);
        l.btn_langue->click();
        QCOMPARE(l.t()->get("btn_dl", ""), QStringLiteral("INSTALLER"));
        QVERIFY(
            fixture.test_env.log().contains(QStringLiteral("[CRITICAL] - CRASH FATAL NON GÉRÉ :")));
        l.btn_langue->click();  // the window goes on
        QCOMPARE(fixture.test_env.log().count(QStringLiteral("CRASH FATAL NON GÉRÉ")), 2);
    }

    void overrides_of_the_new_language_show_at_the_toggle() {
        LauncherFixture fixture(R"({"custom_texts": {"en": {"txt_folder": "Folder: {}",
                                                            "txt_launcher": "Version",
                                                            "tooltip_close": "Close"}},
                                    "theme": {"icones": {"en": "uk.png"}}})",
                                {}, false, {"uk.png"});
        VantrelLauncher& l = *fixture.launcher;
        l.changer_langue();
        QVERIFY(l.lbl_path->text().startsWith(QStringLiteral("Folder: ")));
        QCOMPARE(l.lbl_version->text(), QStringLiteral("Version 0.0.9"));
        QVERIFY(!l.btn_langue->icon().isNull());
        QCOMPARE(l.btn_close->toolTip(), QStringLiteral("Fermer"));  // until the next application
    }
};

QTEST_MAIN(TestLanguageToggle)
#include "tst_language_toggle.moc"
