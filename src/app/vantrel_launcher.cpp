// Construction of the controller, the slots of WorkerSignals, the re-check sequence and the
// local status scan.
#include "app/vantrel_launcher.h"

#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <cmath>

#include "core/logging.h"
#include "state/action_button.h"
#include "theme/background_choice.h"
#include "theme/theme_style_sheets.h"
#include "ui/elided_text.h"
#include "update/download_estimate.h"

VantrelLauncher::VantrelLauncher(LauncherEnvironment env, LauncherHooks hooks)
    : QMainWindow(nullptr), env_(std::move(env)), hooks_(std::move(hooks)) {
    if (!hooks_.choose_folder) {
        hooks_.choose_folder = [](QWidget* parent, const QString& title) {
            return QFileDialog::getExistingDirectory(parent, title);
        };
    }
    if (!hooks_.tray_available) {
        hooks_.tray_available = &QSystemTrayIcon::isSystemTrayAvailable;
    }
    if (!hooks_.notify) {
        hooks_.notify = [this](const QString& title, const QString& message) {
            tray->showMessage(title, message);
        };
    }
    if (!hooks_.choose_save_file) {
        hooks_.choose_save_file = [](QWidget* parent, const QString& caption, const QString& start,
                                     const QString& filter) {
            return QFileDialog::getSaveFileName(parent, caption, start, filter);
        };
    }
    vlog::info(QStringLiteral("=== Initialisation du Launcher ==="));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setAttribute(Qt::WA_TranslucentBackground);

    signals = new WorkerSignals(this);

    connect(signals, &WorkerSignals::status_updated, this, &VantrelLauncher::update_status_lbl);
    connect(signals, &WorkerSignals::progress_text_updated, this,
            &VantrelLauncher::update_progress_texts);
    connect(signals, &WorkerSignals::progress_val_updated, this,
            &VantrelLauncher::update_progress_bar);
    connect(signals, &WorkerSignals::button_updated, this, &VantrelLauncher::update_action_button);
    connect(signals, &WorkerSignals::patchnote_updated, this, &VantrelLauncher::update_patchnote);
    connect(signals, &WorkerSignals::title_updated, this, &VantrelLauncher::update_title_lbl);
    connect(signals, &WorkerSignals::quit_app, this, &VantrelLauncher::quitter_app);
    connect(signals, &WorkerSignals::progress_detail_updated, this,
            &VantrelLauncher::update_progress_detail);
    connect(signals, &WorkerSignals::notice_updated, this, &VantrelLauncher::update_notice);
    connect(signals, &WorkerSignals::status_detail_updated, this,
            &VantrelLauncher::update_status_detail);

    charger_configuration();
    // The background decodes and is stretched on a thread of its own while the widgets are made.
    const ThemeView view = theme();
    background_prefetch.start(still_picture_path(view.group("fond_ecran"), env_.dossier_assets),
                              background_size(view.group("fenetre")));
    setup_ui();
    show();
    // Nothing of the window's first frame: after the window is mapped.
    build_tray(*t());
    QTimer::singleShot(100, this, &VantrelLauncher::initialiser_launcher);
}

// Only tests destroy the controller; the running launcher ends without destructors.
VantrelLauncher::~VantrelLauncher() = default;

void VantrelLauncher::update_status_lbl(const QString& text) {
    status_text_ = text;
    lbl_status->setToolTip(text);  // the whole text, where the line is too short for it
    show_status_text();
    lbl_status->raise();
}

// Under the status it belongs to, which the worker emitted just before.
void VantrelLauncher::update_status_detail(const QString& detail) {
    lbl_status->setToolTip(status_text_ + QLatin1Char('\n') + detail);
}

void VantrelLauncher::show_status_text() {
    lbl_status->ensurePolished();  // the theme's font, not the default one
    lbl_status->setText(
        elide_at_word(status_text_, lbl_status->fontMetrics(), lbl_status->contentsRect().width()));
}

void VantrelLauncher::update_progress_texts(const QString& percentage, const QString& speed) {
    lbl_pct->setText(percentage);
    // Reports queued before a pause arrive after it: the pause has no speed.
    const bool paused = etat_telechargement.load() == DownloadState::Paused;
    lbl_speed->setText(paused ? QString() : speed);
    if (paused || speed.isEmpty()) {
        lbl_detail->clear();  // the download is over or stopped: no time left to show
    }
    lbl_pct->raise();
    lbl_speed->raise();
}

void VantrelLauncher::update_progress_detail(qint64 written, qint64 total, double seconds_left) {
    if (etat_telechargement.load() == DownloadState::Paused) {
        return;
    }
    lbl_detail->setText(download_detail_text(
        written, total, seconds_left < 0.0 ? std::nullopt : std::optional(seconds_left),
        lang_code.get()));
    lbl_detail->raise();
}

void VantrelLauncher::hide_download_rate() {
    lbl_speed->clear();
    lbl_detail->clear();
}

void VantrelLauncher::update_notice(const QString& text) {
    if (!isVisible() || isMinimized()) {
        hooks_.notify(nom_jeu, text);
    }
}

void VantrelLauncher::leave_screen() {
    if (hooks_.tray_available()) {
        hide();
    } else {
        showMinimized();
    }
}

void VantrelLauncher::update_progress_bar(double fraction) {
    // QProgressBar itself ignores a value outside its range 0..100.
    const double percent = fraction * 100.0;
    if (std::isfinite(percent) && std::abs(percent) < 1e9) {
        progress_bar->setValue(static_cast<int>(percent));
        // A new value alone brought the bar no paint event in this window: its fill's end was
        // left as drawn before, under the transparent texts. Asked whole, with them.
        progress_bar->update();
    }
    progress_bar->lower();
}

void VantrelLauncher::update_action_button(const QString& label, const QString& colour,
                                           bool enabled) {
    btn_action->setText(label);
    btn_action->setEnabled(enabled);
    btn_action->setStyleSheet(theme_styles::bouton_action(colour, btn_action_style, enabled));
    btn_action->setAccessibleName(label);
}

void VantrelLauncher::update_patchnote(const QString& text) {
    txt_patchnote->setReadOnly(false);
    txt_patchnote->setPlainText(text);
    txt_patchnote->setReadOnly(true);
}

void VantrelLauncher::update_title_lbl(const QString& text) { lbl_chapitre->setText(text); }

void VantrelLauncher::initialiser_launcher() {
    const std::shared_ptr<const TextDictionary> texts = t();
    Q_EMIT signals->status_updated(texts->get("status_search", "Recherche de mise à jour..."));
    show_action_button(*signals, ActionButton::Searching, *texts, theme());
    scan_local_statut();
    start_worker([this] { verifier_mise_a_jour(); });
}

void VantrelLauncher::recheck_after_change() {
    switch (etat_telechargement.load()) {
        case DownloadState::Idle: initialiser_launcher(); return;
        case DownloadState::Paused:
            Q_EMIT signals->status_updated(t()->get("dl_paused", "En pause"));
            show_action_button(*signals, ActionButton::Resume, *t(), theme());
            return;
        case DownloadState::Downloading:
        case DownloadState::Extracting: return;
    }
}

void VantrelLauncher::scan_local_statut() {
    const bool present = trouver_executable().has_value();
    const ThemeView view = theme();
    const std::shared_ptr<const TextDictionary> texts = t();
    if (!present) {
        Q_EMIT signals->status_updated(texts->get("status_not_inst", "Non installé"));
        show_action_button(*signals, ActionButton::Install, *texts, view);
    }
    const QString chapter = view.group("chapitre").text("texte");
    const QString version = version_locale.get();
    Q_EMIT signals->title_updated(present && version != defaults::kNoVersion
                                      ? chapter + QStringLiteral(" - v") + version
                                      : chapter + QStringLiteral(" (Non installé)"));
}
