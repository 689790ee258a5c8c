#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "core/environment.h"
#include "update/https_client.h"
#include "update/manifest.h"

// The server has no manifest (404): an older or a bare server, where the heal has nothing to go by.
class ManifestAbsent : public HttpsError {
public:
    using HttpsError::HttpsError;
};

// The digest manifest's members (read_manifest), fetched past any cache. An answer of 400 or
// more is a failure whatever its body (ManifestAbsent for a 404): a CDN's "{}" on a 404 must not
// read as a manifest listing nothing. When the version record gave `hash_manifest` (the SHA-256
// of the manifest's exact bytes), a manifest with another digest is refused
// ("err_manifest_version"): it belongs to another release than the one announced. A document
// that cannot be read is "err_manifest_unreadable", its reason logged. `member_read` is given
// each member as it is read, before the answer and its digest are known good; what it throws
// goes through as it is.
Manifest fetch_manifest(const LauncherEnvironment& env, const std::optional<QString>& hash_manifest,
                        MemberRead member_read = {});
