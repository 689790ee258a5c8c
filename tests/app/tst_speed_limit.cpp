// The tray's download limit: its radio items, the choice applied to the shared state at once,
// kept in a file of its own only while a limit is set (the preferences file never changes for
// it), and read back by the next start.
#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <QTest>

#include "core/json_file.h"
#include "core/speed_limit_file.h"
#include "support/launcher_fixture.h"

namespace {

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QMenu* limit_menu(const VantrelLauncher& launcher) {
    const QList<QAction*> entries = launcher.tray->contextMenu()->actions();
    return entries.size() == 3 ? entries[1]->menu() : nullptr;
}

QStringList texts(const QMenu& menu) {
    QStringList all;
    for (const QAction* item : menu.actions()) all << item->text();
    return all;
}

// The text of the one checked item; empty when none or several are checked.
QString checked(const QMenu& menu) {
    QStringList on;
    for (const QAction* item : menu.actions()) {
        if (item->isCheckable() && item->isChecked()) on << item->text();
    }
    return on.size() == 1 ? on[0] : QString();
}

QAction* item(const QMenu& menu, const QString& text) {
    for (QAction* entry : menu.actions()) {
        if (entry->text() == text) return entry;
    }
    return nullptr;
}

}  // namespace

class TestSpeedLimit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Between "Ouvrir" and "Quitter", one radio item a limit, in the start's language.
    void menu_offers_the_limits_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("none");
        QTest::newRow("fr") << "fr"
                            << "Limite de téléchargement"
                            << "Aucune";
        QTest::newRow("en") << "en"
                            << "Download limit"
                            << "None";
    }
    void menu_offers_the_limits() {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, none);
        LauncherFixture fixture;
        if (language != QStringLiteral("fr")) {
            fixture.launcher.reset();
            TestEnvironment::write(fixture.test_env.env.user_prefs_file,
                                   "{\"language\": \"" + language.toUtf8() + "\"}");
            fixture.launcher = std::make_unique<VantrelLauncher>(fixture.test_env.env);
        }
        const VantrelLauncher& l = *fixture.launcher;
        const QMenu* menu = limit_menu(l);
        QVERIFY(menu != nullptr);
        QCOMPARE(l.tray->contextMenu()->actions()[1]->text(), title);
        QCOMPARE(texts(*menu),
                 QStringList({none, "1 Mo/s", "2 Mo/s", "5 Mo/s", "10 Mo/s", "20 Mo/s"}));
        for (const QAction* entry : menu->actions()) {
            QVERIFY(entry->isCheckable());
            QVERIFY(entry->actionGroup() != nullptr && entry->actionGroup()->isExclusive());
        }
        QCOMPARE(checked(*menu), none);
        QCOMPARE(l.speed_limit.load(), 0);
    }

    // A limit applies to the shared state at once and is kept beside the preferences, whose
    // bytes stay as they were (or absent); "Aucune" takes the file away.
    void choice_applies_and_is_kept_alone_data() {
        QTest::addColumn<bool>("preferences");
        QTest::newRow("no preferences file") << false;
        QTest::newRow("a preferences file") << true;
    }
    void choice_applies_and_is_kept_alone() {
        QFETCH(bool, preferences);
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        const QString prefs = fixture.test_env.env.user_prefs_file;
        if (preferences) l.ecrire_version_locale(QStringLiteral("1.2.3"));
        const QByteArray before = read(prefs);
        const QString kept = speed_limit_file(fixture.test_env.env.data_dir);
        QMenu& menu = *limit_menu(l);

        item(menu, QStringLiteral("5 Mo/s"))->trigger();
        QCOMPARE(l.speed_limit.load(), 5);
        QCOMPARE(checked(menu), QStringLiteral("5 Mo/s"));
        QVERIFY(read_json_object(kept) == Json({{"mebibytes_per_second", 5}}));
        item(menu, QStringLiteral("20 Mo/s"))->trigger();
        QCOMPARE(l.speed_limit.load(), 20);
        QCOMPARE(read(prefs), before);

        item(menu, QStringLiteral("Aucune"))->trigger();
        QCOMPARE(l.speed_limit.load(), 0);
        QCOMPARE(checked(menu), QStringLiteral("Aucune"));
        QVERIFY(!QFile::exists(kept));
        QCOMPARE(read(prefs), before);
        QVERIFY(fixture.test_env.log().contains(
            QStringLiteral("[INFO] - Limite de téléchargement : 20 Mo/s")));
    }

    // The next start reads the kept limit; a file that holds no offered limit is none.
    void next_start_reads_the_limit_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("kept") << QByteArray(R"({"mebibytes_per_second": 10})") << 10 << "10 Mo/s";
        QTest::newRow("not offered")
            << QByteArray(R"({"mebibytes_per_second": 3})") << 0 << "Aucune";
        QTest::newRow("not a number")
            << QByteArray(R"({"mebibytes_per_second": "10"})") << 0 << "Aucune";
        QTest::newRow("not JSON") << QByteArray("10") << 0 << "Aucune";
    }
    void next_start_reads_the_limit() {
        QFETCH(QByteArray, file);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        TestEnvironment test;
        TestEnvironment::write(speed_limit_file(test.env.data_dir), file);
        const VantrelLauncher l(test.env);
        QCOMPARE(l.speed_limit.load(), limit);
        QCOMPARE(checked(*limit_menu(l)), shown);
        QCOMPARE(test.log().contains(
                     QStringLiteral("[ERROR] - Erreur chargement limite de téléchargement: ")),
                 limit == 0);
        QVERIFY(!QFile::exists(test.env.user_prefs_file));
    }
};

QTEST_MAIN(TestSpeedLimit)
#include "tst_speed_limit.moc"
