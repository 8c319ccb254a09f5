#include "platform/plugins/secure_storage/secure_storage_plugin.h"

#include "platform/support/errors.h"

#include <string>
#include <unordered_map>
#include <utility>

namespace qv {

namespace {

// Reads the stored map, an object of texts, as the parser goes. A name is found in the map
// through a hash: the ordered map's own lookup is a linear search, so reading a file of n names
// that way costs n² (40,000 names took 6 s, a 1 MB file of short names far longer). A name given
// twice keeps its first place and its last value, as the ordered map's parse did. Anything but
// one flat object of texts stops the parse: such a file is unreadable either way.
class FlatMapReader {
public:
    using Map = nlohmann::ordered_json;
    Map map = Map::object();

    bool null() { return false; }
    bool boolean(bool) { return false; }
    bool number_integer(Map::number_integer_t) { return false; }
    bool number_unsigned(Map::number_unsigned_t) { return false; }
    bool number_float(Map::number_float_t, const std::string &) { return false; }
    bool binary(Map::binary_t &) { return false; }
    bool start_array(std::size_t) { return false; }
    bool end_array() { return false; }
    bool start_object(std::size_t) { return !std::exchange(m_inObject, true); }
    bool end_object() { return true; }
    bool key(std::string &k) {
        m_key = std::move(k);
        return true;
    }
    bool string(std::string &value) {
        if (!m_inObject)
            return false;
        // The map's vector itself: its own operator[] takes a name and searches.
        Map::object_t::Container &entries = map.get_ref<Map::object_t &>();
        const auto [at, fresh] = m_index.try_emplace(m_key, entries.size());
        if (fresh)
            entries.emplace_back(std::move(m_key), Map(std::move(value)));
        else
            entries[at->second].second = std::move(value);
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    bool m_inObject = false;
    std::string m_key;
    std::unordered_map<std::string, std::size_t> m_index;
};

} // namespace

SecureStoragePlugin::SecureStoragePlugin(QString filePath)
    : m_filePath(std::move(filePath)) {}

void SecureStoragePlugin::setSecret(const QString &secret) {
    m_cipher = storage_file::deriveCipher(secret);
}

// Runs without suspending, so concurrent first callers cannot start a second load. An I/O failure
// leaves the map unloaded to be tried again; undecodable content marks the file unreadable for
// good, since writing over it would destroy data we cannot read.
void SecureStoragePlugin::ensureLoaded() {
    if (m_state == State::Loaded)
        return;
    if (m_state == State::Unreadable)
        throw StorageException("storage file cannot be decrypted: " + m_filePath.toStdString());
    if (!m_cipher)
        throw StorageException("storage secret not set");

    const QByteArray content = storage_file::readOrCreate(m_filePath);
    const std::optional<QByteArray> plaintext = storage_file::open(*m_cipher, content);
    Map map = Map::object();
    bool readable = plaintext.has_value();
    if (readable && !plaintext->isEmpty()) {
        // Invalid UTF-8 reads as U+FFFD rather than failing the whole file.
        const QByteArray utf8 = QString::fromUtf8(*plaintext).toUtf8();
        FlatMapReader reader;
        try {
            readable = Map::sax_parse(utf8.constBegin(), utf8.constEnd(), &reader);
        } catch (const Map::exception &) {
            readable = false;
        }
        map = std::move(reader.map);
    }
    if (!readable) {
        m_state = State::Unreadable;
        throw StorageException("storage file cannot be decrypted: " + m_filePath.toStdString());
    }
    m_values.clear();
    m_values.reserve(int(map.size()));
    for (auto it = map.begin(); it != map.end(); ++it)
        m_values.insert(QString::fromStdString(it.key()),
                        QString::fromStdString(it.value().get_ref<const std::string &>()));
    m_map = std::move(map);
    m_state = State::Loaded;
}

void SecureStoragePlugin::save(const Map &map) const {
    const std::string text = map.dump(-1, ' ', false, Map::error_handler_t::replace);
    storage_file::replaceAtomically(
        m_filePath, storage_file::seal(*m_cipher, QByteArray::fromRawData(text.data(), int(text.size()))));
}

QCoro::Task<std::optional<QString>> SecureStoragePlugin::read(QString key) {
    ensureLoaded();
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> SecureStoragePlugin::write(QString key, QString value) {
    // Built before the co_await: g++ 12 miscompiles temporaries made inside it.
    Changes changes{{std::move(key), std::move(value)}};
    co_await writeAll(std::move(changes));
}

QCoro::Task<bool> SecureStoragePlugin::remove(QString key) {
    ensureLoaded();
    if (!m_values.contains(key))
        co_return false;
    Changes changes{{std::move(key), std::nullopt}};
    co_await writeAll(std::move(changes));
    co_return true;
}

QCoro::Task<void> SecureStoragePlugin::writeAll(Changes changes) {
    ensureLoaded();
    // Kept until the file holds the change: a failed save must not leave values in memory that
    // read back as stored and are gone after a restart.
    Map map = m_map;
    QHash<QString, QString> values = m_values;
    bool changed = false;
    for (auto &[key, value] : changes) {
        if (value) {
            const auto it = values.constFind(key);
            // Unchanged values cost no save: every save waits for the disk and may fail on a
            // full one.
            if (it != values.constEnd() && *it == *value)
                continue;
            map[key.toStdString()] = value->toStdString();
            values.insert(key, *value);
            changed = true;
        } else if (values.remove(key)) {
            map.erase(key.toStdString());
            changed = true;
        }
    }
    if (!changed)
        co_return;
    save(map);
    m_map = std::move(map);
    m_values = std::move(values);
}

} // namespace qv
