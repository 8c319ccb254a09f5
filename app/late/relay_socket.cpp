#include "late/relay_socket.h"

#include "late/late_library.h"

#include <atomic>
#include <string>

namespace qv {

namespace {

using Entry = RelaySocket *(*)(QObject *);

// Kept after the first load: the push service makes a socket at every reconnect.
std::atomic<Entry> loadedEntry{nullptr};

} // namespace

RelaySocket *newRelaySocket(QObject *parent) {
    Entry entry = loadedEntry.load(std::memory_order_acquire);
    if (!entry) {
        entry = reinterpret_cast<Entry>(lateLibraryEntry(kRelayLibrary, kRelayEntry));
        loadedEntry.store(entry, std::memory_order_release);
    }
    RelaySocket *socket = entry(parent);
    if (!socket)
        throw LateLibraryFailure(std::string(kRelayLibrary) + " made no socket");
    return socket;
}

} // namespace qv
