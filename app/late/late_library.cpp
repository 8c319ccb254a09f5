#include "late/late_library.h"

#include "platform/embedder/application.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace qv {

namespace {

std::mutex loadLock;

std::string privateLibraryDir(const char *fileName) {
    // Looked up rather than linked: the command-line tool builds from the same code without the
    // embedder, and uses the codecs linked into it instead.
    using DirEntry = const char *(*)();
    auto entry = reinterpret_cast<DirEntry>(dlsym(RTLD_DEFAULT, qvPrivateLibraryDirSymbol));
    const char *dir = entry ? entry() : nullptr;
    if (!dir || !*dir)
        throw LateLibraryError(std::string(fileName) + ": the folder of the app's libraries is unknown");
    return dir;
}

} // namespace

void *lateLibraryEntry(const char *fileName, const char *symbol) {
    std::lock_guard lock(loadLock);
    const std::string path = privateLibraryDir(fileName) + '/' + fileName;
    // A library already loaded is found again, not loaded twice.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        throw LateLibraryError("cannot load " + path + ": " + (why ? why : "unknown error"));
    }
    // Never closed: objects and functions of the library are used for the rest of the process.
    void *entry = dlsym(handle, symbol);
    if (!entry)
        throw LateLibraryError(path + " has no entry " + symbol);
    return entry;
}

} // namespace qv
