#include "texts/failure_reason.h"

#include <map>

#include "core/game_folder.h"

namespace {

QString compose(const QString& reason, const QString& subject) {
    return subject.isEmpty()
               ? reason
               : reason + QStringLiteral(" (") + shortened_path(subject) + QLatin1Char(')');
}

}  // namespace

ReasonedFailure::ReasonedFailure(const char* key, const char* french, QString value,
                                 QString subject)
    : std::runtime_error(
          compose(fill_placeholder(QString::fromUtf8(french), value), subject).toStdString()),
      key_(key),
      french_(french),
      value_(std::move(value)),
      subject_(std::move(subject)) {}

QString ReasonedFailure::text(const TextDictionary& texts) const {
    return compose(reason(texts), subject_);
}

QString ReasonedFailure::reason(const TextDictionary& texts) const {
    return texts.format(key_, french_, value_);
}

const TextDictionary::Map& failure_texts(const QString& lang_code) {
    static const std::map<QString, TextDictionary::Map> tables = {
        {QStringLiteral("fr"),
         {
             {"err_unreachable", "Serveur injoignable"},
             {"err_unknown_host", "Serveur introuvable"},
             {"err_timeout", "Délai de connexion dépassé"},
             {"err_certificate", "Certificat refusé"},
             {"err_tls", "Connexion sécurisée impossible"},
             {"err_interrupted", "Connexion interrompue"},
             {"err_redirects", "Trop de redirections"},
             {"err_not_https", "Adresse non https refusée"},
             {"err_network", "Erreur réseau"},
             {"err_idle", "Aucune donnée reçue depuis {} s"},
             {"err_http", "Réponse HTTP {}"},
             {"err_bad_length", "Content-Length invalide : \"{}\""},
             {"err_too_large", "Document trop volumineux"},
             {"err_disk_full", "Espace disque insuffisant"},
             {"err_space_needed", "Espace disque insuffisant : {} Mo nécessaires"},
             {"err_write", "{}"},
             {"err_manifest_version", "Manifeste d'une autre version que celle annoncée"},
             {"err_server_files", "Les fichiers du serveur ne concordent pas : {}"},
             {"err_in_use", "{} utilisé par un autre programme"},
             {"err_protected_folder",
              "dossier protégé : choisissez un autre dossier ou lancez en administrateur"},
             {"err_ca_bundle", "Fichier de certificats absent ou vide"},
             {"err_record_refused", "Mise à jour refusée : {}"},
             {"err_record_unsigned", "signature du serveur absente"},
             {"err_record_key", "clé publique de ce build illisible"},
             {"err_record_signature_unreadable", "signature du serveur illisible"},
             {"err_record_signature_invalid", "signature du serveur invalide"},
             {"err_record_member", "champ {} absent ou illisible"},
             {"err_record_expired", "informations du serveur expirées le {}"},
             {"err_record_replayed",
              "informations du serveur plus anciennes que les dernières reçues (n° {})"},
             {"err_manifest_unreadable", "Manifeste du serveur illisible"},
             {"err_folder_in_place", "Un dossier occupe la place d'un fichier du jeu"},
             {"err_no_network", "Réseau inaccessible"},
             {"err_unreadable", "Réponse illisible : {}"},
         }},
        {QStringLiteral("en"),
         {
             {"err_unreachable", "Server unreachable"},
             {"err_unknown_host", "Server not found"},
             {"err_timeout", "Connection timed out"},
             {"err_certificate", "Certificate refused"},
             {"err_tls", "Secure connection failed"},
             {"err_interrupted", "Connection interrupted"},
             {"err_redirects", "Too many redirects"},
             {"err_not_https", "Non-https address refused"},
             {"err_network", "Network error"},
             {"err_idle", "No data received for {} s"},
             {"err_http", "HTTP answer {}"},
             {"err_bad_length", "Invalid Content-Length: \"{}\""},
             {"err_too_large", "Document too large"},
             {"err_disk_full", "Not enough disk space"},
             {"err_space_needed", "Not enough disk space: {} MB needed"},
             {"err_write", "{}"},
             {"err_manifest_version", "Manifest of another version than the one announced"},
             {"err_server_files", "The server's files disagree: {}"},
             {"err_in_use", "{} in use by another program"},
             {"err_protected_folder",
              "protected folder: choose another folder or run as administrator"},
             {"err_ca_bundle", "Certificate bundle missing or empty"},
             {"err_record_refused", "Update refused: {}"},
             {"err_record_unsigned", "server signature missing"},
             {"err_record_key", "this build's public key is unreadable"},
             {"err_record_signature_unreadable", "server signature unreadable"},
             {"err_record_signature_invalid", "server signature invalid"},
             {"err_record_member", "member {} missing or unreadable"},
             {"err_record_expired", "server information expired on {}"},
             {"err_record_replayed", "server information older than the last received (no. {})"},
             {"err_manifest_unreadable", "Server manifest unreadable"},
             {"err_folder_in_place", "A folder stands in place of a game file"},
             {"err_no_network", "Network unreachable"},
             {"err_unreadable", "Unreadable answer: {}"},
         }},
    };
    const auto table = tables.find(lang_code);
    return table != tables.end() ? table->second : tables.at(QStringLiteral("fr"));
}
