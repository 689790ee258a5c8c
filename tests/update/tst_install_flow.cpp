// The install worker against the local HTTPS server: first install, pause and resume, cancel,
// failures and retries, and the rules that keep a partial archive to one source.
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/vantrel_launcher.h"
#include "served_archive.h"
#include "support/https_test_server.h"
#include "support/test_environment.h"
#include "ui/custom_dialog.h"
#include "update/file_digest.h"
#include "zip_fixture.h"

using test_answers::ServeOptions;

namespace {

constexpr qint64 kChunk = 65536;
// Where gated answers hold the body until the test opens them.
constexpr qint64 kGate = 8 * kChunk;
constexpr int kWaitMs = 20000;

// A release as the server ships it: one top folder holding the game, its data (incompressible,
// so the archive spans many chunks) and save folders that an install must never copy.
QByteArray release(const QByteArray& marker) {
    QByteArray data(20 * kChunk, '\0');
    QRandomGenerator(42).fillRange(reinterpret_cast<quint32*>(data.data()),
                                   data.size() / static_cast<qsizetype>(sizeof(quint32)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.zip"));
    write_zip(path, {{"Kalimor/", ""},
                     {"Kalimor/Game.exe", "#!/bin/sh\necho " + marker + "\n", 0100755},
                     {"Kalimor/data/big.bin", data},
                     {"Kalimor/Saves/slot1.sav", "from the archive"},
                     {"Kalimor/www/save/file1.rpgsave", "from the archive"},
                     {"Kalimor/www/index.html", marker}});
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

Json base_record(const QString& base_url);

// The launcher on a temporary folder, talking to a local update server that serves `record`.
class InstallFixture {
public:
    explicit InstallFixture(const Json& record) {
        set_record(record);
        test_env.env.ca_bundle = server.ca_file();
    }

    HttpsTestServer server;
    TestEnvironment test_env{server.url(QString())};
    std::unique_ptr<VantrelLauncher> launcher;

    QString game(const QString& rel = {}) const {
        return test_env.root() + QStringLiteral("/game") + (rel.isEmpty() ? rel : '/' + rel);
    }
    QString archive() const { return test_env.env.temp_dir + QStringLiteral("/maj_temp.zip"); }
    QString url(const char* path) const { return server.url(QString::fromUtf8(path)); }

    // The version record names /base.zip as the base archive, answered by `answer`.
    void serve_base(HttpsTestServer::Handler answer) {
        set_record(base_record(url("/base.zip")));
        server.on_get("/base.zip", std::move(answer));
    }

    void set_record(const Json& record) {
        server.on_get("/maj/version.json",
                      test_answers::serve_bytes(QByteArray::fromStdString(record.dump())));
    }

    // Starts the launcher; an installed game has its executable and version 1.0.0.
    void launch(bool installed) {
        if (installed) {
            TestEnvironment::write(game(QStringLiteral("Game.exe")), "old game");
        }
        launcher = std::make_unique<VantrelLauncher>(test_env.env);
        launcher->dossier_jeu.set(game());
        if (installed) {
            launcher->version_locale.set(QStringLiteral("1.0.0"));
        }
    }

    // Starts the launcher and waits until its start-up check has set the download target.
    bool start(bool installed) {
        launch(installed);
        return QTest::qWaitFor(
            [&] { return launcher->url_telechargement_actuelle.get().has_value(); }, kWaitMs);
    }

    QString text(const char* key) const { return launcher->t()->get(QString::fromUtf8(key), {}); }
    QString button() const { return launcher->btn_action->text(); }
    bool wait_button(const char* key) const {
        return QTest::qWaitFor([&] { return button() == text(key); }, kWaitMs);
    }
    DownloadState state() const { return launcher->etat_telechargement.load(); }

    // Clicks the action button while a download runs and picks `choice` in the pause dialog.
    void choose_in_pause_dialog(const QString& choice) {
        QTimer::singleShot(0, [choice] {
            auto* dialog = qobject_cast<CustomDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == choice) button->click();
            }
        });
        launcher->btn_action->click();
    }

    // Serves `served` as the base archive, starts the launcher (game not installed) and an
    // install, and waits until the answer has sent everything up to the gate.
    bool install_base_until_gate(const ServedArchive& served) {
        serve_base(served.handler());
        return start(false) && download_until_gate(served);
    }

    // Starts an install and waits until the gated answer has sent everything up to the gate.
    bool download_until_gate(const ServedArchive& served) {
        launcher->btn_action->click();
        return QTest::qWaitFor(
            [&] { return served.gate_reached() && QFileInfo(archive()).size() == kGate; }, kWaitMs);
    }

    // Pauses the gated download through the dialog; returns once the resume button shows.
    bool pause_at_gate(ServedArchive& served) {
        choose_in_pause_dialog(QStringLiteral("Pause"));
        served.open();
        return wait_button("btn_resume");
    }
};

ServeOptions tagged(test_answers::Ranges ranges, const char* etag) {
    ServeOptions options;
    options.ranges = ranges;
    options.etag = etag;
    return options;
}

// It also names a patch with a digest that matches nothing: only the patch address is checked.
Json base_record(const QString& base_url) {
    return {{"version", "1.0.0"},
            {"url_jeu_de_base", base_url.toStdString()},
            {"url_telechargement", "https://127.0.0.1:1/patch.zip"},
            {"hash_sha256", std::string(64, '0')},
            {"changelog", "first release"}};
}

Json patch_record(const QString& patch_url, const QString& digest) {
    return {{"version", "1.1.0"},
            {"url_telechargement", patch_url.toStdString()},
            {"hash_sha256", digest.toStdString()}};
}

}  // namespace

class TestInstallFlow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void first_install_reaches_play() {
        const QByteArray body = release("v1");
        ServedArchive served(body);
        InstallFixture f(Json::object());
        f.serve_base(served.handler());
        TestEnvironment::write(f.game(QStringLiteral("Saves/slot1.sav")), "mine");
        TestEnvironment::write(f.game(QStringLiteral("www/save/file1.rpgsave")), "mine");
        TestEnvironment::write(f.game(QStringLiteral("notes.txt")), "kept");
        QVERIFY(f.start(false));
        QCOMPARE(f.button(), f.text("btn_dl"));

        QStringList statuses;
        QList<QVariantList> buttons;
        QObject context;
        connect(f.launcher->signals, &WorkerSignals::status_updated, &context,
                [&](const QString& s) { statuses << s; });
        connect(f.launcher->signals, &WorkerSignals::button_updated, &context,
                [&](const QString& l, const QString& c, bool e) {
                    buttons << QVariantList{l, c, e};
                });
        f.launcher->btn_action->click();
        QVERIFY(f.wait_button("btn_play"));

        QCOMPARE(statuses.mid(0, 3),
                 QStringList({f.text("dl_data"), f.text("dl_extract"), f.text("dl_install")}));
        QCOMPARE(buttons.value(0), QVariantList({f.text("btn_dl_ing"), "#E67E22", true}));
        QCOMPARE(buttons.value(1), QVariantList({f.text("dl_extract_btn"), "#555", false}));
        QCOMPARE(f.state(), DownloadState::Idle);
        QCOMPARE(f.launcher->progress_bar->value(), 100);

        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v1\n"));
        QVERIFY(QFileInfo(f.game(QStringLiteral("Game.exe"))).isExecutable());
        QCOMPARE(read(f.game(QStringLiteral("www/index.html"))), QByteArray("v1"));
        QCOMPARE(read(f.game(QStringLiteral("Saves/slot1.sav"))), QByteArray("mine"));
        QCOMPARE(read(f.game(QStringLiteral("www/save/file1.rpgsave"))), QByteArray("mine"));
        QCOMPARE(read(f.game(QStringLiteral("notes.txt"))), QByteArray("kept"));
        QVERIFY(!QFileInfo::exists(f.archive()));
        QVERIFY(!QFileInfo::exists(f.archive() + QStringLiteral(".source")));
        QVERIFY(!QFileInfo::exists(f.test_env.env.dossier_temp));

        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("1.0.0"));
        const Json prefs = read_json_object(f.test_env.env.user_prefs_file);
        QCOMPARE(prefs.value("version_locale", std::string()), std::string("1.0.0"));
        const QString log = f.test_env.log();
        for (const QString& line :
             {QStringLiteral("Démarrage téléchargement : ") + f.url("/base.zip"),
              QStringLiteral("Téléchargement du jeu de base : Vérification hash ignorée."),
              QStringLiteral("Extraction de 6 fichiers..."),
              QStringLiteral("Installation terminée avec succès.")}) {
            QVERIFY2(log.contains(line), qPrintable(line));
        }
    }

    // "Pause", then the resume button: a new worker asks for the rest with the validator and
    // appends it; its first report continues from what the file held.
    void pause_then_resume_appends() {
        const QByteArray body = release("v1");
        ServedArchive served(body, tagged(test_answers::Ranges::Honoured, "\"v1\""), kGate);
        InstallFixture f(Json::object());
        QVERIFY(f.install_base_until_gate(served));
        QVERIFY(f.pause_at_gate(served));
        QCOMPARE(f.state(), DownloadState::Paused);
        QCOMPARE(f.launcher->lbl_status->text(), f.text("dl_paused"));
        QCOMPARE(QFileInfo(f.archive()).size(), kGate);

        QList<double> fractions;
        QObject context;
        connect(f.launcher->signals, &WorkerSignals::progress_val_updated, &context,
                [&](double v) { fractions << v; });
        f.launcher->btn_action->click();
        QVERIFY(f.wait_button("btn_play"));
        QCOMPARE(served.ranges(), QStringList({"", "bytes=524288-"}));
        QCOMPARE(served.if_ranges(), QStringList({"", "\"v1\""}));
        QVERIFY(!fractions.isEmpty());
        QVERIFY2(fractions.first() > double(kGate) / double(body.size()),
                 qPrintable(QString::number(fractions.first())));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v1\n"));
    }

    // A click after "Pause" but before the worker has seen it starts a second worker, which
    // waits for the first to end instead of writing the same archive beside it.
    void second_worker_waits_for_the_first() {
        const QByteArray body = release("v1");
        ServedArchive served(body, tagged(test_answers::Ranges::Honoured, "\"v1\""), kGate);
        InstallFixture f(Json::object());
        QVERIFY(f.install_base_until_gate(served));
        f.choose_in_pause_dialog(QStringLiteral("Pause"));
        QCOMPARE(f.state(), DownloadState::Paused);
        f.launcher->btn_action->click();  // the first worker still waits for its next chunk
        QTest::qWait(300);
        QCOMPARE(f.state(), DownloadState::Paused);
        QCOMPARE(f.server.request_count("/base.zip"), 1);

        served.open();
        QVERIFY(f.wait_button("btn_play"));
        QCOMPARE(served.ranges(), QStringList({"", "bytes=524288-"}));
        QCOMPARE(read(f.game(QStringLiteral("www/index.html"))), QByteArray("v1"));
    }

    // A worker started for another target while the cancelled one has not yet seen the cancel
    // (a confirmed rollback does this) installs that target: the ending worker leaves it alone.
    void waiting_worker_keeps_its_target() {
        ServedArchive first(release("v1"), {}, kGate);
        ServedArchive second(release("v2"));
        InstallFixture f(Json::object());
        f.serve_base(first.handler());
        f.server.on_get("/older.zip", second.handler());
        QVERIFY(f.start(false));
        QVERIFY(f.download_until_gate(first));
        f.choose_in_pause_dialog(QStringLiteral("Annuler"));
        f.launcher->url_telechargement_actuelle.set(f.url("/older.zip"));
        f.launcher->version_cible.set(QStringLiteral("0.9.0"));
        f.launcher->bouton_clique();
        QVERIFY(QTest::qWaitFor([&] { return f.launcher->installs_waiting.load() == 1; }));
        first.open();
        QVERIFY(f.wait_button("btn_maj"));  // 0.9.0 installed, the server offers 1.0.0
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("0.9.0"));
        QCOMPARE(read(f.game(QStringLiteral("www/index.html"))), QByteArray("v2"));
        QCOMPARE(second.ranges(), QStringList({""}));
        // Only the second worker's check ran after the start-up one.
        QCOMPARE(f.server.request_count("/maj/version.json"), 2);
    }

    // "Annuler": the archive goes, the progress empties and the install state comes back.
    void cancel_deletes_the_archive() {
        const QByteArray body = release("v1");
        ServedArchive served(body, {}, kGate);
        InstallFixture f(Json::object());
        QVERIFY(f.install_base_until_gate(served));
        f.launcher->update_progress_texts(QStringLiteral("40%"), QStringLiteral("1.00 Mo/s"));
        f.launcher->update_progress_bar(0.4);
        f.choose_in_pause_dialog(QStringLiteral("Annuler"));
        QCOMPARE(f.state(), DownloadState::Idle);
        served.open();
        QVERIFY(QTest::qWaitFor([&] { return f.server.request_count("/maj/version.json") == 2; },
                                kWaitMs));
        QVERIFY(f.wait_button("btn_dl"));
        QCOMPARE(f.state(), DownloadState::Idle);
        QVERIFY(!QFileInfo::exists(f.archive()));
        QVERIFY(!QFileInfo::exists(f.archive() + QStringLiteral(".source")));
        QCOMPARE(f.launcher->progress_bar->value(), 0);
        QCOMPARE(f.launcher->lbl_pct->text(), QString());
        QCOMPARE(f.launcher->lbl_speed->text(), QString());
        QVERIFY(!QFileInfo::exists(f.game(QStringLiteral("Game.exe"))));
    }

    // "Retour" leaves the download running.
    void return_leaves_the_download_running() {
        ServedArchive served(release("v1"), {}, kGate);
        InstallFixture f(Json::object());
        QVERIFY(f.install_base_until_gate(served));
        f.choose_in_pause_dialog(QStringLiteral("Retour"));
        QCOMPARE(f.state(), DownloadState::Downloading);
        served.open();
        QVERIFY(f.wait_button("btn_play"));
        QCOMPARE(f.server.request_count("/base.zip"), 1);
    }

    // A patch whose digest differs (an upper-case digest included) is never installed and its
    // archive stays; the retry then meets a 416 and downloads it whole.
    void digest_mismatch_then_full_download_data() {
        QTest::addColumn<bool>("upper_case");
        QTest::newRow("other digest") << false;
        QTest::newRow("upper case") << true;
    }
    void digest_mismatch_then_full_download() {
        QFETCH(bool, upper_case);
        const QByteArray body = release("v2");
        ServedArchive served(body, tagged(test_answers::Ranges::Honoured, "\"p\""));
        QTemporaryDir dir;
        const QString right = sha256_file(TestEnvironment::write(dir.filePath("p"), body));
        const QString given = upper_case ? right.toUpper() : QString(64, QLatin1Char('0'));
        InstallFixture f(Json::object());
        f.set_record(patch_record(f.url("/patch.zip"), given));
        f.server.on_get("/patch.zip", served.handler());
        QVERIFY(f.start(true));
        QVERIFY(f.wait_button("btn_maj"));

        f.launcher->btn_action->click();
        QVERIFY(f.wait_button("btn_retry"));
        QCOMPARE(f.state(), DownloadState::Idle);
        QVERIFY(f.launcher->lbl_status->text().startsWith(
            f.launcher->t()->format(QStringLiteral("dl_err"), {}, {})));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("old game"));
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("1.0.0"));
        QCOMPARE(QFileInfo(f.archive()).size(), body.size());
        const QString log = f.test_env.log();
        QVERIFY(log.contains(
            QStringLiteral("ATTENTION: Hash mismatch! Attendu: %1 | Reçu: %2").arg(given, right)));
        QVERIFY(log.contains(QStringLiteral("Erreur Fatale durant l'installation: ")));

        f.launcher->hash_distant.set(right);
        f.launcher->btn_action->click();
        QVERIFY(f.wait_button("btn_play"));
        QCOMPARE(served.ranges(),
                 QStringList({"", "bytes=" + QString::number(body.size()) + "-", ""}));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v2\n"));
        QCOMPARE(f.launcher->version_locale.get(), QStringLiteral("1.1.0"));
        QVERIFY(
            f.test_env.log().contains(QStringLiteral("Intégrité du patch validée avec succès.")));
    }

    // A body cut short fails and keeps its part; the retry's range is ignored by the server
    // (200), so the archive is written again from its start.
    void ignored_range_rewrites_the_archive() {
        const QByteArray body = release("v1");
        InstallFixture f(Json::object());
        f.serve_base(test_answers::serve_cut_short(body.left(6 * kChunk), body.size()));
        QVERIFY(f.start(false));
        f.launcher->btn_action->click();
        QVERIFY(f.wait_button("btn_retry"));
        const qint64 kept = QFileInfo(f.archive()).size();
        QVERIFY(kept > 0);

        ServedArchive served(body, tagged(test_answers::Ranges::Ignored, "\"v1\""));
        f.server.on_get("/base.zip", served.handler());
        f.launcher->btn_action->click();
        QVERIFY(f.wait_button("btn_play"));
        QCOMPARE(served.ranges(), QStringList({"bytes=" + QString::number(kept) + "-"}));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v1\n"));
    }

    // A partial archive belongs to one source: another address, or a file changed on the
    // server (its validator no longer matches), brings the archive back whole.
    void partial_archive_of_another_source_data() {
        QTest::addColumn<bool>("other_address");
        QTest::newRow("other address") << true;
        QTest::newRow("changed file") << false;
    }
    void partial_archive_of_another_source() {
        QFETCH(bool, other_address);
        ServedArchive first(release("v1"), tagged(test_answers::Ranges::Honoured, "\"v1\""), kGate);
        ServedArchive second(release("v2"), tagged(test_answers::Ranges::Honoured, "\"v2\""));
        InstallFixture f(Json::object());
        QVERIFY(f.install_base_until_gate(first));
        QVERIFY(f.pause_at_gate(first));

        if (other_address) {
            f.server.on_get("/other.zip", second.handler());
            f.launcher->url_telechargement_actuelle.set(f.url("/other.zip"));
        } else {
            f.server.on_get("/base.zip", second.handler());
        }
        f.launcher->btn_action->click();
        QVERIFY(f.wait_button("btn_play"));
        QCOMPARE(second.ranges(),
                 other_address ? QStringList({""}) : QStringList({"bytes=524288-"}));
        QCOMPARE(second.if_ranges(), other_address ? QStringList({""}) : QStringList({"\"v1\""}));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v2\n"));
    }

    // Failures take the one path: retry button, state IDLE.
    void failures_show_retry_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no target") << QByteArray();
        QTest::newRow("404") << QByteArray("404");
        QTest::newRow("not a zip") << QByteArray("zip");
    }
    void failures_show_retry() {
        QFETCH(QByteArray, answer);
        InstallFixture f(Json::object());
        if (answer.isEmpty()) {
            f.server.on_get("/maj/version.json", test_answers::serve_status(404));
            f.launch(false);  // the check fails: no target
            QVERIFY(QTest::qWaitFor([&] { return !f.launcher->btn_action->isEnabled(); }, kWaitMs));
        } else {
            f.serve_base(answer == "404" ? test_answers::serve_status(404)
                                         : test_answers::serve_bytes("no archive here"));
            QVERIFY(f.start(false));
        }
        f.launcher->bouton_clique();
        QVERIFY(f.wait_button("btn_retry"));
        QCOMPARE(f.state(), DownloadState::Idle);
        QVERIFY(f.launcher->btn_action->isEnabled());
        QVERIFY(f.test_env.log().contains(QStringLiteral("Erreur Fatale durant l'installation: ")));
        QVERIFY(!QFileInfo::exists(f.game(QStringLiteral("Game.exe"))));
    }
};

QTEST_MAIN(TestInstallFlow)
#include "tst_install_flow.moc"
