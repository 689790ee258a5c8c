// The table of preferences: every row is saved from the shared state, in the table's order,
// and loaded back into the same preference.
#include <QTest>

#include "core/settings_store.h"
#include "state/launcher_state.h"
#include "support/test_environment.h"

class TestPreferenceTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void every_row_is_saved_in_order_and_read_back();
};

void TestPreferenceTable::every_row_is_saved_in_order_and_read_back() {
    TestEnvironment test;
    LauncherState state;
    state.config.set(std::make_shared<const Json>(default_config()));
    UserPreferences chosen;  // a text of its own per row, none a default
    for (std::size_t i = 0; i < kPreferenceKeys.size(); ++i) {
        chosen.values[i] = QStringLiteral("valeur %1 é").arg(i);
        state.set_preference(static_cast<Preference>(i), chosen.values[i]);
    }
    // The preferences with a field of their own are saved from it, not from the map.
    state.dossier_jeu.set(chosen[Preference::InstallPath]);
    state.lang_code.set(chosen[Preference::Language]);
    state.version_locale.set(chosen[Preference::VersionLocale]);
    state.set_preference(Preference::InstallPath, QStringLiteral("stale"));
    state.set_preference(Preference::Language, QStringLiteral("stale"));
    state.set_preference(Preference::VersionLocale, QStringLiteral("stale"));

    write_preferences(test.env.user_prefs_file, [&] { return state.current_preferences(); });

    const Json document = read_json_object(test.env.user_prefs_file);
    QStringList members;
    for (const auto& [key, value] : document.items()) {
        members << QString::fromStdString(key);
    }
    QStringList table;
    for (const PreferenceKey& row : kPreferenceKeys) {
        table << QString::fromUtf8(row.key);
    }
    QCOMPARE(members, table);

    const LoadedConfiguration loaded = load_layers(test.env);
    for (std::size_t i = 0; i < kPreferenceKeys.size(); ++i) {
        QCOMPARE(preference_text(loaded.config, static_cast<Preference>(i)), chosen.values[i]);
    }
}

QTEST_GUILESS_MAIN(TestPreferenceTable)
#include "tst_preference_table.moc"
