#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "core/environment.h"
#include "core/json_file.h"
#include "core/worker_signals.h"
#include "core/worker_threads.h"
#include "state/launcher_state.h"
#include "theme/picture_prefetch.h"
#include "update/install_turns.h"

class QComboBox;
class QLabel;
class QMenu;
class QMovie;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;
class QWidget;
class CustomDialog;
class DiscordPresence;
class GradientWidget;
class RoundedImageLabel;
class SaveManagerDialog;
class TitleBar;
struct UpdateCheckOutcome;

// What tests replace: the folder and file choosers (a native dialog would block them).
struct LauncherHooks {
    // Returns the chosen folder, or an empty text when the user cancels.
    std::function<QString(QWidget* parent, const QString& title)> choose_folder;
    // Returns the file to write, or an empty text when the user cancels.
    std::function<QString(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter)>
        choose_save_file{};
    // Shows a line for the player outside the window (the tray's message).
    std::function<void(const QString& title, const QString& message)> notify{};
    // Whether the desktop has a tray to bring a hidden window back from.
    std::function<bool()> tray_available{};
};

// The launcher's one main window and the controller of everything else. It is a switchboard:
// the work behind its operations lives in the logic library (UpdateCheck, InstallRun, ...), and
// what it shares with the workers is its LauncherState. Its operations are defined across the
// files of this folder, one per concern (vantrel_launcher_<concern>.cpp), named below.
class VantrelLauncher : public QMainWindow, public LauncherState {
    Q_OBJECT
public:
    explicit VantrelLauncher(LauncherEnvironment env, LauncherHooks hooks = {});
    ~VantrelLauncher() override;

    // --- settings (vantrel_launcher_settings.cpp); trouver_executable is LauncherState's
    void charger_configuration();
    void sauver_config();
    void ecrire_version_locale(const QString& version);
    static QString raccourcir_chemin(const QString& path);
    void choisir_dossier();

    // --- download speed limit (vantrel_launcher_speed_limit.cpp)
    // Reads the kept limit into `speed_limit` (at loading).
    void load_speed_limit();
    // `limit` in MiB/s, 0 for none: applies at once, kept in the data folder while set.
    void set_speed_limit(int limit);

    // --- re-check sequence and local status (vantrel_launcher.cpp)
    void initialiser_launcher();
    void scan_local_statut();

    // --- action button and quitting (vantrel_launcher_action_dispatch.cpp)
    void bouton_clique();
    void demander_quitter();
    void quitter_app();

    // --- update (vantrel_launcher_update_check.cpp, vantrel_launcher_install.cpp,
    //     vantrel_launcher_launcher_update.cpp)
    void verifier_mise_a_jour();
    void telecharger_et_installer();
    // The newer launcher that `announcing` found (its address, its signature, checked before
    // anything moves). When the launcher is not replaced but for development mode, the check
    // goes on with the game as if no launcher were announced, and the status tells a failure.
    void telecharger_et_appliquer_maj_launcher(const UpdateCheckOutcome& announcing);
    // Shows what a check found: the rollback button, then the outcome's record, patch notes,
    // target, status and button (on a worker: the widget through a queued call).
    void show_check_outcome(const UpdateCheckOutcome& outcome);

    // --- repair and rollback (vantrel_launcher_repair.cpp, ..._rollback.cpp)
    void reparer_jeu_avance();
    void processus_reparation();
    void declencher_rollback();

    // --- window (vantrel_launcher_window.cpp, vantrel_launcher_theme.cpp)
    QIcon charger_image_locale(const QString& nom_fichier) const;
    void recharger_images_memoire();
    void setup_ui();
    void tray_icon_activated(QSystemTrayIcon::ActivationReason reason);
    // A second start asked for the window: shown if hidden, restored if minimised, raised and
    // made active.
    void bring_forward();
    void appliquer_theme_dynamique();
    void prochaine_image_diapo();
    void verifier_changement_theme();

    // --- texts (vantrel_launcher_texts.cpp, vantrel_launcher_language.cpp)
    void rafraichir_dictionnaire_textes();
    void changer_langue();

    // --- game (vantrel_launcher_game_launch.cpp, vantrel_launcher_saves.cpp)
    void lancer_jeu();
    void ouvrir_gestionnaire_sauvegardes();
    void rafraichir_scenes();
    void sauvegarder_selection_scene(const QString& selection);
    void exporter_sauvegarde();

    // The slots of WorkerSignals (vantrel_launcher.cpp).
    void update_status_lbl(const QString& text);
    void update_progress_texts(const QString& percentage, const QString& speed);
    void update_progress_bar(double fraction);
    void update_action_button(const QString& label, const QString& colour, bool enabled);
    void update_patchnote(const QString& text);
    void update_title_lbl(const QString& text);
    void update_progress_detail(qint64 written, qint64 total, double seconds_left);
    void update_notice(const QString& text);
    void update_status_detail(const QString& detail);
    // Empties the speed and the time left: a paused download has neither.
    void hide_download_rate();

    // --- fields of the UI thread only (the shared ones come from LauncherState)
    WorkerSignals* signals = nullptr;
    double last_mtime = 0.0;
    Json t_global;
    Json t_fen;
    Json t_icones;

    // --- transient objects (UI thread only)
    CustomDialog* dlg = nullptr;
    std::shared_ptr<DiscordPresence> rpc;
    QSystemTrayIcon* tray = nullptr;
    QTimer* timer_theme = nullptr;
    QMovie* movie = nullptr;
    QTimer* diapo_timer = nullptr;
    QStringList diapo_paths;
    int diapo_idx = 0;
    QIcon img_discord, img_flag, img_save, img_repair, img_rollback;
    QString btn_action_style;
    // The save manager while it is open (each opening builds a new one, disposed of when
    // closed), its list, and the file of each label of the list.
    QPointer<SaveManagerDialog> save_win;
    QPointer<QComboBox> combo_scenes;
    std::map<QString, QString> _fichiers_sauvegarde;

    // --- widgets (created by setup_ui)
    QWidget* central_widget = nullptr;
    RoundedImageLabel* lbl_bg_image = nullptr;
    TitleBar* title_bar = nullptr;
    QLabel* lbl_logo = nullptr;
    QLabel* lbl_chapitre = nullptr;
    QPushButton* btn_close = nullptr;
    QPushButton* btn_min = nullptr;
    QWidget* bottom_bar = nullptr;
    GradientWidget* gradient_bg = nullptr;
    QLabel* lbl_titre = nullptr;
    QTextEdit* txt_patchnote = nullptr;
    QPushButton* btn_action = nullptr;
    QPushButton* btn_discord = nullptr;
    QPushButton* btn_langue = nullptr;
    QPushButton* btn_saves = nullptr;
    QPushButton* btn_repair = nullptr;
    QPushButton* btn_rollback = nullptr;
    QLabel* lbl_status = nullptr;
    QLabel* lbl_pct = nullptr;
    QLabel* lbl_speed = nullptr;
    QLabel* lbl_detail = nullptr;  // sizes and time left of a download
    QProgressBar* progress_bar = nullptr;
    QLabel* lbl_path = nullptr;
    QPushButton* btn_change_path = nullptr;
    QLabel* lbl_version = nullptr;

private:
    // Tests' look at the turns and the workers (tests/support/launcher_probe.h).
    friend class LauncherProbe;

    const LauncherEnvironment& env() const { return env_; }

    // The re-check sequence of a folder or language change. While an install runs (any state
    // but idle) it starts no check: the install ends with its own check, and a paused one
    // shows its resume state again in the current language.
    void recheck_after_change();

    // Leaves the screen for the tray, or to the task bar where no tray can bring it back.
    void leave_screen();
    // Shows the status line's full text as it fits, cut at a word.
    void show_status_text();
    // Names every button for screen readers and chains the controls for Tab in the order
    // they stand on the screen (vantrel_launcher_keyboard.cpp).
    void order_controls();

    // The update check of verifier_mise_a_jour; a `status` given replaces the one it shows
    // (the repair's ending, which the check would otherwise cover with "Système à jour").
    void check_for_update(const std::optional<QString>& status);

    // Starts a worker thread (check, install).
    void start_worker(std::function<void()> body) { workers_.start(std::move(body)); }
    // Starts the worker of a booked install or repair; a worker that cannot start gives its
    // booking back, so that later installs are not refused for good.
    void start_booked(std::function<void()> body);

    // One install worker at a time (vantrel_launcher_install.cpp).
    InstallTurns install_turns;

    PicturePrefetch background_prefetch;  // the first theme application takes it
    // The window icon's path and picture, which the first theme application takes as its logo.
    std::pair<QString, QPixmap> start_logo_;

    // The folder label's text for the current game folder.
    QString path_label_text() const;
    // Sets `last_scene` and saves the settings (vantrel_launcher_saves.cpp).
    void remember_scene(const QString& label);

    // --- steps of setup_ui (vantrel_launcher_window.cpp), in their order
    // Sizes and centres the window; makes the central widget and the background label.
    void build_window_frame();
    // The title bar with its logo and its close and minimise buttons, and the chapter line.
    void build_title_bar(const ThemeView& view, const TextDictionary& texts);
    // The bottom bar, its gradient, the title, the patch note and the action button.
    void build_main_area(const ThemeView& view, const TextDictionary& texts);
    // The five secondary buttons and their actions (styled by the theme).
    void build_secondary_buttons();
    // The bottom bar's texts, progress bar and folder button.
    void build_bottom_texts(const TextDictionary& texts);
    // The window icon, from the theme's picture.
    void build_window_icon(const ThemeView& view);
    // The tray icon (the window's), its menu; made once the window is shown.
    void build_tray(const TextDictionary& texts);
    // The tray's submenu of speed limits, one radio item each, the current one checked.
    void build_speed_limit_menu(QMenu& menu, const TextDictionary& texts);

    // --- steps of appliquer_theme_dynamique (vantrel_launcher_theme.cpp), in their order
    // The window's measures that the steps place everything by.
    struct WindowFrame {
        int w = 0;
        int h = 0;
        int ep = 0;  // the outline's thickness
        QString contour;
    };
    // The window's size and outline, and the background label within it.
    WindowFrame style_window_frame(const ThemeView& view);
    // The title bar, its buttons and logo, and the chapter line.
    void style_title_bar(const ThemeView& view, const WindowFrame& frame,
                         const TextDictionary& texts);
    // The bottom bar and its gradient, the title, the patch note and the action button.
    void style_main_area(const ThemeView& view, const WindowFrame& frame,
                         const TextDictionary& texts);
    // The five secondary buttons: place, style, icon and tooltip.
    void style_secondary_buttons(const ThemeView& view, const TextDictionary& texts);
    // The download texts and the progress bar; `offset` turns window terms into bottom-bar ones.
    void style_progress(const ThemeView& view, int offset);
    // The folder text, its change button and the launcher's version.
    void style_folder_and_version(const ThemeView& view, int offset);
    // Lowers the progress bar and raises the texts the theme puts in front.
    void style_layering(const ThemeView& view);
    // Stops the running background and shows the one the theme chooses.
    void show_background(const ThemeView& view, const WindowFrame& frame);
    // Replaces the background's animation.
    void start_background_movie(const QString& path);
    // Starts a new slideshow timer over `paths`.
    void start_slideshow(const QStringList& paths, int interval_ms);

    LauncherEnvironment env_;
    LauncherHooks hooks_;
    // The status line's whole text; its tooltip adds the detail of a failure.
    QString status_text_;

    // Declared last: destroyed first, so that workers end before the fields they use.
    WorkerThreads workers_;
};
