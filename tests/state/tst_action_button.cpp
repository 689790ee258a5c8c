// The action button's table: what each state shows, and which state a text stands for.
#include <QTest>

#include "core/worker_signals.h"
#include "state/action_button.h"
#include "support/worker_emissions.h"

namespace {
// A theme whose four themed button colours are easy to tell apart.
Json themed_colours() {
    return Json{{"bouton_action",
                 {{"couleur_jouer", "#010101"},
                  {"couleur_installer", "#020202"},
                  {"couleur_maj", "#030303"},
                  {"couleur_offline", "#040404"}}}};
}
}  // namespace

class TestActionButton : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void states_data() {
        QTest::addColumn<ActionButton>("state");
        QTest::addColumn<QString>("shown");  // with the built-in French texts, themed colours
        QTest::newRow("play") << ActionButton::Play << "JOUER|#010101|on";
        QTest::newRow("offline play") << ActionButton::PlayOffline << "JOUER HORS-LIGNE|#040404|on";
        QTest::newRow("install") << ActionButton::Install << "INSTALLER|#020202|on";
        QTest::newRow("reinstall") << ActionButton::Reinstall << "RÉINSTALLER|#020202|on";
        QTest::newRow("update") << ActionButton::Update << "METTRE À JOUR|#030303|on";
        QTest::newRow("starting") << ActionButton::Starting << "...|#555555|on";
        QTest::newRow("searching")
            << ActionButton::Searching << "RECHERCHE DE DONNÉES RÉSEAU...|#555555|off";
        QTest::newRow("offline") << ActionButton::Offline << "HORS-LIGNE|#555|off";
        QTest::newRow("launcher update")
            << ActionButton::LauncherUpdate << "TÉLÉCHARGEMENT...|#E67E22|off";
        QTest::newRow("downloading") << ActionButton::Downloading << "PAUSE / STOP|#E67E22|on";
        QTest::newRow("resume") << ActionButton::Resume << "REPRENDRE|#2980B9|on";
        QTest::newRow("extracting") << ActionButton::Extracting << "EXTRACTION...|#555|off";
        QTest::newRow("retry") << ActionButton::Retry << "RÉESSAYER|#C0392B|on";
    }
    void states() {
        QFETCH(ActionButton, state);
        QFETCH(QString, shown);
        const auto texts = build_dictionary(QStringLiteral("fr"), Json::object());
        const ThemeView theme(std::make_shared<const Json>(themed_colours()));
        WorkerSignals signals;
        WorkerEmissions emissions(&signals);
        show_action_button(signals, state, *texts, theme);
        QCOMPARE(emissions.all(), QStringList{"button|" + shown});
        QCOMPARE(action_button_shown(action_button_label(state, *texts), *texts), state);
    }

    // Theme application colours by the text shown: both play texts take `couleur_jouer`; a
    // text that is no themed state, or no state at all, is grey.
    void restyled_colour_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::newRow("play") << "JOUER"
                              << "#010101";
        QTest::newRow("offline play") << "JOUER HORS-LIGNE"
                                      << "#010101";
        QTest::newRow("reinstall") << "RÉINSTALLER"
                                   << "#020202";
        QTest::newRow("update") << "METTRE À JOUR"
                                << "#030303";
        QTest::newRow("retry") << "RÉESSAYER"
                               << "#555555";
        QTest::newRow("no state") << "Bonjour"
                                  << "#555555";
    }
    void restyled_colour() {
        QFETCH(QString, text);
        QFETCH(QString, colour);
        const auto texts = build_dictionary(QStringLiteral("fr"), Json::object());
        const Json theme = themed_colours();
        const ThemeGroup group(&theme["bouton_action"], "bouton_action");
        QCOMPARE(restyled_action_colour(text, *texts, group), colour);
    }

    // A text that two states share stands for the first: a theme that names the install
    // button like the play button makes that text play, in the click and in the colour.
    void shared_text_stands_for_the_first_state() {
        const auto texts = build_dictionary(
            QStringLiteral("fr"), Json{{"fr", {{"btn_dl", "JOUER"}, {"btn_retry", "JOUER"}}}});
        QCOMPARE(action_button_shown(QStringLiteral("JOUER"), *texts), ActionButton::Play);
        QVERIFY(starts_the_game(QStringLiteral("JOUER"), *texts));
        QVERIFY(!starts_the_game(QStringLiteral("INSTALLER"), *texts));
        QCOMPARE(restyled_action_colour(QStringLiteral("JOUER"), *texts,
                                        ThemeGroup(nullptr, "bouton_action")),
                 QStringLiteral("#27AE60"));
    }
};

QTEST_GUILESS_MAIN(TestActionButton)
#include "tst_action_button.moc"
