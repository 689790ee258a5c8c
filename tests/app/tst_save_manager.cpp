// The save manager on a real window: its dialog, the list filled from the save folders, the
// remembered choice in the preferences file, and the export with its result message.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/vantrel_launcher.h"
#include "core/crash_handler.h"
#include "core/json_file.h"
#include "support/hit_areas.h"
#include "support/test_environment.h"
#include "ui/custom_dialog.h"
#include "ui/save_manager_dialog.h"

namespace {

const QString kFirst = QStringLiteral("[31/01/2024 à 08:00] b.rpgsave (1 Ko)");
const QString kSecond = QStringLiteral("[01/02/2024 à 08:00] a.rpgsave (1 Ko)");

// What the export asked the file chooser, and what it answers.
struct FileChooser {
    QString answer;
    int calls = 0;
    QString caption, start, filter;
    QWidget* parent = nullptr;
};

// What the next message dialog showed; it is answered with its one button.
struct SeenMessage {
    bool shown = false;
    QString title, text;
    QStringList buttons;
    QWidget* parent = nullptr;
};

class Fixture {
public:
    explicit Fixture(const QString& last_scene = {}) {
        if (!last_scene.isNull()) {
            TestEnvironment::write(
                test.env.user_prefs_file,
                QByteArray::fromStdString(Json{{"last_scene", last_scene.toStdString()}}.dump()));
        }
        LauncherHooks hooks;
        hooks.choose_save_file = [this](QWidget* parent, const QString& caption,
                                        const QString& start, const QString& filter) {
            ++chooser.calls;
            chooser.parent = parent;
            chooser.caption = caption;
            chooser.start = start;
            chooser.filter = filter;
            return chooser.answer;
        };
        launcher = std::make_unique<VantrelLauncher>(test.env, hooks);
    }

    // A save of `size` bytes in a save folder, modified at `time` (local).
    QString save(const QString& relative, const QDateTime& time, qint64 size = 100) const {
        return TestEnvironment::write(game(relative), QByteArray(size, 's'), time);
    }
    void two_saves() const {
        save(QStringLiteral("save/a.rpgsave"), QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
        save(QStringLiteral("save/b.rpgsave"), QDateTime(QDate(2024, 1, 31), QTime(8, 0)));
    }
    QString game(const QString& relative) const {
        return launcher->dossier_jeu.get() + QLatin1Char('/') + relative;
    }

    // Opens the save manager with its button, runs `inside` once it shows, then closes it.
    // Returns whether it showed.
    bool with_manager(const std::function<void(SaveManagerDialog&)>& inside) {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            if (auto* dialog =
                    qobject_cast<SaveManagerDialog*>(QApplication::activeModalWidget())) {
                shown = dialog == launcher->save_win;
                inside(*dialog);
                dialog->reject();
            }
        });
        launcher->btn_saves->click();
        return shown;
    }

    // Arms a look at the next message dialog, answered with its button.
    void answer_next_message(SeenMessage& seen) {
        QTimer::singleShot(0, [&seen] {
            auto* dialog = qobject_cast<CustomDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            seen.shown = true;
            seen.parent = dialog->parentWidget();
            const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
            seen.title = labels.value(0)->text();
            seen.text = labels.value(1)->text();
            const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
            for (QPushButton* button : buttons) {
                seen.buttons << button->text();
            }
            buttons.value(0)->click();
        });
    }

    QString saved_scene() const {
        return QFile::exists(test.env.user_prefs_file)
                   ? text_member(read_json_object(test.env.user_prefs_file), "last_scene",
                                 QStringLiteral("<none>"))
                   : QStringLiteral("<no file>");
    }
    static QStringList entries(const QComboBox& list) {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i) {
            texts << list.itemText(i);
        }
        return texts;
    }

    TestEnvironment test;
    FileChooser chooser;
    std::unique_ptr<VantrelLauncher> launcher;
};

}  // namespace

class TestSaveManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dialog_layout_data();
    void dialog_layout();
    void every_control_takes_clicks();
    void closed_dialog_is_disposed_of();
    void remembered_scene_data();
    void remembered_scene();
    void choice_saves_and_rebuilds();
    void export_result_data();
    void export_result();
    void export_cancelled_or_nothing_to_export_data();
    void export_cancelled_or_nothing_to_export();
    void refresh_failure_goes_to_last_resort_data();
    void refresh_failure_goes_to_last_resort();
};

void TestSaveManager::dialog_layout_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts");  // title, refresh, export, placeholder
    QTest::newRow("fr") << QStringLiteral("fr")
                        << QStringList{"Gestionnaire de sauvegardes", "Actualiser",
                                       "Exporter en ZIP", "Aucune sauvegarde trouvée."};
    QTest::newRow("en") << QStringLiteral("en")
                        << QStringList{"Save Manager", "Refresh", "Export to ZIP",
                                       "No saves found."};
}

void TestSaveManager::dialog_layout() {
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    Fixture f;
    if (language != f.launcher->lang_code.get()) {
        f.launcher->changer_langue();
    }
    f.launcher->move(100, 100);
    const QRect main = f.launcher->geometry();
    QRect geometry;
    Qt::WindowFlags flags;
    bool translucent = false;
    QStringList shown;
    QList<QRect> places;
    QStringList list_style;
    QVERIFY(f.with_manager([&](SaveManagerDialog& dialog) {
        geometry = dialog.geometry();
        flags = dialog.windowFlags();
        translucent = dialog.testAttribute(Qt::WA_TranslucentBackground);
        const auto* title = dialog.findChild<QLabel*>();
        shown << title->text() << dialog.refresh_button->text() << dialog.export_button->text()
              << Fixture::entries(*dialog.scenes).join(QLatin1Char('|'));
        places << title->geometry() << dialog.scenes->geometry()
               << dialog.refresh_button->geometry() << dialog.export_button->geometry();
        list_style = dialog.scenes->styleSheet().split(QLatin1Char('\n'));
    }));
    QCOMPARE(geometry, QRect(main.x() + (main.width() - 450) / 2,
                             main.y() + (main.height() - 260) / 2, 450, 260));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(translucent);
    QCOMPARE(shown, texts);
    QCOMPARE(places,
             (QList<QRect>{
                 {20, 25, 410, 30}, {65, 90, 320, 40}, {75, 170, 140, 40}, {235, 170, 140, 40}}));
    QCOMPARE(list_style.size(), 4);
}

void TestSaveManager::every_control_takes_clicks() {
    Fixture f;
    QStringList covered{QStringLiteral("not shown")};
    QVERIFY(f.with_manager([&](SaveManagerDialog& dialog) { covered = covered_controls(dialog); }));
    QCOMPARE(covered.join(QStringLiteral(", ")), QString());
}

void TestSaveManager::closed_dialog_is_disposed_of() {
    Fixture f;
    // The close button and Escape both close it; each opening builds a new one.
    for (const bool escape : {false, true}) {
        QVERIFY(f.with_manager([escape](SaveManagerDialog& dialog) {
            if (escape) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
                return;
            }
            for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("✕")) {
                    QCOMPARE(button->geometry(), QRect(410, 10, 30, 30));
                    button->click();
                }
            }
            QVERIFY(!dialog.isVisible());
        }));
        QVERIFY(f.launcher->save_win.isNull());
        QVERIFY(f.launcher->combo_scenes.isNull());
        QVERIFY(f.launcher->findChildren<SaveManagerDialog*>().isEmpty());
    }
}

void TestSaveManager::remembered_scene_data() {
    QTest::addColumn<bool>("saves");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("saved");  // last_scene in the preferences file afterwards
    QTest::newRow("a listed label: kept, nothing written")
        << true << kSecond << kSecond << QStringLiteral("<no file>");
    QTest::newRow("a stale label: the first, saved at once")
        << true << QStringLiteral("[01/01/2020 à 00:00] gone.rpgsave (1 Ko)") << kFirst << kFirst;
    QTest::newRow("none yet: the first, saved at once") << true << QString() << kFirst << kFirst;
    QTest::newRow("no saves: the placeholder, nothing written")
        << false << QStringLiteral("x") << QStringLiteral("Aucune sauvegarde trouvée.")
        << QStringLiteral("<no file>");
}

void TestSaveManager::remembered_scene() {
    QFETCH(bool, saves);
    QFETCH(QString, stored);
    QFETCH(QString, current);
    QFETCH(QString, saved);
    Fixture f(stored);
    QFile::remove(f.test.env.user_prefs_file);  // read at the start; any write shows now
    if (saves) {
        f.two_saves();
    }
    QString shown;
    QVERIFY(
        f.with_manager([&](SaveManagerDialog& dialog) { shown = dialog.scenes->currentText(); }));
    QCOMPARE(shown, current);
    QCOMPARE(f.saved_scene(), saved);
}

void TestSaveManager::choice_saves_and_rebuilds() {
    Fixture f;
    f.two_saves();
    QStringList before, after;
    QString current, saved_after_choice, saved_after_placeholder;
    QVERIFY(f.with_manager([&](SaveManagerDialog& dialog) {
        before = Fixture::entries(*dialog.scenes);
        f.save(QStringLiteral("Saves/c.rpgsave"), QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
        // Picked in the list's pop-up, as the user does.
        dialog.scenes->showPopup();
        QAbstractItemView* view = dialog.scenes->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(1, 0)).center());
        saved_after_choice = f.saved_scene();
        after = Fixture::entries(*dialog.scenes);
        current = dialog.scenes->currentText();
        // The placeholder's text is no choice.
        f.launcher->sauvegarder_selection_scene(QStringLiteral("Aucune sauvegarde trouvée."));
        f.launcher->sauvegarder_selection_scene(QString());
        saved_after_placeholder = f.saved_scene();
    }));
    QCOMPARE(before, (QStringList{kFirst, kSecond}));
    QCOMPARE(saved_after_choice, kSecond);
    QCOMPARE(after, (QStringList{kFirst, QStringLiteral("[15/01/2024 à 09:00] c.rpgsave (1 Ko)"),
                                 kSecond}));
    QCOMPARE(current, kSecond);
    QCOMPARE(saved_after_placeholder, kSecond);
}

void TestSaveManager::export_result_data() {
    QTest::addColumn<bool>("save_removed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");  // the whole text, or its start for a failure
    QTest::newRow("written") << false << QStringLiteral("Succès")
                             << QStringLiteral("Sauvegarde exportée avec succès !");
    QTest::newRow("save removed since the listing")
        << true << QStringLiteral("Erreur")
        << QStringLiteral("Échec : a.rpgsave → out.zip : ");  // then libzip's reason
}

void TestSaveManager::export_result() {
    QFETCH(bool, save_removed);
    QFETCH(QString, title);
    QFETCH(QString, text);
    Fixture f;
    const QString save =
        f.save(QStringLiteral("www/save/a.rpgsave"), QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
    const QString destination = f.test.root() + QStringLiteral("/out.zip");
    f.chooser.answer = destination;
    SeenMessage seen;
    bool over_manager = false;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QVERIFY(f.with_manager([&](SaveManagerDialog& dialog) {
        if (save_removed) {
            QFile::remove(save);
        }
        f.answer_next_message(seen);
        dialog.export_button->click();
        over_manager = seen.parent == &dialog;
    }));
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    QCOMPARE(f.chooser.calls, 1);
    QVERIFY(f.chooser.parent == f.launcher.get());
    QCOMPARE(f.chooser.caption, QStringLiteral("Exporter"));
    QCOMPARE(f.chooser.filter, QStringLiteral("ZIP (*.zip)"));
    const QString prefix = QDir::toNativeSeparators(f.game(QStringLiteral("Backup_")));
    QVERIFY2(f.chooser.start.startsWith(prefix) && f.chooser.start.endsWith(".zip"),
             qPrintable(f.chooser.start));
    const qint64 seconds = f.chooser.start.mid(prefix.size()).chopped(4).toLongLong();
    QVERIFY(seconds >= before && seconds <= after);

    QVERIFY(seen.shown);
    QVERIFY(over_manager);
    QCOMPARE(seen.title, title);
    QVERIFY2(seen.text.startsWith(text), qPrintable(seen.text));
    if (!save_removed) {
        QCOMPARE(seen.text, text);
    }
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QCOMPARE(QFile::exists(destination), !save_removed);
}

void TestSaveManager::export_cancelled_or_nothing_to_export_data() {
    QTest::addColumn<bool>("saves");
    QTest::addColumn<int>("chooser_calls");
    QTest::newRow("cancelled in the file chooser") << true << 1;
    QTest::newRow("only the placeholder") << false << 0;
}

void TestSaveManager::export_cancelled_or_nothing_to_export() {
    QFETCH(bool, saves);
    QFETCH(int, chooser_calls);
    Fixture f;
    if (saves) {
        f.two_saves();
    }
    SeenMessage seen;
    QVERIFY(f.with_manager([&](SaveManagerDialog& dialog) {
        f.answer_next_message(seen);
        dialog.export_button->click();
    }));
    QCOMPARE(f.chooser.calls, chooser_calls);
    QVERIFY(!seen.shown);
    const QStringList archives =
        QDir(f.launcher->dossier_jeu.get()).entryList({QStringLiteral("*.zip")}, QDir::Files);
    QVERIFY(archives.isEmpty());
}

void TestSaveManager::refresh_failure_goes_to_last_resort_data() {
    QTest::addColumn<bool>("listing_fails");
    QTest::newRow("a save folder that is a file") << true;
    QTest::newRow("the first label cannot be saved") << false;
}

void TestSaveManager::refresh_failure_goes_to_last_resort() {
    QFETCH(bool, listing_fails);
    Fixture f;
    f.two_saves();
    if (listing_fails) {
        TestEnvironment::write(f.game(QStringLiteral("Saves")), "a file where a folder belongs");
    } else {
        QVERIFY(QDir().mkpath(f.test.env.user_prefs_file));  // a folder where the file belongs
    }
    QVERIFY(!f.with_manager([](SaveManagerDialog&) {}));
    QVERIFY(f.test.log().contains(QString::fromUtf8(kCrashMessage)));
    QVERIFY(f.launcher->save_win.isNull());
    QVERIFY(f.launcher->findChildren<SaveManagerDialog*>().isEmpty());
    if (!listing_fails) {  // remembered in memory all the same
        QCOMPARE(text_member(*f.launcher->config.get(), "last_scene"), kFirst);
    }
}

QTEST_MAIN(TestSaveManager)
#include "tst_save_manager.moc"
