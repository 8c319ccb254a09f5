#include "utils/storage/secure_keyvalue_storage.h"

#include "build_config.h"
#include "platform/plugins/path_provider/paths.h"
#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "utils/storage/data_lock.h"
#include "utils/storage/storage_keys.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSet>

namespace qv {

QString storageSecret() {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(build::storagePassphrase), QCryptographicHash::Md5).toHex());
}

SecureKeyValueStorage &SecureKeyValueStorage::instance() {
    static SecureKeyValueStorage storage([] {
        static SecureStoragePlugin plugin(paths::temporaryDirectory() + QLatin1Char('/') +
                                          QString::fromLatin1(SecureStoragePlugin::fileName));
        plugin.setSecret(storageSecret());
        return &plugin;
    }());
    return storage;
}

SecureKeyValueStorage::SecureKeyValueStorage(SecureStoragePlugin *plugin)
    : m_plugin(plugin) {}

QString SecureKeyValueStorage::directory() const {
    return QFileInfo(m_plugin->filePath()).absolutePath();
}

QCoro::Task<void> SecureKeyValueStorage::requireUsable() {
    if (const std::optional<QString> reason = DataLock::keptOff())
        throw StorageException(reason->toStdString());
    if (!m_layoutKnown) {
        const std::optional<QString> stored = co_await m_plugin->read(storage_key::storeLayout);
        bool number = true;
        const int layout = stored ? stored->toInt(&number) : 1;
        // A layout that is no number is none this build knows either.
        if (!number || layout > storage_key::storeLayoutVersion)
            m_newerLayout = "the storage file " + m_plugin->filePath().toStdString() +
                            " was written by a newer version of the app (store layout " +
                            stored->toStdString() + "; this version knows up to " +
                            std::to_string(storage_key::storeLayoutVersion) + ")";
        m_layoutKnown = true;
    }
    if (m_newerLayout)
        throw NewerLayoutException(*m_newerLayout);
}

QCoro::Task<std::optional<QString>> SecureKeyValueStorage::read(QString key) {
    try {
        co_await requireUsable();
        co_return co_await m_plugin->read(std::move(key));
    } catch (...) {
        // Callers cannot tell an absent key from an unreadable store, by design.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> SecureKeyValueStorage::readChecked(QString key) {
    co_await requireUsable();
    co_return co_await m_plugin->read(std::move(key));
}

QCoro::Task<void> SecureKeyValueStorage::write(QString key, std::optional<QString> value) {
    co_await requireUsable();
    if (value)
        co_await m_plugin->write(std::move(key), std::move(*value));
    else
        co_await m_plugin->remove(std::move(key));
}

QCoro::Task<SecureKeyValueStorage::Changes> SecureKeyValueStorage::writeAll(Changes changes) {
    co_await requireUsable();
    // Read from the plugin itself: a store that cannot be read must fail here, not pass for one
    // whose keys are all absent, or an undo would delete them.
    Changes previous;
    QSet<QString> seen;
    for (const auto &change : changes) {
        if (seen.contains(change.first))
            continue;
        seen.insert(change.first);
        previous.append({change.first, co_await m_plugin->read(change.first)});
    }
    // The plugin keeps the stored values as they were when the save fails.
    co_await m_plugin->writeAll(std::move(changes));
    co_return previous;
}

} // namespace qv
