#include "update/manifest_download.h"

#include <QCryptographicHash>

#include "core/logging.h"
#include "texts/failure_reason.h"

namespace {

constexpr int kManifestTimeoutSeconds = 5;

}  // namespace

Manifest fetch_manifest(const LauncherEnvironment& env, const std::optional<QString>& hash_manifest,
                        MemberRead member_read) {
    const HttpsRequest request =
        fresh_document_request(env.url_manifest, kManifestTimeoutSeconds, env.ca_bundle);
    // Read as it comes, never held whole; what it gives is taken once the answer and its
    // digest are known good.
    ManifestStream stream(std::move(member_read));
    QCryptographicHash digest(QCryptographicHash::Sha256);
    qsizetype received = 0;
    const HttpsResponseHead head = https_get(
        request, [](const HttpsResponseHead& answer) { return answer.status < 400; },
        [&](QByteArrayView chunk) {
            if (received + chunk.size() > kMaxManifestBytes) {
                throw HttpsError("err_too_large", "Document trop volumineux", QString(),
                                 request.url);
            }
            received += chunk.size();
            digest.addData(chunk);
            stream.add(chunk);
            return true;
        });
    if (head.status == 404) {
        throw ManifestAbsent("err_http", "Réponse HTTP {}", QString::number(head.status),
                             request.url);
    }
    if (head.status >= 400) {
        throw HttpsError("err_http", "Réponse HTTP {}", QString::number(head.status), request.url);
    }
    if (hash_manifest) {
        const QString text = QString::fromLatin1(digest.result().toHex());
        if (text != *hash_manifest) {
            vlog::warning(QStringLiteral("Manifeste refusé : empreinte %1, le serveur annonce %2")
                              .arg(text, *hash_manifest));
            throw ReasonedFailure("err_manifest_version",
                                  "Manifeste d'une autre version que celle annoncée");
        }
    }
    try {
        return stream.finish();
    } catch (const ManifestRefusal& unreadable) {
        vlog::warning(QStringLiteral("Manifeste du serveur illisible : ") +
                      QString::fromUtf8(unreadable.what()));
        throw ReasonedFailure("err_manifest_unreadable", "Manifeste du serveur illisible");
    }
}
