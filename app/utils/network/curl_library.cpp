#include "utils/network/curl_library.h"

#include "platform/support/late_load.h"
#include "utils/support/errors.h"

#include <atomic>
#include <mutex>
#include <string>

namespace qv::net {

namespace {

// The name the build linked against before: the system's own libcurl, found as the dynamic
// loader finds any library the app links.
constexpr const char *kLibraryName = "libcurl.so.4";
// The TLS library of that libcurl; loading libcurl has loaded it already.
constexpr const char *kTlsLibraryName = "libssl.so.3";

std::mutex loadLock;
CurlLibrary functions;
std::atomic<bool> loaded{false};

constexpr const char *kContext = "HTTP client unavailable: ";

template <typename T>
void resolve(void *handle, T &slot, const char *name, const char *library = kLibraryName) {
    slot = reinterpret_cast<T>(libraryEntry(handle, name, library, kContext));
}

} // namespace

const CurlLibrary &curlLibrary() {
    if (loaded.load(std::memory_order_acquire))
        return functions;
    std::lock_guard lock(loadLock);
    if (loaded.load(std::memory_order_relaxed))
        return functions;
    // The system's own libcurl, by its name, as a linked library would be found.
    void *handle = openLibraryForGood(kLibraryName, kContext);
    CurlLibrary f{};
    resolve(handle, f.global_init, "curl_global_init");
    resolve(handle, f.easy_init, "curl_easy_init");
    resolve(handle, f.easy_setopt, "curl_easy_setopt");
    resolve(handle, f.easy_getinfo, "curl_easy_getinfo");
    resolve(handle, f.easy_cleanup, "curl_easy_cleanup");
    resolve(handle, f.easy_strerror, "curl_easy_strerror");
    resolve(handle, f.multi_init, "curl_multi_init");
    resolve(handle, f.multi_setopt, "curl_multi_setopt");
    resolve(handle, f.multi_add_handle, "curl_multi_add_handle");
    resolve(handle, f.multi_remove_handle, "curl_multi_remove_handle");
    resolve(handle, f.multi_socket_action, "curl_multi_socket_action");
    resolve(handle, f.multi_info_read, "curl_multi_info_read");
    resolve(handle, f.multi_cleanup, "curl_multi_cleanup");
    resolve(handle, f.slist_append, "curl_slist_append");
    resolve(handle, f.slist_free_all, "curl_slist_free_all");
    void *tls = openLibraryForGood(kTlsLibraryName, kContext);
    resolve(tls, f.ssl_ctx_set1_cert_store, "SSL_CTX_set1_cert_store", kTlsLibraryName);
    functions = f;
    loaded.store(true, std::memory_order_release);
    return functions;
}

bool curlLibraryLoaded() {
    return loaded.load(std::memory_order_acquire);
}

} // namespace qv::net
