#include "update/failure_status.h"

#include <QStringList>
#include <string_view>

#include "texts/failure_reason.h"
#include "update/disk_space.h"
#include "update/https_client.h"

namespace {

FailureKind http_kind(long status) {
    if (status == 404 || status == 410) return FailureKind::NotFound;
    if (status >= 500 && status <= 599) return FailureKind::ServerDown;
    return FailureKind::Refused;
}

FailureKind reason_kind(const ReasonedFailure& reasoned) {
    const std::string_view key = reasoned.key();
    if (key == "err_http") return http_kind(reasoned.value().toLong());
    if (key == "err_unreachable") return FailureKind::Unreachable;
    if (key == "err_timeout" || key == "err_idle" || key == "err_interrupted") {
        return FailureKind::Connection;
    }
    if (key == "err_unknown_host" || key == "err_no_network") return FailureKind::NoNetwork;
    if (key == "err_certificate") return FailureKind::Certificate;
    if (key == "err_ca_bundle") return FailureKind::CaBundle;
    if (key == "err_disk_full" || key == "err_space_needed") return FailureKind::DiskFull;
    if (key == "err_protected_folder") return FailureKind::ProtectedFolder;
    if (key == "err_unreadable") return FailureKind::Unreadable;
    return FailureKind::Other;
}

struct Advice {
    const char* key;
    const char* french;
};

Advice advice_of(FailureKind kind) {
    switch (kind) {
        case FailureKind::NotFound:
            return {"fail_not_found", "Le serveur ne trouve pas le fichier. Réessayez plus tard."};
        case FailureKind::Refused:
            return {"fail_refused", "Le serveur refuse la demande. Réessayez plus tard."};
        case FailureKind::ServerDown:
            return {"fail_server_down", "Le serveur est hors service. Réessayez plus tard."};
        case FailureKind::Unreachable:
            return {"fail_unreachable", "Le serveur est injoignable. Réessayez plus tard."};
        case FailureKind::Connection:
            return {"fail_connection",
                    "Connexion au serveur perdue : vérifiez votre connexion, puis réessayez."};
        case FailureKind::NoNetwork:
            return {"fail_no_network",
                    "Aucune connexion internet détectée : vérifiez votre connexion, puis "
                    "réessayez."};
        case FailureKind::Certificate:
            return {"fail_certificate",
                    "Certificat du serveur refusé : vérifiez la date et l'heure de l'ordinateur, "
                    "puis réessayez."};
        case FailureKind::CaBundle:
            return {"fail_ca_bundle",
                    "Fichier de certificats absent ou vide : réinstallez le launcher."};
        case FailureKind::DiskFull:
            return {"fail_disk_full",
                    "Espace disque insuffisant : libérez de la place, puis réessayez."};
        case FailureKind::ProtectedFolder:
            return {"fail_protected",
                    "Dossier protégé : choisissez un autre dossier ou lancez en administrateur."};
        case FailureKind::Unreadable:
            return {"fail_unreadable",
                    "Le serveur a envoyé une réponse illisible. Réessayez plus tard."};
        case FailureKind::Other: break;
    }
    return {nullptr, nullptr};
}

QString detail_of(const std::exception& failure, const TextDictionary& texts) {
    if (const auto* shortage = dynamic_cast<const DiskSpaceShortage*>(&failure)) {
        return shortage->folder();
    }
    const auto* reasoned = dynamic_cast<const ReasonedFailure*>(&failure);
    if (reasoned == nullptr) {
        return QString::fromUtf8(failure.what());
    }
    QStringList lines{reasoned->reason(texts)};
    if (const auto* transport = dynamic_cast<const HttpsError*>(&failure);
        transport != nullptr && !transport->transport_detail.isEmpty()) {
        lines << transport->transport_detail;
    }
    if (!reasoned->subject().isEmpty()) {
        lines << reasoned->subject();
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

FailureKind failure_kind(const std::exception& failure) {
    if (dynamic_cast<const DiskSpaceShortage*>(&failure) != nullptr) {
        return FailureKind::DiskFull;
    }
    const auto* reasoned = dynamic_cast<const ReasonedFailure*>(&failure);
    return reasoned != nullptr ? reason_kind(*reasoned) : FailureKind::Other;
}

FailureStatus failure_status(const std::exception& failure, const TextDictionary& texts,
                             const QString& lang_code) {
    FailureStatus status;
    status.kind = failure_kind(failure);
    status.detail = detail_of(failure, texts);
    if (const auto* shortage = dynamic_cast<const DiskSpaceShortage*>(&failure)) {
        status.text = shortage->text(texts, lang_code);
        return status;
    }
    if (const Advice advice = advice_of(status.kind); advice.key != nullptr) {
        status.text = texts.get(advice.key, advice.french);
        return status;
    }
    const auto* reasoned = dynamic_cast<const ReasonedFailure*>(&failure);
    status.text = texts.format(
        "dl_err", "Erreur: {}",
        reasoned != nullptr ? reasoned->text(texts) : QString::fromUtf8(failure.what()));
    return status;
}
