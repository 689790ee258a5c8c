#pragma once

#include <curl/curl.h>

// The libcurl calls of the HTTPS client. On Linux libcurl is opened at the first request instead
// of being linked: the libraries it brings (Kerberos, LDAP, SSH, RTMP...) then stay out of the
// launcher's start, which needs none of them. The Windows build links its own small libcurl.
struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_reset) easy_reset;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

// Loaded and initialised (curl_global_init) once, at the first call. Throws HttpsError when
// libcurl cannot be opened; the next call tries again.
const CurlLibrary& curl_library();
