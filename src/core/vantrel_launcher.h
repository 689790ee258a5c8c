#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/download_state.h"
#include "core/environment.h"
#include "core/guarded.h"
#include "core/json_file.h"
#include "core/worker_signals.h"
#include "core/worker_threads.h"
#include "texts/text_dictionary.h"
#include "ui/theme/theme_view.h"

class QLabel;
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
class TitleBar;

// What tests replace: the folder chooser (a native dialog would block them).
struct LauncherHooks {
    // Returns the chosen folder, or an empty text when the user cancels.
    std::function<QString(QWidget* parent, const QString& title)> choose_folder;
};

// The launcher's one main window and the controller of everything else. Its operations are
// defined across the subsystem folders; each names the file that holds it.
class VantrelLauncher : public QMainWindow {
    Q_OBJECT
public:
    explicit VantrelLauncher(LauncherEnvironment env, LauncherHooks hooks = {});
    ~VantrelLauncher() override;

    // --- core/settings (core/launcher_settings.cpp)
    void charger_configuration();
    void sauver_config();
    void ecrire_version_locale(const QString& version);
    static QString raccourcir_chemin(const QString& path);
    std::optional<QString> trouver_executable() const;
    void choisir_dossier();

    // --- core/controller (core/vantrel_launcher.cpp)
    void initialiser_launcher();
    void scan_local_statut();

    // --- core/action dispatch (core/action_dispatch.cpp)
    void bouton_clique();
    void demander_quitter();
    void quitter_app();

    // --- update (update/launcher_update_check.cpp, update/launcher_install.cpp)
    void verifier_mise_a_jour();
    void telecharger_et_installer();

    // --- ui (ui/main_window.cpp, ui/theme_application.cpp)
    QIcon charger_image_locale(const QString& nom_fichier) const;
    void recharger_images_memoire();
    void setup_ui();
    void tray_icon_activated(QSystemTrayIcon::ActivationReason reason);
    void appliquer_theme_dynamique();
    void prochaine_image_diapo();
    void verifier_changement_theme();

    // --- texts (texts/launcher_texts.cpp, texts/language_toggle.cpp)
    void rafraichir_dictionnaire_textes();
    void changer_langue();

    // --- game (game/game_launch.cpp)
    void lancer_jeu();

    // The slots of WorkerSignals (core/vantrel_launcher.cpp).
    void update_status_lbl(const QString& text);
    void update_progress_texts(const QString& percentage, const QString& speed);
    void update_progress_bar(double fraction);
    void update_action_button(const QString& label, const QString& colour, bool enabled);
    void update_patchnote(const QString& text);
    void update_title_lbl(const QString& text);

    // Snapshots of the maps shared with the workers.
    std::shared_ptr<const TextDictionary> t() const { return t_.get(); }
    ThemeView theme() const { return ThemeView(theme_.get()); }
    std::shared_ptr<const Json> theme_map() const { return theme_.get(); }

    // Replaces the theme map whole (loading and live reload); readers keep their snapshot.
    void set_theme_map(std::shared_ptr<const Json> map) { theme_.set(std::move(map)); }

    const LauncherEnvironment& env() const { return env_; }
    const LauncherHooks& hooks() const { return hooks_; }

    // --- state shared with the workers (atomic, or read and written whole under a lock)
    std::atomic<DownloadState> etat_telechargement{DownloadState::Idle};
    WorkerSignals* signals = nullptr;
    Guarded<std::shared_ptr<const Json>> config;
    Guarded<QString> lang_code;
    QString nom_jeu;  // fixed after loading
    Guarded<QString> version_locale;
    Guarded<QString> dossier_jeu;
    double last_mtime = 0.0;  // UI thread only
    Guarded<std::shared_ptr<const Json>> custom_texts;
    Json t_global;   // UI thread only
    Json t_fen;      // UI thread only
    Json t_icones;   // UI thread only

    // Download target and update state (set by the update check, the rollback and the launch).
    Guarded<std::optional<QString>> version_distante;
    Guarded<std::optional<QString>> hash_distant;
    Guarded<std::optional<QString>> _url_base;
    Guarded<std::optional<QString>> _url_patch;
    Guarded<QString> version_rollback;
    Guarded<QString> url_rollback;
    Guarded<std::optional<QString>> url_telechargement_actuelle;
    Guarded<std::optional<QString>> version_cible;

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
    QProgressBar* progress_bar = nullptr;
    QLabel* lbl_path = nullptr;
    QPushButton* btn_change_path = nullptr;
    QLabel* lbl_version = nullptr;

    // The re-check sequence of a folder or language change. While an install runs (any state
    // but IDLE) it starts no check: the install ends with its own check, and a paused one
    // shows its resume state again in the current language.
    void recheck_after_change();

    // Starts a worker thread (check, install).
    void start_worker(std::function<void()> body) { workers_.start(std::move(body)); }

    // Held by the install worker for its whole run, so that at most one runs at a time: a
    // second one waits here, on its own thread, until the first has ended.
    std::mutex install_running;
    // How many install workers wait for it (update/launcher_install.cpp).
    std::atomic<int> installs_waiting{0};

private:
    LauncherEnvironment env_;
    LauncherHooks hooks_;
    Guarded<std::shared_ptr<const Json>> theme_;
    Guarded<std::shared_ptr<const TextDictionary>> t_;

    // Declared last: destroyed first, so that workers end before the fields they use.
    WorkerThreads workers_;
};
