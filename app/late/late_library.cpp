#include "late/late_library.h"

#include "platform/embedder/application.h"
#include "platform/support/late_load.h"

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
        throw LateLibraryFailure(std::string(fileName) + ": the folder of the app's libraries is unknown");
    return dir;
}

} // namespace

void *lateLibraryEntry(const char *fileName, const char *symbol) {
    std::lock_guard lock(loadLock);
    const std::string path = privateLibraryDir(fileName) + '/' + fileName;
    void *handle = openLibraryForGood<LateLibraryFailure>(path);
    return libraryEntry<LateLibraryFailure>(handle, symbol, path);
}

} // namespace qv
