#pragma once

#include <curl/curl.h>

#include <openssl/ssl.h>

namespace qv::net {

// libcurl's functions, taken from the library when the first HTTP call is made. Linked at load
// time, libcurl and the two dozen libraries it brings (TLS, Kerberos, LDAP, SSH, IDN...) cost the
// start of the app about a tenth of its time and 4 MB, and the first screens make no call.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_setopt) multi_setopt;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_socket_action) multi_socket_action;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    // From the TLS library libcurl itself links (OpenSSL 3): the one TLS call of the transport,
    // handing curl's context the trust store built once. Taken from there rather than linked, so
    // that the app does not load libssl at start either.
    decltype(&::SSL_CTX_set1_cert_store) ssl_ctx_set1_cert_store;
};

// Loads the library on the first call (it stays loaded) and returns its functions. Throws
// LoadFailure naming the library when it or one of the functions is missing; the next call tries
// again.
const CurlLibrary &curlLibrary();

// Whether curlLibrary() has loaded it.
bool curlLibraryLoaded();

} // namespace qv::net
