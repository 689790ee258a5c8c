#pragma once

#include <QString>
#include <optional>

#include "core/json_file.h"

// True when `v_distante` is strictly greater than `v_locale` as dotted whole numbers
// ("0.0.10" > "0.0.9", "1.2.0" > "1.2"). When either is not text or not such a version, the
// answer is whether the two differ.
bool comparer_versions(const Json& v_distante, const Json& v_locale);

// A text as it is; any other value as its JSON text (a number as its decimal text).
QString json_text(const Json& value);

// The members of the server's version record that the launcher uses, with their defaults.
// A member that is null counts as absent; the others are read with json_text.
struct VersionRecord {
    Json launcher_version;  // as read: compared, never converted; null when absent
    QString url_launcher;
    // Ed25519 signature of the new launcher's exact bytes, standard base64 (a 64-byte value).
    std::optional<QString> signature_launcher;
    QString version;
    std::optional<QString> hash_sha256;
    // SHA-256 of manifest.json's exact bytes, lower case; absent from an older server's record.
    std::optional<QString> hash_manifest;
    std::optional<QString> url_jeu_de_base;
    std::optional<QString> url_telechargement;
    QString version_rollback;
    QString url_rollback;
    QString changelog;

    // What a signed record adds: the full archives' digests (lower case), the record's place
    // in the publisher's sequence (a whole number; null when absent) and the UTC time, in
    // RFC 3339, after which it is stale.
    std::optional<QString> hash_sha256_base;
    std::optional<QString> hash_sha256_rollback;
    Json serial;
    std::optional<QString> expires;
};
VersionRecord read_version_record(const Json& record);

// Digits and dots only ("1.0.10"): versions are compared as numbers, shown to the player and
// name the publisher's files. A record whose version or rollback version is anything else
// (markup, a path) is refused by read_version_record.
bool is_dotted_version(const QString& version);

// A launcher newer than `version_launcher` (VERSION_LAUNCHER) is announced with an address to
// fetch it from.
bool launcher_update_needed(const VersionRecord& record, const QString& version_launcher);

// The rollback button is offered for an installed game whose version is not the rollback's.
bool rollback_available(const VersionRecord& record, bool installed, const QString& version_locale);

enum class GameDecision {
    Install,  // not installed: the base archive is the target
    Update,   // installed, another version on the server (newer or older): the patch
    Play,     // installed and current
};
GameDecision decide_game(bool installed, const QString& version_locale,
                         const QString& version_distante);

// The patch-note text: a head line with the server's version, a blank line, the change log.
QString patch_notes_text(const VersionRecord& record);
