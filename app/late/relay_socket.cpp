#include "late/relay_socket.h"

#include "late/late_library.h"

#include <string>

namespace qv {

RelaySocket *newRelaySocket(QObject *parent) {
    using Entry = RelaySocket *(*)(QObject *);
    const auto entry = reinterpret_cast<Entry>(lateLibraryEntry(kRelayLibrary, kRelayEntry));
    RelaySocket *socket = entry(parent);
    if (!socket)
        throw LateLibraryError(std::string(kRelayLibrary) + " made no socket");
    return socket;
}

} // namespace qv
