#include "support/local_launcher.h"

#include "texts/text_dictionary.h"

LocalLauncher::LocalLauncher() {
    test_env.env.ca_bundle = server.ca_file();
    state.dossier_jeu.set(game());
    state.set_texts(build_dictionary(QStringLiteral("fr"), Json::object()));
}

QString LocalLauncher::game(const QString& rel) const {
    return test_env.root() + QStringLiteral("/game") + (rel.isEmpty() ? rel : '/' + rel);
}
