// The repair and rollback buttons on a real window, with a local update server: the dialogs
// and their texts, "ANALYSE..." and what the check after a repair shows, the rollback's
// install, and the rule that a repair and an install never share the game folder.
#include <QApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <mutex>

#include "app/vantrel_launcher.h"
#include "served_archive.h"
#include "support/https_test_server.h"
#include "support/launcher_probe.h"
#include "support/test_environment.h"
#include "ui/custom_dialog.h"
#include "update/file_digest.h"

namespace {

constexpr int kWaitMs = 20000;

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What a dialog showed: its title, its message and its buttons' texts.
struct DialogSeen {
    QStringList labels;
    QStringList buttons;
};

// A manifest answer that waits until open(), so that a test can act while the repair waits.
class GatedAnswer {
public:
    ~GatedAnswer() { open(); }
    HttpsTestServer::Handler handler(QByteArray body) {
        return [this, body](const httplib::Request&, httplib::Response& response) {
            {
                std::unique_lock lock(mutex_);
                reached_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return opened_; });
            }
            response.set_content(body.toStdString(), "application/json");
        };
    }
    bool reached() const {
        std::lock_guard lock(mutex_);
        return reached_;
    }
    void open() {
        std::lock_guard lock(mutex_);
        opened_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool opened_ = false;
};

// An installed game 1.0.0 on a temporary folder; the server's record offers 1.0.0, a patch
// at /patch.zip with a digest that matches nothing, and the rollback 0.9.0 at /older.zip.
class RepairWiringFixture {
public:
    explicit RepairWiringFixture(bool with_rollback = true) {
        test_env.env.ca_bundle = server.ca_file();
        record = {{"version", "1.0.0"},
                  {"url_jeu_de_base", url("/base.zip").toStdString()},
                  {"url_telechargement", url("/patch.zip").toStdString()},
                  {"hash_sha256", std::string(64, '0')}};
        if (with_rollback) {
            record["version_rollback"] = "0.9.0";
            record["url_rollback"] = url("/older.zip").toStdString();
        }
        serve_record();
        add("Game.exe", "game 1.0.0");
        add("data/monde.txt", "monde");
        add("data/textures.pak", QByteArray(3 * 1024 * 1024, 't'));
    }

    HttpsTestServer server;
    TestEnvironment test_env{server.url(QString())};
    std::unique_ptr<VantrelLauncher> launcher;
    Json record;
    Json manifest = Json::object();

    void serve_record() {
        server.on_get("/maj/version.json",
                      test_answers::serve_bytes(QByteArray::fromStdString(record.dump())));
    }

    QString game(const QString& rel = {}) const {
        return test_env.root() + QStringLiteral("/game") + (rel.isEmpty() ? rel : '/' + rel);
    }
    QString url(const char* path) const { return server.url(QString::fromUtf8(path)); }
    void add(const char* name, const QByteArray& bytes) {
        manifest[name] =
            sha256_file(TestEnvironment::write(game(QString::fromUtf8(name)), bytes)).toStdString();
    }
    QByteArray manifest_body() const { return QByteArray::fromStdString(manifest.dump(4)); }
    void serve_manifest() {
        server.on_get("/maj/manifest.json", test_answers::serve_bytes(manifest_body()));
    }

    // Starts the launcher on the installed game and waits for the play state.
    bool start() {
        launcher = std::make_unique<VantrelLauncher>(test_env.env);
        launcher->dossier_jeu.set(game());
        launcher->version_locale.set(QStringLiteral("1.0.0"));
        return wait_button("btn_play");
    }

    QString text(const char* key) const { return launcher->t()->get(QString::fromUtf8(key), {}); }
    bool wait_button(const char* key) const { return wait_label(text(key)); }
    bool wait_label(const QString& label) const {
        return QTest::qWaitFor([&] { return launcher->btn_action->text() == label; }, kWaitMs);
    }
    int manifest_requests() const { return server.request_count("/maj/manifest.json"); }
    int checks() const { return server.request_count("/maj/version.json"); }

    // Clicks `button`, and in the dialog it opens records what it shows and clicks `choice`
    // (an empty choice dismisses it, as Escape does). The dialog opens inside the click, so
    // `seen` is empty after a click that opened none; the look then dies with the launcher.
    void click_and_answer(QPushButton* button, const QString& choice, DialogSeen* seen = nullptr) {
        QTimer::singleShot(50, launcher.get(), [choice, seen] {
            auto* dialog = qobject_cast<CustomDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            if (seen) {
                for (QLabel* label : dialog->findChildren<QLabel*>()) seen->labels << label->text();
                for (QPushButton* b : dialog->findChildren<QPushButton*>())
                    seen->buttons << b->text();
            }
            if (choice.isEmpty()) {
                dialog->reject();
                return;
            }
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                if (b->text() == choice) b->click();
            }
        });
        button->click();
    }
    void repair(const QString& choice = QStringLiteral("Oui"), DialogSeen* seen = nullptr) {
        click_and_answer(launcher->btn_repair, choice, seen);
    }
    void rollback(const QString& choice = QStringLiteral("Oui"), DialogSeen* seen = nullptr) {
        click_and_answer(launcher->btn_rollback, choice, seen);
    }
    QString recorded_version() const {
        return QString::fromStdString(
            read_json_object(test_env.env.user_prefs_file).value("version_locale", std::string()));
    }
};

}  // namespace

class TestRepairWiring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "Oui": "ANALYSE..." at once on the disabled button; nothing damaged, so the check that
    // follows shows play again and no version is recorded.
    void repair_of_an_intact_game() {
        RepairWiringFixture f;
        f.serve_manifest();
        QVERIFY(f.start());
        const QString style = f.launcher->btn_action->styleSheet();
        DialogSeen seen;
        f.repair(QStringLiteral("Oui"), &seen);
        QCOMPARE(seen.labels, QStringList({f.text("repair_title"), f.text("repair_desc")}));
        QCOMPARE(seen.buttons, QStringList({"Oui", "Non"}));
        QCOMPARE(f.launcher->btn_action->text(), QStringLiteral("ANALYSE..."));
        QVERIFY(!f.launcher->btn_action->isEnabled());
        QCOMPARE(f.launcher->btn_action->styleSheet(), style);
        QTRY_COMPARE_WITH_TIMEOUT(f.launcher->lbl_status->toolTip(),
                                  QStringLiteral("Vérification..."), kWaitMs);
        QVERIFY(QTest::qWaitFor([&] { return f.checks() == 2; }, kWaitMs));
        QVERIFY(f.wait_button("btn_play"));
        QVERIFY(f.launcher->btn_action->isEnabled());
        QCOMPARE(f.manifest_requests(), 1);
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("1.0.0"));
        QVERIFY(!QFileInfo::exists(f.test_env.env.user_prefs_file) ||
                f.recorded_version() != QStringLiteral("0.0.0"));
        QCOMPARE(f.launcher->progress_bar->value(), 0);
        QCOMPARE(f.launcher->lbl_pct->text(), QString());
        // Said after the check, whose "Système à jour" would not tell a repair from none.
        QVERIFY(LauncherProbe::wait_for_workers(*f.launcher));
        QTRY_COMPARE_WITH_TIMEOUT(f.launcher->lbl_status->toolTip(), f.text("repair_clean"),
                                  kWaitMs);
    }

    // "Non", or the dialog closed: nothing happens.
    void repair_declined_data() {
        QTest::addColumn<QString>("choice");
        QTest::newRow("Non") << "Non";
        QTest::newRow("closed") << "";
    }
    void repair_declined() {
        QFETCH(QString, choice);
        RepairWiringFixture f;
        f.serve_manifest();
        QVERIFY(f.start());
        DialogSeen seen;
        f.repair(choice, &seen);
        QCOMPARE(seen.buttons.size(), 2);
        QCOMPARE(f.launcher->btn_action->text(), f.text("btn_play"));
        QVERIFY(LauncherProbe::wait_for_workers(*f.launcher));
        QCOMPARE(f.manifest_requests(), 0);
    }

    // A damaged data file with the executable in place: "0.0.0" recorded, and the update
    // state with the patch as the target.
    void damage_shows_the_update_state() {
        RepairWiringFixture f;
        f.serve_manifest();
        TestEnvironment::write(f.game(QStringLiteral("data/monde.txt")), "abîmé");
        QVERIFY(f.start());
        f.repair();
        QVERIFY(f.wait_button("btn_maj"));
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("0.0.0"));
        QCOMPARE(f.recorded_version(), QStringLiteral("0.0.0"));
        QCOMPARE(f.launcher->url_telechargement_actuelle.get(), f.url("/patch.zip"));
        QCOMPARE(f.launcher->version_cible.get(), QStringLiteral("1.0.0"));
        QVERIFY(f.test_env.log().contains(
            QStringLiteral("Fichiers corrompus détectés. Forçage de la mise à jour.")));
        // The update state speaks for the damage.
        QVERIFY(LauncherProbe::wait_for_workers(*f.launcher));
        QCOMPARE(f.launcher->lbl_status->toolTip(),
                 f.launcher->t()->format("status_maj", {}, QStringLiteral("1.0.0")));
    }

    // Damage found, then the check fails, the server down: the recorded "0.0.0" gives the
    // disabled "HORS-LIGNE", not offline play.
    void damage_then_offline_check() {
        RepairWiringFixture f;
        f.serve_manifest();
        QVERIFY(QFile::remove(f.game(QStringLiteral("data/monde.txt"))));
        QVERIFY(f.start());
        f.server.on_get("/maj/version.json", test_answers::serve_status(503));
        f.repair();
        QVERIFY(f.wait_label(QStringLiteral("HORS-LIGNE")));
        QVERIFY(!f.launcher->btn_action->isEnabled());
        QVERIFY(f.launcher->lbl_status->toolTip().startsWith(f.text("fail_server_down")));
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("0.0.0"));
    }

    // The executable gone, other files still there: damaged, and the install state with the
    // base archive as the target.
    void executable_gone() {
        RepairWiringFixture f;
        f.serve_manifest();
        QVERIFY(f.start());
        QVERIFY(QFile::remove(f.game(QStringLiteral("Game.exe"))));
        f.repair();
        QVERIFY(f.wait_button("btn_dl"));
        QVERIFY(QTest::qWaitFor([&] { return f.checks() == 2; }, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(f.launcher->url_telechargement_actuelle.get(),
                                  std::optional<QString>(f.url("/base.zip")), kWaitMs);
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("0.0.0"));
    }

    // A manifest answered 404 with "{}", 500, or with what is no JSON; or a manifest whose
    // digest is not the one the record announces (here one that would find damage): the
    // failure path, then the scan and the check, whose status gives way to the failure's, in
    // the window's language. Nothing is recorded.
    void manifest_that_fails_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("other_release");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::newRow("404") << 404 << QByteArray("{}") << false << "fr"
                             << "Échec de la réparation : Réponse HTTP 404 (";
        QTest::newRow("500") << 500 << QByteArray("{}") << false << "fr"
                             << "Échec de la réparation : Réponse HTTP 500 (";
        QTest::newRow("garbage") << 200 << QByteArray("<html>maintenance</html>") << false << "fr"
                                 << "Échec de la réparation : Manifeste du serveur illisible";
        QTest::newRow("garbage english") << 200 << QByteArray("\x89PNG") << false << "en"
                                         << "Repair failed: Server manifest unreadable";
        QTest::newRow("another release")
            << 200 << QByteArray() << true << "fr"
            << "Échec de la réparation : Manifeste d'une autre version que celle annoncée";
        QTest::newRow("another release english")
            << 200 << QByteArray() << true << "en"
            << "Repair failed: Manifest of another version than the one announced";
    }
    void manifest_that_fails() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, other_release);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        RepairWiringFixture f;
        if (other_release) {
            f.manifest["data/absent.txt"] = std::string(64, '0');
            body = f.manifest_body();
            f.record["hash_manifest"] =
                QCryptographicHash::hash("the manifest of 1.0.1", QCryptographicHash::Sha256)
                    .toHex()
                    .toStdString();
            f.serve_record();
        }
        f.server.on_get("/maj/manifest.json", test_answers::serve_status(status, body));
        TestEnvironment::write(
            f.test_env.env.user_prefs_file,
            QByteArray::fromStdString(Json{{"language", language.toStdString()}}.dump()));
        QVERIFY(f.start());
        f.repair();
        QVERIFY(QTest::qWaitFor([&] { return f.checks() == 2; }, kWaitMs));
        QVERIFY(f.wait_button("btn_play"));
        QVERIFY(LauncherProbe::wait_for_workers(*f.launcher));
        QTRY_VERIFY2_WITH_TIMEOUT(f.launcher->lbl_status->toolTip().startsWith(shown),
                                  qPrintable(f.launcher->lbl_status->toolTip()), kWaitMs);
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("1.0.0"));
        QVERIFY(f.recorded_version() != QStringLiteral("0.0.0"));
        QVERIFY(f.test_env.log().contains(QStringLiteral("Erreur pendant réparation: ")));
    }

    // While a download is under way the repair is refused with a status, without a dialog.
    void repair_refused_during_a_download() {
        RepairWiringFixture f;
        f.serve_manifest();
        QVERIFY(f.start());
        f.launcher->etat_telechargement = DownloadState::Paused;
        DialogSeen seen;
        f.repair(QStringLiteral("Oui"), &seen);
        QCOMPARE(seen.buttons, QStringList());
        QVERIFY(LauncherProbe::wait_for_workers(*f.launcher));
        QCOMPARE(f.launcher->lbl_status->toolTip(),
                 QStringLiteral("Réparation impossible pendant un téléchargement."));
        QCOMPARE(f.manifest_requests(), 0);
    }

    // Confirmed: the install starts at once for the rollback archive, without the digest
    // check; then 0.9.0 is recorded, the update state shown and the rollback button disabled.
    void rollback_confirmed() {
        ServedArchive older(game_release("v0.9"));
        RepairWiringFixture f;
        f.server.on_get("/older.zip", older.handler());
        QVERIFY(f.start());
        QTRY_VERIFY_WITH_TIMEOUT(f.launcher->btn_rollback->isEnabled(), kWaitMs);
        DialogSeen seen;
        f.rollback(QStringLiteral("Oui"), &seen);
        QCOMPARE(seen.labels, QStringList({"Restauration",
                                           "Voulez-vous installer l'ancienne version (0.9.0) ?"}));
        QCOMPARE(seen.buttons, QStringList({"Oui", "Annuler"}));
        QCOMPARE(f.launcher->url_telechargement_actuelle.get(), f.url("/older.zip"));
        QCOMPARE(f.launcher->version_cible.get(), QStringLiteral("0.9.0"));
        QCOMPARE(f.launcher->hash_distant.get(), std::nullopt);
        QVERIFY(f.wait_button("btn_maj"));
        QCOMPARE(older.ranges(), QStringList({""}));
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("0.9.0"));
        QCOMPARE(f.recorded_version(), QStringLiteral("0.9.0"));
        QCOMPARE(read(f.game(QStringLiteral("www/index.html"))), QByteArray("v0.9"));
        QVERIFY(f.test_env.log().contains(
            QStringLiteral("Téléchargement du jeu de base : Vérification hash ignorée.")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.launcher->btn_rollback->isEnabled(), kWaitMs);
    }

    // "Annuler", or the dialog closed: nothing changes.
    void rollback_declined_data() {
        QTest::addColumn<QString>("choice");
        QTest::newRow("Annuler") << "Annuler";
        QTest::newRow("closed") << "";
    }
    void rollback_declined() {
        QFETCH(QString, choice);
        RepairWiringFixture f;
        QVERIFY(f.start());
        QTRY_VERIFY_WITH_TIMEOUT(f.launcher->btn_rollback->isEnabled(), kWaitMs);
        const auto target = f.launcher->url_telechargement_actuelle.get();
        DialogSeen seen;
        f.rollback(choice, &seen);
        QCOMPARE(seen.buttons.size(), 2);
        QCOMPARE(f.launcher->url_telechargement_actuelle.get(), target);
        QCOMPARE(f.launcher->version_cible.get(), std::optional<QString>(QStringLiteral("1.0.0")));
        QCOMPARE(f.launcher->hash_distant.get(), std::optional<QString>(QString(64, '0')));
        QVERIFY(LauncherProbe::wait_for_workers(*f.launcher));
        QCOMPARE(f.server.request_count("/older.zip"), 0);
        QCOMPARE(f.launcher->btn_action->text(), f.text("btn_play"));
    }

    // No rollback address stored: no dialog, nothing.
    void rollback_without_address() {
        RepairWiringFixture f(/*with_rollback=*/false);
        QVERIFY(f.start());
        DialogSeen seen;
        QTimer::singleShot(50, f.launcher.get(), [&seen] {
            if (auto* dialog = qobject_cast<CustomDialog*>(QApplication::activeModalWidget())) {
                seen.buttons << QStringLiteral("opened");
                dialog->reject();
            }
        });
        f.launcher->declencher_rollback();
        QCOMPARE(seen.buttons, QStringList());
        QVERIFY(LauncherProbe::wait_for_workers(*f.launcher));
        QCOMPARE(f.launcher->url_telechargement_actuelle.get(), std::nullopt);
    }

    // A rollback confirmed while a repair waits for its manifest: the install waits for the
    // repair, which records its "0.0.0" first and leaves the check to the install; the
    // rollback version is then the one recorded.
    void rollback_during_a_repair_waits_for_it() {
        ServedArchive older(game_release("v0.9"));
        RepairWiringFixture f;
        f.server.on_get("/older.zip", older.handler());
        GatedAnswer gate;
        f.manifest["data/absent.txt"] = std::string(64, '0');
        f.server.on_get("/maj/manifest.json", gate.handler(f.manifest_body()));
        QVERIFY(f.start());
        QTRY_VERIFY_WITH_TIMEOUT(f.launcher->btn_rollback->isEnabled(), kWaitMs);
        f.repair();
        QVERIFY(QTest::qWaitFor([&] { return gate.reached(); }, kWaitMs));
        f.rollback();
        // As far as the install gets while the repair holds the folder: held back, or (were
        // it not) at its download.
        const InstallTurns& turns = LauncherProbe::install_turns(*f.launcher);
        QVERIFY(QTest::qWaitFor(
            [&] { return turns.held_back() == 1 || f.server.request_count("/older.zip") > 0; },
            kWaitMs));
        QCOMPARE(f.server.request_count("/older.zip"), 0);  // waits for the repair
        gate.open();
        QVERIFY(f.wait_button("btn_maj"));
        QVERIFY(QTest::qWaitFor([&] { return f.checks() == 2; }, kWaitMs));
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("0.9.0"));
        QCOMPARE(f.recorded_version(), QStringLiteral("0.9.0"));
        QCOMPARE(f.server.request_count("/older.zip"), 1);
        QVERIFY(LauncherProbe::wait_for_workers(*f.launcher));
        QCOMPARE(f.checks(), 2);  // the start-up check and the install's, not the repair's
        const QString log = f.test_env.log();
        QVERIFY(log.indexOf(QStringLiteral("Fichiers corrompus détectés")) <
                log.indexOf(QStringLiteral("Démarrage téléchargement")));
    }
};

QTEST_MAIN(TestRepairWiring)
#include "tst_repair_wiring.moc"
