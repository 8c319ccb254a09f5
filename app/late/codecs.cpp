#include "late/codecs.h"

#include "late/late_library.h"

#include <atomic>

namespace qv {

namespace {

std::atomic<const CodecTable *> current{nullptr};

} // namespace

const CodecTable &codecs() {
    if (const CodecTable *table = current.load(std::memory_order_acquire))
        return *table;
    using Entry = const CodecTable *(*)();
    const auto entry = reinterpret_cast<Entry>(lateLibraryEntry(kCodecsLibrary, kCodecsEntry));
    const CodecTable *table = entry();
    if (!table || !table->encodeMigration || !table->decodeMigration || !table->encodeQr)
        throw LateLibraryFailure(std::string(kCodecsLibrary) + " gave no codecs");
    // Two threads may both load; they find the same library and the same table.
    current.store(table, std::memory_order_release);
    return *table;
}

void useCodecs(const CodecTable &table) {
    current.store(&table, std::memory_order_release);
}

} // namespace qv
