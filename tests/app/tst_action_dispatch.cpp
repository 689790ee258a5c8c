// The action button's dispatch, the pause dialog and the quit dialog, on a real window.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "app/vantrel_launcher.h"
#include "support/launcher_probe.h"
#include "support/test_environment.h"
#include "ui/custom_dialog.h"

namespace {

struct SeenDialog {
    bool shown = false;
    QStringList texts;    // title, then message
    QStringList buttons;  // left to right
    bool held_in_dlg = false;
};

// Arms a look at the next modal dialog: records it, then clicks `choice` (or presses Escape
// when `choice` is empty). A dialog opens inside the call that asks, so a call that returns
// with `seen.shown` false opened none; the look then dies with the launcher.
void answer_next_dialog(VantrelLauncher& launcher, SeenDialog& seen, const QString& choice) {
    QTimer::singleShot(0, &launcher, [&launcher, &seen, choice] {
        auto* dialog = qobject_cast<CustomDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            return;
        }
        seen.shown = true;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            seen.texts << label->text();
        }
        seen.held_in_dlg = launcher.dlg == dialog;
        QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        std::sort(buttons.begin(), buttons.end(),
                  [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        for (QPushButton* button : buttons) {
            seen.buttons << button->text();
        }
        if (choice.isEmpty()) {
            dialog->reject();
            return;
        }
        for (QPushButton* button : buttons) {
            if (button->text() == choice) button->click();
        }
    });
}

class Fixture {
public:
    Fixture() {
        launcher = std::make_unique<VantrelLauncher>(test_env.env);
        // The start-up check finds no server and settles on "HORS-LIGNE".
        settled = QTest::qWaitFor([&] { return launcher->btn_action->text() == "HORS-LIGNE"; });
    }
    TestEnvironment test_env;
    std::unique_ptr<VantrelLauncher> launcher;
    bool settled = false;
};

}  // namespace

class TestActionDispatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The choice applies to a download still running; one that ended (or went on to the
    // extraction) while the dialog was open keeps the state the worker gave it.
    void pause_dialog_choices_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<DownloadState>("while_open");  // where the worker went meanwhile
        QTest::addColumn<DownloadState>("after");
        const DownloadState running = DownloadState::Downloading;
        QTest::newRow("Pause") << "Pause" << running << DownloadState::Paused;
        QTest::newRow("Annuler") << "Annuler" << running << DownloadState::Idle;
        QTest::newRow("Retour") << "Retour" << running << running;
        QTest::newRow("Escape") << "" << running << running;
        QTest::newRow("Pause after the end")
            << "Pause" << DownloadState::Idle << DownloadState::Idle;
        QTest::newRow("Pause during the extraction")
            << "Pause" << DownloadState::Extracting << DownloadState::Extracting;
        QTest::newRow("Annuler during the extraction")
            << "Annuler" << DownloadState::Extracting << DownloadState::Extracting;
    }
    void pause_dialog_choices() {
        QFETCH(QString, choice);
        QFETCH(DownloadState, while_open);
        QFETCH(DownloadState, after);
        Fixture f;
        QVERIFY(f.settled);
        f.launcher->etat_telechargement = DownloadState::Downloading;
        f.launcher->update_action_button(QStringLiteral("TÉLÉCHARGEMENT..."), "#E67E22", true);
        // Runs first in the dialog's own event loop, before the answer.
        QTimer::singleShot(0, [&] { f.launcher->etat_telechargement = while_open; });
        SeenDialog seen;
        answer_next_dialog(*f.launcher, seen, choice);
        f.launcher->btn_action->click();
        QVERIFY(seen.shown);
        QVERIFY(seen.held_in_dlg);
        QCOMPARE(seen.texts, QStringList({"Pause", "Voulez-vous mettre en pause ou annuler ?"}));
        QCOMPARE(seen.buttons, QStringList({"Pause", "Annuler", "Retour"}));
        QCOMPARE(f.launcher->etat_telechargement.load(), after);
    }

    // The play texts start the game whatever the download state: no pause dialog.
    void play_text_wins_over_the_download_state_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("play") << "btn_play";
        QTest::newRow("offline play") << "btn_play_offline";
    }
    void play_text_wins_over_the_download_state() {
        QFETCH(QString, key);
        Fixture f;
        QVERIFY(f.settled);
        f.launcher->etat_telechargement = DownloadState::Downloading;
        f.launcher->update_action_button(f.launcher->t()->get(key, {}), "#27AE60", true);
        SeenDialog seen;
        answer_next_dialog(*f.launcher, seen, QStringLiteral("Retour"));
        f.launcher->btn_action->click();  // a pause dialog would be answered inside the click
        QVERIFY(!seen.shown);
        // No executable in the game folder: the launch offers a reinstall instead.
        QTRY_COMPARE(f.launcher->btn_action->text(), f.launcher->t()->get("btn_reinstall", {}));
    }

    // While an install waits for its turn, a click would only repeat it: nothing starts (a
    // started install would fail here, the server being unreachable, and show the retry).
    void click_while_an_install_waits_starts_nothing() {
        Fixture f;
        QVERIFY(f.settled);
        InstallTurns& turns = LauncherProbe::install_turns(*f.launcher);
        QVERIFY(turns.book());  // the waiting install
        f.launcher->bouton_clique();
        QVERIFY(LauncherProbe::wait_for_workers(*f.launcher));
        QCOMPARE(f.launcher->btn_action->text(), QStringLiteral("HORS-LIGNE"));
        QCOMPARE(turns.waiting(), 1);
    }

    void click_while_extracting_does_nothing() {
        Fixture f;
        QVERIFY(f.settled);
        f.launcher->etat_telechargement = DownloadState::Extracting;
        SeenDialog seen;
        answer_next_dialog(*f.launcher, seen, QStringLiteral("Retour"));
        f.launcher->bouton_clique();
        QVERIFY(!seen.shown);
        QVERIFY(LauncherProbe::wait_for_workers(*f.launcher));
        QCOMPARE(f.launcher->etat_telechargement.load(), DownloadState::Extracting);
        QCOMPARE(f.launcher->btn_action->text(), QStringLiteral("HORS-LIGNE"));
    }

    void quit_dialog_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<bool>("visible");
        const QStringList fr = {"Quitter", "Réduire", "Retour"};
        const QStringList en = {"Quit", "Minimize", "Retour"};
        const QStringList fr_texts = {"Quitter",
                                      "Voulez-vous quitter définitivement le launcher ?"};
        const QStringList en_texts = {"Quit", "Do you want to completely quit the launcher?"};
        QTest::newRow("quit") << "fr"
                              << "Quitter" << fr_texts << fr << true << true;
        // No tray offscreen: the window goes to the task bar, not out of reach.
        QTest::newRow("minimise") << "fr"
                                  << "Réduire" << fr_texts << fr << false << true;
        QTest::newRow("return") << "fr"
                                << "Retour" << fr_texts << fr << false << true;
        QTest::newRow("escape") << "fr"
                                << "" << fr_texts << fr << false << true;
        QTest::newRow("english quit") << "en"
                                      << "Quit" << en_texts << en << true << true;
        QTest::newRow("english minimise") << "en"
                                          << "Minimize" << en_texts << en << false << true;
    }
    void quit_dialog() {
        QFETCH(QString, language);
        QFETCH(QString, choice);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, buttons);
        QFETCH(bool, quits);
        QFETCH(bool, visible);
        Fixture f;
        QVERIFY(f.settled);
        f.launcher->lang_code.set(language);
        f.launcher->rafraichir_dictionnaire_textes();
        if (f.launcher->tray) f.launcher->tray->show();
        // Quitting ends the application's event loop: run the dialog inside it. The watchdog
        // only keeps a broken quit from hanging the test.
        SeenDialog seen;
        QTimer::singleShot(0, [&] {
            answer_next_dialog(*f.launcher, seen, choice);
            f.launcher->demander_quitter();
            if (!quits) QCoreApplication::exit(0);
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(10000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(seen.shown);
        QVERIFY(seen.held_in_dlg);
        QCOMPARE(seen.texts, texts);
        QCOMPARE(seen.buttons, buttons);
        QCOMPARE(f.test_env.log().contains(QStringLiteral("Fermeture du launcher.")), quits);
        QCOMPARE(f.launcher->isVisible(), visible);
        QCOMPARE(f.launcher->isMinimized(), choice == buttons.at(1));
        if (quits && f.launcher->tray) {
            QVERIFY(!f.launcher->tray->isVisible());
        }
    }
};

QTEST_MAIN(TestActionDispatch)
#include "tst_action_dispatch.moc"
