// The start-up set-up: the path table of either mode, and what prepare_startup does with
// the CA bundle, a previous executable, the data folder and the log.
#include <QDir>
#include <QFile>
#include <QTest>

#include "core/build_settings_values.h"
#include "core/startup.h"
#include "support/test_environment.h"

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void path_tables();
    void set_up_data();
    void set_up();
    void data_folder_impossible();
};

void TestStartup::path_tables() {
    const QString server = QString::fromUtf8(build_settings::kUpdateServer);
    const QString temp = QDir::cleanPath(QDir::tempPath());

    const LauncherEnvironment dev =
        LauncherEnvironment::for_mode(build_settings_values(), false, QStringLiteral("/x/y"));
    // Absolute as the system spells it (a cross-built test on Windows adds the drive).
    const QString source = QDir::cleanPath(
        QFileInfo(QString::fromUtf8(build_settings::kSourceDir)).absoluteFilePath());
    QVERIFY(!dev.packaged);
    QCOMPARE(dev.base_dir, source);
    QCOMPARE(dev.bundle_dir, source);
    QVERIFY(dev.old_exe.isEmpty());
    QVERIFY(dev.ca_bundle.isEmpty());

    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("Portable/VantrelLauncher.exe"));
    const LauncherEnvironment packaged =
        LauncherEnvironment::for_mode(build_settings_values(), true, exe);
    const QString base = dir.filePath(QStringLiteral("Portable"));
    QVERIFY(packaged.packaged);
    QCOMPARE(packaged.base_dir, base);
    QCOMPARE(packaged.bundle_dir, QStringLiteral(":/bundle"));
    QCOMPARE(packaged.dossier_assets, QStringLiteral(":/bundle/assets"));
    QCOMPARE(packaged.old_exe, exe + QStringLiteral(".old"));
    QCOMPARE(packaged.ca_bundle,
             base + QLatin1Char('/') + QString::fromUtf8(build_settings::kCaBundleName));

    for (const LauncherEnvironment& env : {dev, packaged}) {
        QCOMPARE(env.data_dir, env.base_dir + QStringLiteral("/data"));
        QCOMPARE(env.data_file, env.data_dir + QStringLiteral("/launcher_data.json"));
        QCOMPARE(env.user_prefs_file, env.data_dir + QStringLiteral("/user_prefs.json"));
        QCOMPARE(env.log_file, env.data_dir + QStringLiteral("/launcher.log"));
        QCOMPARE(env.dossier_temp, temp + QStringLiteral("/Vantrel_TempMaj"));
        QCOMPARE(env.url_version_json, server + QStringLiteral("/maj/version.json"));
        QCOMPARE(env.url_manifest, server + QStringLiteral("/maj/manifest.json"));
        QCOMPARE(env.lien_discord, QString::fromUtf8(build_settings::kInviteUrl));
        QCOMPARE(env.discord_client_id, QString::fromUtf8(build_settings::kDiscordClientId));
    }
}

void TestStartup::set_up_data() {
    QTest::addColumn<bool>("packaged");
    QTest::addColumn<bool>("with_files");    // a previous executable, and a CA bundle...
    QTest::addColumn<QByteArray>("bundle");  // ...holding this
    QTest::addColumn<bool>("ca_set");
    QTest::addColumn<bool>("ca_kept");  // kept without SSL_CERT_FILE: a bundle missing or empty
    QTest::addColumn<bool>("old_removed");
    const QByteArray pem = "-----BEGIN CERTIFICATE-----\n";
    QTest::newRow("packaged") << true << true << pem << true << true << true;
    QTest::newRow("packaged without the files") << true << false << pem << false << true << false;
    QTest::newRow("packaged with an empty bundle")
        << true << true << QByteArray() << false << true << true;
    QTest::newRow("development ignores both") << false << true << pem << false << false << false;
}

void TestStartup::set_up() {
    QFETCH(bool, packaged);
    QFETCH(bool, with_files);
    QFETCH(QByteArray, bundle);
    QFETCH(bool, ca_set);
    QFETCH(bool, ca_kept);
    QFETCH(bool, old_removed);
    qunsetenv("SSL_CERT_FILE");

    QTemporaryDir dir;
    // A folder no ANSI code page spells whole: SSL_CERT_FILE must still name it.
    const QString exe = dir.filePath(QStringLiteral("Portable Игра 日本/VantrelLauncher"));
    LauncherEnvironment built = LauncherEnvironment::for_mode(build_settings_values(), true, exe);
    built.packaged = packaged;  // the development rules on the same files
    if (with_files) {
        TestEnvironment::write(built.ca_bundle, bundle);
        TestEnvironment::write(built.old_exe, "MZ");
    }

    const LauncherEnvironment env = prepare_startup(built);

    QCOMPARE(qEnvironmentVariable("SSL_CERT_FILE"),
             ca_set ? QDir::toNativeSeparators(built.ca_bundle) : QString());
    QCOMPARE(env.ca_bundle, ca_kept ? built.ca_bundle : QString());
    // Started from an update: the previous executable stays until the window is shown.
    QCOMPARE(env.started_from_update, old_removed);
    QCOMPARE(QFile::exists(built.old_exe), with_files);
    start_old_exe_removal(env);
    if (old_removed) {
        QTRY_VERIFY(!QFile::exists(built.old_exe));
    } else {
        QCOMPARE(QFile::exists(built.old_exe), with_files);
    }
    // The data folder and the log exist; start-up itself logs nothing but a broken bundle.
    QVERIFY(QFileInfo(env.data_dir).isDir());
    QFile log(env.log_file);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    if (ca_kept && !ca_set) {
        QVERIFY2(logged.contains(QStringLiteral("Fichier de certificats absent ou vide : ")),
                 qPrintable(logged));
    } else {
        QCOMPARE(logged, QString());
    }
    QVERIFY(!QFile::exists(env.user_prefs_file));
}

void TestStartup::data_folder_impossible() {
    QTemporaryDir dir;
    const QString blocker = TestEnvironment::write(dir.filePath(QStringLiteral("file")), "x");
    const LauncherEnvironment built = LauncherEnvironment::for_mode(
        build_settings_values(), true, blocker + QStringLiteral("/VantrelLauncher"));
    QVERIFY_THROWS_EXCEPTION(std::exception, prepare_startup(built));
    QVERIFY(!QFile::exists(built.log_file));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
