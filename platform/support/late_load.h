#pragma once

#include "platform/support/errors.h"

#include <dlfcn.h>

#include <string>

// Loading a library at its first use, the one way the app and the platform do it: the library is
// opened by a path the caller chose (never a bare name the loader's search path would resolve,
// unless the caller means the system's own library), is never closed, because its code and
// objects are used for the rest of the process, and a failure names the library and the reason.
// A failed load throws; the caller's next call simply tries again.
namespace qv {

// `context` starts every failure's text ("camera: ", "HTTP client unavailable: ", or nothing).
template <typename Failure = LoadFailure>
void *openLibraryForGood(const std::string &path, const std::string &context = {}) {
    // A library already loaded is found again, not loaded twice.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        throw Failure(context + "cannot load " + path + ": " + (why ? why : "unknown error"));
    }
    return handle;
}

template <typename Failure = LoadFailure>
void *libraryEntry(void *handle, const char *symbol, const std::string &path,
                   const std::string &context = {}) {
    void *entry = dlsym(handle, symbol);
    if (!entry)
        throw Failure(context + path + " has no entry " + symbol);
    return entry;
}

} // namespace qv
