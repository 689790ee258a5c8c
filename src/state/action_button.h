#pragma once

#include <QString>
#include <optional>

#include "texts/text_dictionary.h"
#include "theme/theme_view.h"

class WorkerSignals;

// The states of the action button. Its text is also state: a click on a play text starts the
// game, and theme application colours the button by the text it shows.
enum class ActionButton {
    Play,            // "btn_play": the game is current
    PlayOffline,     // "btn_play_offline": no server, an installed game
    Install,         // "btn_dl": nothing installed
    Reinstall,       // "btn_reinstall": the executable has vanished
    Update,          // "btn_maj": the server has another version
    Starting,        // "..." until the first check
    Searching,       // the "status_search" text upper-cased, while a check runs
    Offline,         // no server, nothing to play
    LauncherUpdate,  // a newer launcher is being fetched
    Downloading,     // "btn_dl_ing": a click opens the pause dialog
    Resume,          // "btn_resume": a paused download
    Extracting,      // "dl_extract_btn"
    Retry,           // "btn_retry": the install failed
};

// The text the button shows in `state`.
QString action_button_label(ActionButton state, const TextDictionary& texts);
// Its background colour in `state` (some come from the theme group `bouton_action`).
QString action_button_colour(ActionButton state, const ThemeView& theme);
bool action_button_enabled(ActionButton state);

// Shows `state` through `signals` (button_updated).
void show_action_button(WorkerSignals& signals, ActionButton state, const TextDictionary& texts,
                        const ThemeView& theme);

// The state a button text stands for: the first state, in the order above, whose text it is.
std::optional<ActionButton> action_button_shown(const QString& text, const TextDictionary& texts);

// Whether a click on the button showing `text` starts the game.
bool starts_the_game(const QString& text, const TextDictionary& texts);

// The background that theme application gives a button showing `text`: the theme colour of a
// play, install or update text (both play texts take `couleur_jouer`), "#555555" for the rest.
QString restyled_action_colour(const QString& text, const TextDictionary& texts,
                               const ThemeGroup& bouton_action);
