#include "update/curl_library.h"

#include "update/https_client.h"

#ifndef _WIN32
#include <dlfcn.h>

#include <QString>

#include "core/logging.h"
#endif

namespace {

#ifdef _WIN32

CurlLibrary bound() {
    return {&curl_global_init,  &curl_easy_init,     &curl_easy_cleanup, &curl_easy_reset,
            &curl_easy_setopt,  &curl_easy_getinfo,  &curl_easy_perform, &curl_easy_strerror,
            &curl_slist_append, &curl_slist_free_all};
}

#else

// The name of libcurl's ABI since 7.16, the same on every Linux distribution.
constexpr const char* kCurlLibraryName = "libcurl.so.4";

[[noreturn]] void unavailable() {
    vlog::warning(QStringLiteral("libcurl indisponible : ") + QString::fromLocal8Bit(dlerror()));
    throw HttpsError("err_network", "Erreur réseau");
}

template <typename Call>
void bind(void* library, const char* name, Call& call) {
    void* const address = dlsym(library, name);
    if (address == nullptr) {
        unavailable();
    }
    call = reinterpret_cast<Call>(address);
}

CurlLibrary bound() {
    // Never closed: the handles and libcurl's global state live as long as the process.
    void* const library = dlopen(kCurlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        unavailable();
    }
    CurlLibrary calls{};
    bind(library, "curl_global_init", calls.global_init);
    bind(library, "curl_easy_init", calls.easy_init);
    bind(library, "curl_easy_cleanup", calls.easy_cleanup);
    bind(library, "curl_easy_reset", calls.easy_reset);
    bind(library, "curl_easy_setopt", calls.easy_setopt);
    bind(library, "curl_easy_getinfo", calls.easy_getinfo);
    bind(library, "curl_easy_perform", calls.easy_perform);
    bind(library, "curl_easy_strerror", calls.easy_strerror);
    bind(library, "curl_slist_append", calls.slist_append);
    bind(library, "curl_slist_free_all", calls.slist_free_all);
    return calls;
}

#endif

}  // namespace

const CurlLibrary& curl_library() {
    static const CurlLibrary library = [] {
        const CurlLibrary calls = bound();
        calls.global_init(CURL_GLOBAL_DEFAULT);
        return calls;
    }();
    return library;
}
