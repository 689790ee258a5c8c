#include "state/action_button.h"

#include <array>

#include "core/worker_signals.h"

namespace {

struct Row {
    ActionButton state;
    const char* key;        // looked up in the text dictionary; nullptr: `text` is fixed
    const char* text;       // the French default, or the fixed text
    const char* colour;     // a fixed colour, or nullptr
    const char* theme_key;  // else this key of `bouton_action`
    bool enabled;
    // What theme application gives this text: a key of `bouton_action`, or nullptr for grey.
    const char* restyle_key;
};

// In the order of ActionButton: a text that two states share stands for the first.
constexpr std::array kRows{
    Row{ActionButton::Play, "btn_play", "JOUER", nullptr, "couleur_jouer", true, "couleur_jouer"},
    Row{ActionButton::PlayOffline, "btn_play_offline", "JOUER HORS-LIGNE", nullptr,
        "couleur_offline", true, "couleur_jouer"},
    Row{ActionButton::Install, "btn_dl", "INSTALLER", nullptr, "couleur_installer", true,
        "couleur_installer"},
    Row{ActionButton::Reinstall, "btn_reinstall", "RÉINSTALLER", nullptr, "couleur_installer", true,
        "couleur_installer"},
    Row{ActionButton::Update, "btn_maj", "METTRE À JOUR", nullptr, "couleur_maj", true,
        "couleur_maj"},
    Row{ActionButton::Starting, nullptr, "...", "#555555", nullptr, true, nullptr},
    Row{ActionButton::Searching, "status_search", "RECHERCHE...", "#555555", nullptr, false,
        nullptr},
    Row{ActionButton::Offline, nullptr, "HORS-LIGNE", "#555", nullptr, false, nullptr},
    Row{ActionButton::LauncherUpdate, nullptr, "TÉLÉCHARGEMENT...", "#E67E22", nullptr, false,
        nullptr},
    Row{ActionButton::Downloading, "btn_dl_ing", "TÉLÉCHARGEMENT...", "#E67E22", nullptr, true,
        nullptr},
    Row{ActionButton::Resume, "btn_resume", "REPRENDRE", "#2980B9", nullptr, true, nullptr},
    Row{ActionButton::Extracting, "dl_extract_btn", "EXTRACTION...", "#555", nullptr, false,
        nullptr},
    Row{ActionButton::Retry, "btn_retry", "RÉESSAYER", "#C0392B", nullptr, true, nullptr},
};

constexpr bool rows_follow_the_states() {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (static_cast<std::size_t>(kRows[i].state) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rows_follow_the_states());

const Row& row(ActionButton state) { return kRows[static_cast<std::size_t>(state)]; }

QString label(const Row& r, const TextDictionary& texts) {
    if (r.key == nullptr) {
        return QString::fromUtf8(r.text);
    }
    const QString text = texts.get(r.key, r.text);
    // The searching state shows the status text in capitals.
    return r.state == ActionButton::Searching ? text.toUpper() : text;
}

}  // namespace

QString action_button_label(ActionButton state, const TextDictionary& texts) {
    return label(row(state), texts);
}

QString action_button_colour(ActionButton state, const ThemeView& theme) {
    const Row& r = row(state);
    return r.colour != nullptr ? QString::fromUtf8(r.colour)
                               : theme.group("bouton_action").colour(r.theme_key);
}

bool action_button_enabled(ActionButton state) { return row(state).enabled; }

void show_action_button(WorkerSignals& signals, ActionButton state, const TextDictionary& texts,
                        const ThemeView& theme) {
    Q_EMIT signals.button_updated(action_button_label(state, texts),
                                  action_button_colour(state, theme), action_button_enabled(state));
}

std::optional<ActionButton> action_button_shown(const QString& text, const TextDictionary& texts) {
    for (const Row& r : kRows) {
        if (label(r, texts) == text) {
            return r.state;
        }
    }
    return std::nullopt;
}

bool starts_the_game(const QString& text, const TextDictionary& texts) {
    const std::optional<ActionButton> shown = action_button_shown(text, texts);
    return shown == ActionButton::Play || shown == ActionButton::PlayOffline;
}

QString restyled_action_colour(const QString& text, const TextDictionary& texts,
                               const ThemeGroup& bouton_action) {
    const std::optional<ActionButton> shown = action_button_shown(text, texts);
    const char* key = shown ? row(*shown).restyle_key : nullptr;
    return key != nullptr ? bouton_action.colour(key) : QStringLiteral("#555555");
}
