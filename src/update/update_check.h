#pragma once

#include <QString>
#include <optional>

#include "core/json_file.h"

// True when `v_distante` is strictly greater than `v_locale` as dotted whole numbers
// ("0.0.10" > "0.0.9", "1.2.0" > "1.2"). When either is not text or not such a version, the
// answer is whether the two differ.
bool comparer_versions(const Json& v_distante, const Json& v_locale);

// A text as it is; any other value as its JSON text (a number as its decimal text).
QString texte_json(const Json& value);

// The members of the server's version record that the launcher uses, with their defaults.
// A member that is null counts as absent; the others are read with texte_json.
struct VersionRecord {
    Json launcher_version;  // as read: compared, never converted
    QString url_launcher;
    QString version;
    std::optional<QString> hash_sha256;
    std::optional<QString> url_jeu_de_base;
    std::optional<QString> url_telechargement;
    QString version_rollback;
    QString url_rollback;
    QString changelog;
};
VersionRecord lire_version_record(const Json& record);

// A newer launcher is announced with an address to fetch it from.
bool launcher_a_mettre_a_jour(const VersionRecord& record);

// The rollback button is offered for an installed game whose version is not the rollback's.
bool rollback_disponible(const VersionRecord& record, bool installe, const QString& version_locale);

enum class DecisionJeu {
    Installer,    // not installed: the base archive is the target
    MettreAJour,  // installed, another version on the server (newer or older): the patch
    Jouer,        // installed and current
};
DecisionJeu decider_jeu(bool installe, const QString& version_locale,
                        const QString& version_distante);

// The patch-note text: a head line with the server's version, a blank line, the change log.
QString texte_patch_notes(const VersionRecord& record);
