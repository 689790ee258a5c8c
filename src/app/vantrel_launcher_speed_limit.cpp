// The download speed limit of VantrelLauncher: the tray's submenu, and the player's choice,
// which applies to a running download at once and is kept only while a limit is set.
#include <QActionGroup>
#include <QMenu>

#include "app/vantrel_launcher.h"
#include "core/crash_handler.h"
#include "core/logging.h"
#include "core/speed_limit_file.h"
#include "update/download_pace.h"

void VantrelLauncher::load_speed_limit() {
    speed_limit = read_speed_limit(env_.data_dir);
    if (speed_limit > 0) {
        vlog::info(QStringLiteral("Limite de téléchargement : ") + limit_text(speed_limit));
    }
}

void VantrelLauncher::build_speed_limit_menu(QMenu& menu, const TextDictionary& texts) {
    QMenu* limits = menu.addMenu(texts.get("tray_speed_limit", "Limite de téléchargement"));
    auto* group = new QActionGroup(limits);
    const auto add = [&](int limit, const QString& text) {
        QAction* action = limits->addAction(text);
        action->setCheckable(true);
        action->setChecked(limit == speed_limit);
        group->addAction(action);
        connect(action, &QAction::triggered, this,
                at_slot_boundary([this, limit] { set_speed_limit(limit); }));
    };
    add(0, texts.get("tray_speed_none", "Aucune"));
    for (const int limit : kSpeedLimits) {
        add(limit, limit_text(limit));
    }
}

void VantrelLauncher::set_speed_limit(int limit) {
    speed_limit = limit;  // the running download reads it at its next piece
    vlog::info(QStringLiteral("Limite de téléchargement : ") +
               (limit > 0 ? limit_text(limit) : QStringLiteral("aucune")));
    write_speed_limit(env_.data_dir, limit);
}
