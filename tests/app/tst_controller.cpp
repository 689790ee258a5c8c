// The controller spine on a real VantrelLauncher: the re-check sequence and its emissions in
// order, the re-check of a folder change, and the six slots.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <cmath>
#include <memory>

#include "app/vantrel_launcher.h"
#include "core/json_file.h"
#include "support/test_environment.h"
#include "support/worker_emissions.h"

namespace {

void write_prefs(const TestEnvironment& test, const QString& language, const QString& version) {
    TestEnvironment::write(test.env.user_prefs_file, QByteArray::fromStdString(Json{
                                                         {"language", language.toStdString()},
                                                         {"version_locale",
                                                          version.toStdString()}}.dump()));
}

}  // namespace

class TestController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recheck_sequence_data();
    void recheck_sequence();
    void recheck_by_download_state_data();
    void recheck_by_download_state();
    void folder_chooser();
    void folder_chooser_cancelled();
    void folder_chooser_save_fails();
    void progress_bar_data();
    void progress_bar();
    void action_button_style();
    void text_slots();
};

void TestController::recheck_sequence_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("expected");
    const QStringList search_fr{
        QStringLiteral("status|Recherche de données réseau..."),
        QStringLiteral("button|RECHERCHE DE DONNÉES RÉSEAU...|#555555|off")};
    const QStringList not_installed_fr{QStringLiteral("status|Le jeu n'est pas installé."),
                                       QStringLiteral("button|INSTALLER|#1E90FF|on"),
                                       QStringLiteral("title|Chapitre 1 (Non installé)")};
    QTest::newRow("fr, not installed")
        << QStringLiteral("fr") << false << QStringLiteral("0.0.0") << search_fr + not_installed_fr;
    QTest::newRow("en, not installed")
        << QStringLiteral("en") << false << QStringLiteral("0.0.0")
        << QStringList{QStringLiteral("status|Searching network data..."),
                       QStringLiteral("button|SEARCHING NETWORK DATA...|#555555|off"),
                       QStringLiteral("status|Game is not installed."),
                       QStringLiteral("button|INSTALL|#1E90FF|on"),
                       QStringLiteral("title|Chapitre 1 (Non installé)")};
    QTest::newRow("unknown code: French")
        << QStringLiteral("de") << false << QStringLiteral("0.0.0") << search_fr + not_installed_fr;
    QTest::newRow("installed with a version: title only")
        << QStringLiteral("fr") << true << QStringLiteral("1.2.0")
        << search_fr + QStringList{QStringLiteral("title|Chapitre 1 - v1.2.0")};
    QTest::newRow("installed without a version")
        << QStringLiteral("en") << true << QStringLiteral("0.0.0")
        << QStringList{QStringLiteral("status|Searching network data..."),
                       QStringLiteral("button|SEARCHING NETWORK DATA...|#555555|off"),
                       QStringLiteral("title|Chapitre 1 (Non installé)")};
}

void TestController::recheck_sequence() {
    QFETCH(QString, language);
    QFETCH(bool, installed);
    QFETCH(QString, version);
    QFETCH(QStringList, expected);
    TestEnvironment test;
    write_prefs(test, language, version);
    if (installed) {
        TestEnvironment::write(test.env.base_dir + QStringLiteral("/Kalimor Brumelis/Game.exe"),
                               "MZ");
    }
    VantrelLauncher launcher(test.env);
    WorkerEmissions emissions(launcher.signals);

    // Scheduled by the constructor; the check worker it starts may emit afterwards.
    QTRY_VERIFY(emissions.size() >= expected.size());
    QCOMPARE(emissions.first(expected.size()), expected);
    // The slots ran on the UI thread as the sequence emitted (before any later check).
    QVERIFY(!expected.filter(QStringLiteral("title|")).isEmpty());
    QCOMPARE(QStringLiteral("title|") + launcher.lbl_chapitre->text(), expected.last());
}

void TestController::recheck_by_download_state_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("IDLE: the whole sequence")
        << int(DownloadState::Idle)
        << QStringList{QStringLiteral("status|Searching network data..."),
                       QStringLiteral("button|SEARCHING NETWORK DATA...|#555555|off"),
                       QStringLiteral("status|Game is not installed."),
                       QStringLiteral("button|INSTALL|#1E90FF|on"),
                       QStringLiteral("title|Chapitre 1 (Non installé)")};
    QTest::newRow("PAUSED: the resume state again")
        << int(DownloadState::Paused)
        << QStringList{QStringLiteral("status|Download paused."),
                       QStringLiteral("button|RESUME|#2980B9|on")};
    QTest::newRow("DOWNLOADING: nothing") << int(DownloadState::Downloading) << QStringList{};
    QTest::newRow("EXTRACTING: nothing") << int(DownloadState::Extracting) << QStringList{};
}

void TestController::recheck_by_download_state() {
    QFETCH(int, state);
    QFETCH(QStringList, expected);
    TestEnvironment test;
    write_prefs(test, QStringLiteral("en"), QStringLiteral("0.0.0"));
    // A folder change ends with the re-check (the language toggle too).
    const QString chosen = test.root() + QStringLiteral("/Ailleurs");
    VantrelLauncher launcher(test.env, {[&](QWidget*, const QString&) { return chosen; }});
    launcher.etat_telechargement = static_cast<DownloadState>(state);
    WorkerEmissions emissions(launcher.signals);
    launcher.choisir_dossier();
    QCOMPARE(emissions.first(expected.size()), expected);
    if (expected.isEmpty()) {
        QCOMPARE(emissions.size(), 0);
    }
}

void TestController::folder_chooser() {
    TestEnvironment test;
    const QString chosen = test.root() + QStringLiteral("/Mes Jeux/./autre/..");
    QString asked;
    VantrelLauncher launcher(test.env, {[&](QWidget*, const QString& title) {
                                 asked = title;
                                 return chosen;
                             }});
    WorkerEmissions emissions(launcher.signals);
    launcher.choisir_dossier();

    QCOMPARE(asked, QStringLiteral("Choisissez le dossier d'installation"));
    const QString folder =
        QDir::toNativeSeparators(test.root() + QStringLiteral("/Mes Jeux/Kalimor Brumelis"));
    QCOMPARE(launcher.dossier_jeu.get(), folder);
    const Json saved = read_json_object(test.env.user_prefs_file);
    QCOMPARE(QString::fromStdString(saved["install_path"].get<std::string>()), folder);
    QCOMPARE(launcher.lbl_path->text(), QStringLiteral("Dossier : ...") + folder.right(30));
    QCOMPARE(emissions.first(2),
             (QStringList{QStringLiteral("status|Recherche de données réseau..."),
                          QStringLiteral("button|RECHERCHE DE DONNÉES RÉSEAU...|#555555|off")}));
}

void TestController::folder_chooser_cancelled() {
    TestEnvironment test;
    VantrelLauncher launcher(test.env, {[](QWidget*, const QString&) { return QString(); }});
    const QString before = launcher.dossier_jeu.get();
    const QString label = launcher.lbl_path->text();
    WorkerEmissions emissions(launcher.signals);
    launcher.choisir_dossier();
    QCOMPARE(launcher.dossier_jeu.get(), before);
    QCOMPARE(launcher.lbl_path->text(), label);
    QVERIFY(!QFile::exists(test.env.user_prefs_file));
    QCOMPARE(emissions.size(), 0);
}

void TestController::folder_chooser_save_fails() {
    TestEnvironment test;
    QVERIFY(QDir().mkpath(test.env.user_prefs_file));  // a folder where the file belongs
    const QString chosen = test.root() + QStringLiteral("/Ailleurs");
    VantrelLauncher launcher(test.env, {[&](QWidget*, const QString&) { return chosen; }});
    const QString label = launcher.lbl_path->text();
    WorkerEmissions emissions(launcher.signals);
    // The failure goes on to the handler of last resort; the new folder is already in memory.
    QVERIFY_THROWS_EXCEPTION(std::exception, launcher.choisir_dossier());
    QCOMPARE(launcher.dossier_jeu.get(),
             QDir::toNativeSeparators(chosen + QStringLiteral("/Kalimor Brumelis")));
    QCOMPARE(launcher.lbl_path->text(), label);
    QCOMPARE(emissions.size(), 0);
}

void TestController::progress_bar_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("expected");  // from 42
    QTest::newRow("0") << 0.0 << 0;
    QTest::newRow("0.999 truncates") << 0.999 << 99;
    QTest::newRow("1.0") << 1.0 << 100;
    QTest::newRow("above the range: unchanged") << 1.5 << 42;
    QTest::newRow("below the range: unchanged") << -0.2 << 42;
    QTest::newRow("not a number: unchanged") << std::nan("") << 42;
}

void TestController::progress_bar() {
    QFETCH(double, fraction);
    QFETCH(int, expected);
    TestEnvironment test;
    VantrelLauncher launcher(test.env);
    launcher.update_progress_bar(0.42);
    QCOMPARE(launcher.progress_bar->value(), 42);
    Q_EMIT launcher.signals->progress_val_updated(fraction);
    QCOMPARE(launcher.progress_bar->value(), expected);
    // Lowered under its siblings, so the texts over it stay visible.
    QCOMPARE(launcher.progress_bar->parentWidget()->children().constFirst(), launcher.progress_bar);
}

void TestController::action_button_style() {
    TestEnvironment test;
    VantrelLauncher launcher(test.env);
    launcher.btn_action_style = QStringLiteral("color: #FFFFFF; border-radius: 12px;");
    Q_EMIT launcher.signals->button_updated(QStringLiteral("JOUER"), QStringLiteral("#27AE60"),
                                            true);
    QCOMPARE(launcher.btn_action->text(), QStringLiteral("JOUER"));
    QVERIFY(launcher.btn_action->isEnabled());
    QCOMPARE(launcher.btn_action->styleSheet(),
             QStringLiteral("QPushButton { background-color: #27AE60; color: #FFFFFF; "
                            "border-radius: 12px; } QPushButton:hover { background-color: "
                            "#2dc86e; }"));
    Q_EMIT launcher.signals->button_updated(QStringLiteral("..."), QStringLiteral("#555555"),
                                            false);
    QVERIFY(!launcher.btn_action->isEnabled());
    QCOMPARE(launcher.btn_action->styleSheet(),
             QStringLiteral("QPushButton { background-color: #555555; color: #FFFFFF; "
                            "border-radius: 12px; }"));
}

void TestController::text_slots() {
    TestEnvironment test;
    VantrelLauncher launcher(test.env);
    Q_EMIT launcher.signals->patchnote_updated(QStringLiteral("<b>Nouveau</b>\nligne 2"));
    QCOMPARE(launcher.txt_patchnote->toPlainText(), QStringLiteral("<b>Nouveau</b>\nligne 2"));
    QVERIFY(launcher.txt_patchnote->isReadOnly());
    Q_EMIT launcher.signals->status_updated(QStringLiteral("Prêt"));
    QCOMPARE(launcher.lbl_status->toolTip(), QStringLiteral("Prêt"));
    // The whole text also as the tooltip: a long one does not fit the line.
    QCOMPARE(launcher.lbl_status->toolTip(), QStringLiteral("Prêt"));
    QCOMPARE(launcher.lbl_status->parentWidget()->children().constLast(), launcher.lbl_status);
    Q_EMIT launcher.signals->progress_text_updated(QStringLiteral("50%"),
                                                   QStringLiteral("2.5 Mo/s"));
    QCOMPARE(launcher.lbl_pct->text(), QStringLiteral("50%"));
    QCOMPARE(launcher.lbl_speed->parentWidget()->children().constLast(), launcher.lbl_speed);
}

QTEST_MAIN(TestController)
#include "tst_controller.moc"
