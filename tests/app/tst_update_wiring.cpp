// The controller's update wiring on a real window: the start-up check sets the action and
// rollback buttons, the action button and the pause dialog drive an install, an install
// that ends while another waits leaves the target to it, and a newer launcher runs the
// self-update on the check's worker (in development mode here: nothing is replaced).
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/vantrel_launcher.h"
#include "publish/signing_key.h"
#include "served_archive.h"
#include "support/https_test_server.h"
#include "support/launcher_probe.h"
#include "support/test_environment.h"
#include "ui/custom_dialog.h"
#include "update/record_trust.h"

namespace {

constexpr qint64 kGate = 8 * 65536;
constexpr int kWaitMs = 20000;

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The launcher on a temporary folder, talking to a local update server whose version record
// names /base.zip as the base archive.
class WiringFixture {
public:
    explicit WiringFixture(const HttpsTestServer::Handler& base) {
        test_env.env.ca_bundle = server.ca_file();
        server.on_get("/maj/version.json",
                      test_answers::serve_bytes(QByteArray::fromStdString(Json{
                          {"version", "1.0.0"},
                          {"url_jeu_de_base", url("/base.zip").toStdString()},
                          {"version_rollback", "0.9.0"},
                          {"url_rollback", url("/older.zip").toStdString()}}.dump())));
        server.on_get("/base.zip", base);
    }

    HttpsTestServer server;
    TestEnvironment test_env{server.url(QString())};
    std::unique_ptr<VantrelLauncher> launcher;
    QStringList notices;  // the tray messages shown

    QString notice(const char* key) const {
        return QStringLiteral("Kalimor Brumelis: ") + text(key);
    }
    QString game(const QString& rel = {}) const {
        return test_env.root() + QStringLiteral("/game") + (rel.isEmpty() ? rel : '/' + rel);
    }
    QString archive() const { return test_env.env.temp_dir + QStringLiteral("/maj_temp.zip"); }
    QString url(const char* path) const { return server.url(QString::fromUtf8(path)); }

    // Starts the launcher and waits until its start-up check has set the target version.
    bool start(bool installed = false) {
        if (installed) {
            TestEnvironment::write(game(QStringLiteral("Game.exe")), "old game");
        }
        LauncherHooks hooks;
        hooks.notify = [this](const QString& title, const QString& message) {
            notices << title + QStringLiteral(": ") + message;
        };
        launcher = std::make_unique<VantrelLauncher>(test_env.env, std::move(hooks));
        launcher->dossier_jeu.set(game());
        if (installed) {
            launcher->version_locale.set(QStringLiteral("1.0.0"));
        }
        return QTest::qWaitFor([&] { return launcher->version_cible.get().has_value(); }, kWaitMs);
    }

    QString text(const char* key) const { return launcher->t()->get(QString::fromUtf8(key), {}); }
    bool wait_button(const char* key) const {
        return QTest::qWaitFor([&] { return launcher->btn_action->text() == text(key); }, kWaitMs);
    }

    // Picks `choice` in the dialog that the next action opens.
    static void answer_next_dialog(const QString& choice) {
        QTimer::singleShot(0, [choice] {
            auto* dialog = qobject_cast<CustomDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == choice) button->click();
            }
        });
    }

    // Clicks the action button while a download runs and picks `choice` in the pause dialog.
    void choose_in_pause_dialog(const QString& choice) {
        answer_next_dialog(choice);
        launcher->btn_action->click();
    }

    // Clicks the action button and waits until the gated answer has sent up to the gate.
    bool download_until_gate(const ServedArchive& served) {
        launcher->btn_action->click();
        return QTest::qWaitFor(
            [&] { return served.gate_reached() && QFileInfo(archive()).size() == kGate; }, kWaitMs);
    }
};

}  // namespace

class TestUpdateWiring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The check's rollback offer reaches the rollback button on the UI thread.
    void check_sets_the_rollback_button() {
        WiringFixture f(test_answers::serve_status(404));
        QVERIFY(f.start(/*installed=*/true));
        QTRY_VERIFY(f.launcher->btn_rollback->isEnabled());
        QCOMPARE(f.launcher->btn_rollback->toolTip(), f.text("tooltip_rollback"));
        QVERIFY(f.wait_button("btn_play"));
    }

    // A click installs; the install ends with its own scan and check, which shows play, with
    // the progress emptied, and a tray message for a player whose window is out of sight.
    void click_installs_and_ends_on_play() {
        ServedArchive served(game_release("v1"));
        WiringFixture f(served.handler());
        QVERIFY(f.start());
        QVERIFY(f.wait_button("btn_dl"));
        f.launcher->btn_action->click();
        f.launcher->showMinimized();
        QVERIFY(f.wait_button("btn_play"));
        QCOMPARE(f.launcher->etat_telechargement.load(), DownloadState::Idle);
        QCOMPARE(f.notices, QStringList({f.notice("notify_installed")}));
        QCOMPARE(f.launcher->progress_bar->value(), 0);
        QCOMPARE(f.launcher->lbl_pct->text(), QString());
        QCOMPARE(f.launcher->lbl_status->toolTip(), f.text("status_ok"));
        QCOMPARE(read(f.game(QStringLiteral("www/index.html"))), QByteArray("v1"));
        const Json prefs = read_json_object(f.test_env.env.user_prefs_file);
        QCOMPARE(prefs.value("version_locale", std::string()), std::string("1.0.0"));
    }

    // An archive with no entries installs nothing: the install fails, no version is recorded
    // and the retry is offered (it was taken for a success, INSTALLER then coming back).
    void empty_archive_fails_the_install() {
        ServedArchive served(QByteArray("PK\x05\x06") + QByteArray(18, '\0'));
        WiringFixture f(served.handler());
        QVERIFY(f.start());
        QVERIFY(f.wait_button("btn_dl"));
        f.launcher->btn_action->click();
        QVERIFY(f.wait_button("btn_retry"));
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("0.0.0"));
        QVERIFY(f.launcher->lbl_status->toolTip().startsWith(QStringLiteral("Erreur")));
    }

    // A failed download shows what happened and what to do on the status line; the tooltip
    // holds that text whole and, under it, the reason and the address. The next status comes
    // without the detail.
    void failure_detail_in_the_tooltip_only() {
        WiringFixture f(test_answers::serve_status(404));
        QVERIFY(f.start());
        QVERIFY(f.wait_button("btn_dl"));
        f.launcher->btn_action->click();
        QVERIFY(f.wait_button("btn_retry"));
        const QString advice = f.text("fail_not_found");
        QCOMPARE(f.launcher->lbl_status->toolTip(),
                 advice + QStringLiteral("\nRéponse HTTP 404\n") + f.url("/base.zip"));
        const QString shown = f.launcher->lbl_status->text();
        QVERIFY2(advice.startsWith(shown.chopped(shown.endsWith(QChar(0x2026)) ? 1 : 0)),
                 qPrintable(shown));
        QVERIFY(!shown.contains(QStringLiteral("HTTP")));

        Q_EMIT f.launcher->signals->status_updated(f.text("dl_data"));
        QCOMPARE(f.launcher->lbl_status->toolTip(), f.text("dl_data"));
    }

    // A game file that cannot be replaced fails the install after the other files are copied:
    // the reason shows, the retry button is offered, no version is recorded and, the game's
    // executable coming last, the game does not count as installed; the retry then completes.
    void copy_failure_offers_a_retry() {
        ServedArchive served(game_release("v1"));
        WiringFixture f(served.handler());
        TestEnvironment::write(f.game(QStringLiteral("www/index.html/held.txt")), "in the way");
        QVERIFY(f.start());
        QVERIFY(f.wait_button("btn_dl"));
        f.launcher->hide();
        f.launcher->btn_action->click();
        QVERIFY(f.wait_button("btn_retry"));
        // The notice and the emptied bar come once the worker has cleaned up after the failure.
        QVERIFY(LauncherProbe::wait_for_workers(*f.launcher));
        QCOMPARE(f.launcher->etat_telechargement.load(), DownloadState::Idle);
        QCOMPARE(f.notices, QStringList({f.notice("notify_failed")}));
        QCOMPARE(f.launcher->progress_bar->value(), 0);
        QCOMPARE(f.launcher->lbl_pct->text(), QString());
        QVERIFY(f.launcher->btn_action->isEnabled());
        QVERIFY(f.launcher->lbl_status->toolTip().startsWith(QStringLiteral("Erreur")));
        QVERIFY(f.launcher->lbl_status->toolTip().contains(QStringLiteral("index.html")));
        QVERIFY(!QFileInfo::exists(f.game(QStringLiteral("Game.exe"))));
        QVERIFY(QFileInfo::exists(f.game(QStringLiteral("data/big.bin"))));
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("0.0.0"));

        QVERIFY(QDir(f.game(QStringLiteral("www/index.html"))).removeRecursively());
        f.launcher->show();  // in sight: no message
        f.launcher->btn_action->click();
        QVERIFY(f.wait_button("btn_play"));
        QCOMPARE(read(f.game(QStringLiteral("www/index.html"))), QByteArray("v1"));
        QCOMPARE(f.notices.size(), 1);
    }

    // "Pause" in the dialog shows the resume button, whose click finishes the install.
    void pause_dialog_then_resume() {
        ServedArchive served(game_release("v1"), {test_answers::Ranges::Honoured, "\"v1\"", {}},
                             kGate);
        WiringFixture f(served.handler());
        QVERIFY(f.start());
        QVERIFY(f.download_until_gate(served));
        f.launcher->update_progress_texts(QStringLiteral("40%"), QStringLiteral("1.00 Mo/s"));
        f.launcher->update_progress_detail(400, 1000, 12.0);
        f.choose_in_pause_dialog(QStringLiteral("Pause"));
        // A report queued before the pause shows no speed either.
        f.launcher->update_progress_texts(QStringLiteral("41%"), QStringLiteral("1.10 Mo/s"));
        f.launcher->update_progress_detail(410, 1000, 11.0);
        QCOMPARE(f.launcher->lbl_pct->text(), QStringLiteral("41%"));
        QCOMPARE(f.launcher->lbl_speed->text(), QString());
        QCOMPARE(f.launcher->lbl_detail->text(), QString());
        served.open();
        QVERIFY(f.wait_button("btn_resume"));
        QCOMPARE(f.launcher->lbl_status->toolTip(), f.text("dl_paused"));
        f.launcher->btn_action->click();
        QVERIFY(f.wait_button("btn_play"));
        QCOMPARE(served.ranges(), QStringList({"", "bytes=524288-"}));
    }

    // A language toggled while the download runs says its status again in the new language.
    void language_toggle_during_a_download_rewords_the_status() {
        ServedArchive served(game_release("v1"), {}, kGate);
        WiringFixture f(served.handler());
        QVERIFY(f.start());
        QVERIFY(f.download_until_gate(served));
        QTRY_COMPARE(f.launcher->lbl_status->toolTip(),
                     QStringLiteral("Téléchargement des données..."));
        f.launcher->changer_langue();
        QCOMPARE(f.launcher->lbl_status->toolTip(), QStringLiteral("Downloading data..."));
        QCOMPARE(f.launcher->btn_action->text(), f.text("btn_dl_ing"));
        served.open();
        QVERIFY(f.wait_button("btn_play"));
        QCOMPARE(f.launcher->lbl_status->toolTip(), f.text("status_ok"));
    }

    // "Annuler": the progress empties and the install state comes back with the new check.
    void cancel_brings_the_install_state_back() {
        ServedArchive served(game_release("v1"), {}, kGate);
        WiringFixture f(served.handler());
        QVERIFY(f.start());
        QVERIFY(f.download_until_gate(served));
        f.launcher->update_progress_texts(QStringLiteral("40%"), QStringLiteral("1.00 Mo/s"));
        f.launcher->update_progress_bar(0.4);
        f.choose_in_pause_dialog(QStringLiteral("Annuler"));
        served.open();
        QVERIFY(QTest::qWaitFor([&] { return f.server.request_count("/maj/version.json") == 2; },
                                kWaitMs));
        QVERIFY(f.wait_button("btn_dl"));
        QCOMPARE(f.launcher->progress_bar->value(), 0);
        QCOMPARE(f.launcher->lbl_pct->text(), QString());
        QCOMPARE(f.launcher->lbl_speed->text(), QString());
    }

    // An install started for another target while the cancelled one has not yet seen the
    // cancel (a confirmed rollback does this) installs that target: the ending install leaves
    // the target and the check to it.
    void waiting_install_keeps_its_target() {
        ServedArchive first(game_release("v1"), {}, kGate);
        ServedArchive second(game_release("v2"));
        WiringFixture f(first.handler());
        f.server.on_get("/older.zip", second.handler());
        QVERIFY(f.start());
        QVERIFY(f.download_until_gate(first));
        f.choose_in_pause_dialog(QStringLiteral("Annuler"));
        f.launcher->url_telechargement_actuelle.set(f.url("/older.zip"));
        f.launcher->version_cible.set(QStringLiteral("0.9.0"));
        f.launcher->bouton_clique();
        first.open();
        QVERIFY(f.wait_button("btn_maj"));  // 0.9.0 installed, the server offers 1.0.0
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("0.9.0"));
        QCOMPARE(read(f.game(QStringLiteral("www/index.html"))), QByteArray("v2"));
        QCOMPARE(second.ranges(), QStringList({""}));
        // Only the second install's check ran after the start-up one.
        QCOMPARE(f.server.request_count("/maj/version.json"), 2);
    }

    // A rollback confirmed while a download runs: the download sees it as its cancel, the
    // state being IDLE at once, and the rollback's install, which waits for it, installs
    // 0.9.0. The cancelled download installs nothing.
    void rollback_during_a_download_cancels_it() {
        ServedArchive first(game_release("v1"), {}, kGate);
        ServedArchive older(game_release("v0.9"));
        WiringFixture f(first.handler());
        f.server.on_get("/older.zip", older.handler());
        QVERIFY(f.start());
        QVERIFY(f.download_until_gate(first));
        WiringFixture::answer_next_dialog(QStringLiteral("Oui"));
        f.launcher->declencher_rollback();
        QCOMPARE(f.launcher->etat_telechargement.load(), DownloadState::Idle);
        first.open();
        QVERIFY(f.wait_button("btn_maj"));  // 0.9.0 installed, the server offers 1.0.0
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("0.9.0"));
        QCOMPARE(read(f.game(QStringLiteral("www/index.html"))), QByteArray("v0.9"));
        QCOMPARE(f.test_env.log().count(QStringLiteral("Installation terminée avec succès.")), 1);
    }

    // The check announces a newer launcher: the self-update runs, then the local scan. In
    // development mode the check ends there; a failed one goes on with the game as if no
    // launcher were announced, the failure on the status line (its whole text the tooltip),
    // and later checks of this run leave the launcher alone.
    void newer_launcher_runs_the_self_update_data() {
        QTest::addColumn<bool>("served");
        QTest::addColumn<bool>("keyed");  // the build trusts a key (any: development mode)
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("status");  // empty: the scan's "not installed"
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("development mode, game installed")
            << true << true << true << "MAJ prête (Mode Dev)"
            << "Mode DEV : Pas d'auto-remplacement."
            << "TÉLÉCHARGEMENT..." << false;
        QTest::newRow("404, no game: install")
            << false << true << false << "Échec de la MAJ du launcher : Réponse HTTP 404"
            << "Erreur MAJ Launcher: Réponse HTTP 404"
            << "INSTALLER" << true;
        QTest::newRow("no key in the build, game current: play")
            << true << false << true << "Échec de la MAJ du launcher : clé publique absente"
            << "Erreur MAJ Launcher: clé publique absente"
            << "JOUER" << true;
    }
    void newer_launcher_runs_the_self_update() {
        QFETCH(bool, served);
        QFETCH(bool, keyed);
        QFETCH(bool, installed);
        QFETCH(QString, status);
        QFETCH(QString, logged);
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        WiringFixture f(test_answers::serve_status(404));
        // A keyed build takes only a signed, fresh record.
        const SigningKey key;
        const QByteArray record = QByteArray::fromStdString(
            Json{{"version", "1.0.0"},
                 {"launcher_version", "99.0"},
                 {"url_launcher", f.url("/Launcher.exe").toStdString()},
                 {"serial", 1},
                 {"expires", rfc3339_utc(QDateTime::currentDateTimeUtc().addDays(1)).toStdString()}}
                .dump());
        f.server.on_get("/maj/version.json", test_answers::serve_bytes(record));
        f.server.on_get("/maj/version.json.sig",
                        test_answers::serve_bytes(key.sign(record).toLatin1()));
        f.server.on_get("/Launcher.exe", served
                                             ? test_answers::serve_bytes(QByteArray(5000000, 'L'))
                                             : test_answers::serve_status(404));
        if (keyed) {
            f.test_env.env.launcher_public_key = key.public_key();
        }
        if (installed) {
            TestEnvironment::write(f.game(QStringLiteral("Game.exe")), "game");
        }
        f.launcher = std::make_unique<VantrelLauncher>(f.test_env.env);
        f.launcher->dossier_jeu.set(f.game());
        f.launcher->version_locale.set(QStringLiteral("1.0.0"));

        QTRY_VERIFY_WITH_TIMEOUT(f.test_env.log().contains(logged), kWaitMs);
        // The whole status is the tooltip; the label may show it cut.
        QTRY_VERIFY(f.launcher->lbl_status->toolTip().startsWith(status));
        QCOMPARE(f.launcher->btn_action->text(), button);
        QCOMPARE(f.launcher->btn_action->isEnabled(), enabled);
        const int fetched = f.server.request_count("/Launcher.exe");
        QCOMPARE(fetched, keyed ? 1 : 0);
        QCOMPARE(f.launcher->lbl_chapitre->text().endsWith(QStringLiteral(" - v1.0.0")), installed);
        const bool failed = button != QStringLiteral("TÉLÉCHARGEMENT...");
        // The game's target once the launcher failed; none from a check that stopped.
        QCOMPARE(f.launcher->version_cible.get().has_value(), failed);
        if (!failed) {
            return;
        }
        // The next check of this run (a language change, say) does not try the launcher again.
        f.launcher->changer_langue();
        QTRY_COMPARE(f.server.request_count("/maj/version.json"), 2);
        QTRY_VERIFY(
            f.test_env.log().contains(QStringLiteral("MAJ du launcher v99.0 déjà en échec")));
        QTRY_COMPARE(f.launcher->btn_action->text(), f.text(installed ? "btn_play" : "btn_dl"));
        QCOMPARE(f.server.request_count("/Launcher.exe"), fetched);
    }
};

QTEST_MAIN(TestUpdateWiring)
#include "tst_update_wiring.moc"
