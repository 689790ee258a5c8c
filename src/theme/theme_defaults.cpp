// The defaults of every key of the theme document, group by group.
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "theme/theme_view.h"

namespace {

Json defaults_table() {
    Json text_labels = Json::object();
    const struct {
        const char* prefix;
        int x, y;
        const char* couleur;
        int taille;
        bool gras;
    } labels[] = {{"statut_", 510, 580, "#FFFFFF", 13, true},
                  {"pct_", 760, 580, "#1E90FF", 13, true},
                  {"spd_", 830, 582, "#AAAAAA", 11, false},
                  // Sizes and time left: above the status, ending where the speed begins.
                  {"restant_", 570, 560, "#AAAAAA", 11, false}};
    for (const auto& l : labels) {
        const std::string p = l.prefix;
        text_labels[p + "x"] = l.x;
        text_labels[p + "y"] = l.y;
        text_labels[p + "couleur"] = l.couleur;
        text_labels[p + "taille"] = l.taille;
        text_labels[p + "gras"] = l.gras;
        text_labels[p + "italique"] = false;
        text_labels[p + "premier_plan"] = true;
    }
    const Json position = {{"x", 0}, {"y", 0}};
    return {
        {"global", {{"fond_haut", "#181818"}, {"fond_bas", "#0a0a0a"}}},
        {"fenetre",
         {{"largeur", 970},
          {"hauteur", 670},
          {"contour", "#333333"},
          {"epaisseur_contour", 1},
          {"icone_exe", "window_icon.png"}}},
        {"icones",
         {{"discord", "discord.png"},
          {"saves", "save.png"},
          {"repair", "repair.png"},
          {"rollback", "rollback.png"}}},
        {"fond_ecran",
         {{"type", "couleur"},
          {"image_path", ""},
          {"diaporama_paths", Json::array()},
          {"diaporama_vitesse", 5000}}},
        {"barre_titre",
         {{"active", true},
          {"couleur", "#111111"},
          {"hauteur", 40},
          {"icone_x", 10},
          {"icone_y", 10}}},
        {"chapitre",
         {{"texte", "Chapitre 1"},
          {"x", 38},
          {"y", 12},
          {"couleur", "#FFFFFF"},
          {"taille", 12},
          {"gras", true},
          {"italique", false},
          {"premier_plan", true}}},
        {"titre",
         {{"x", 30},
          {"y", 40},
          {"taille", 32},
          {"gras", true},
          {"italique", false},
          {"premier_plan", true}}},
        {"patchnote",
         {{"x", 30},
          {"y", 100},
          {"largeur", 450},
          {"hauteur", 150},
          {"couleur", "#FFFFFF"},
          {"taille", 13},
          {"gras", false},
          {"italique", false},
          {"premier_plan", true}}},
        {"bouton_action",
         {{"x", 25},
          {"y", 25},
          {"largeur", 250},
          {"hauteur", 60},
          {"arrondi", 12},
          {"couleur_texte", "#FFFFFF"},
          {"taille_police", 20},
          {"gras", true},
          {"italique", false},
          {"couleur_jouer", "#27AE60"},
          {"couleur_installer", "#1E90FF"},
          {"couleur_maj", "#E67E22"},
          {"couleur_offline", "#F39C12"}}},
        {"boutons_secondaires",
         {{"largeur", 60},
          {"hauteur", 60},
          {"arrondi", 12},
          {"couleur", "#333333"},
          {"taille_icone", 40}}},
        {"pos_discord", position},
        {"pos_langue", position},
        {"pos_saves", position},
        {"pos_repair", position},
        {"pos_rollback", position},
        {"textes_telechargement", text_labels},
        {"barre_chargement",
         {{"x", 510},
          {"y", 605},
          {"largeur", 440},
          {"hauteur", 16},
          {"arrondi", 8},
          {"couleur_fond", "#222222"},
          {"couleur_remplissage", "#1E90FF"}}},
        {"texte_dossier",
         {{"x", 515},
          {"y", 622},
          {"couleur", "#777777"},
          {"taille", 11},
          {"gras", false},
          {"premier_plan", true}}},
        {"bouton_modifier",
         {{"x", 750},
          {"y", 626},
          {"largeur", 60},
          {"hauteur", 18},
          {"arrondi", 6},
          {"couleur", "#333333"},
          {"couleur_texte", "#FFFFFF"},
          {"taille_police", 11},
          {"gras", true},
          {"italique", false}}},
        {"version_launcher",
         {{"x", 885}, {"y", 640}, {"couleur", "#444444"}, {"taille", 10}, {"premier_plan", true}}},
    };
}

}  // namespace

const Json& theme_default(std::string_view group, std::string_view key) {
    static const Json table = defaults_table();
    const auto g = table.find(group);
    if (g != table.end()) {
        const auto k = g->find(key);
        if (k != g->end()) {
            return *k;
        }
        if (group == "icones") {
            // Language codes: the code followed by ".png". Kept per key, once made.
            // A node-based map: references to its values stay valid as it grows.
            static std::mutex mutex;
            static std::map<std::string, Json, std::less<>> codes;
            std::lock_guard lock(mutex);
            const std::string name(key);
            return codes.try_emplace(name, name + ".png").first->second;
        }
    }
    throw std::logic_error("clé de thème inconnue : " + std::string(group) + "." +
                           std::string(key));
}
