#include "platform/plugins/secure_storage/secure_storage_plugin.h"

#include "platform/support/errors.h"

namespace qv {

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
        map = Map::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
        readable = map.is_object();
        for (auto it = map.begin(); readable && it != map.end(); ++it)
            readable = it.value().is_string();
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
