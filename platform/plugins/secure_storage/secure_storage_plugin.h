#pragma once

#include "platform/plugins/secure_storage/storage_file.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace qv {

// Keeps the whole key-value map as one encrypted file and, after the first load, in memory.
// Every change is applied to the map and then the whole map is saved. A file that cannot be
// decrypted or parsed is never overwritten: reads throw and writes fail for the rest of the
// process. All calls come from one thread.
class SecureStoragePlugin {
public:
    static constexpr const char *fileName = ".quorvant_storage.json";

    explicit SecureStoragePlugin(QString filePath);

    QString filePath() const { return m_filePath; }

    // Must come before any other call; until then every operation fails.
    void setSecret(const QString &secret);

    // nullopt when absent. Throws StorageException when the map cannot be loaded.
    QCoro::Task<std::optional<QString>> read(QString key);
    // Sets the value and saves; a value equal to the stored one saves nothing. When the save
    // fails nothing changes and the error is thrown.
    QCoro::Task<void> write(QString key, QString value);
    // Whether the key was present; a present key is removed and the map saved.
    QCoro::Task<bool> remove(QString key);

    // Key with its new value, nullopt to remove it.
    using Changes = QList<std::pair<QString, std::optional<QString>>>;
    // Applies every change in order and saves once, when anything changed. All or nothing: when
    // the save fails, the values stay as they were and the error is thrown.
    QCoro::Task<void> writeAll(Changes changes);

private:
    enum class State { NotLoaded, Loaded, Unreadable };
    // Keys in the order first added, in memory and in the file.
    using Map = nlohmann::ordered_json;

    void ensureLoaded();
    void save(const Map &map) const;

    QString m_filePath;
    std::optional<storage_file::Cipher> m_cipher;
    State m_state = State::NotLoaded;
    Map m_map = Map::object();
    QHash<QString, QString> m_values; // the same entries, for reads
};

} // namespace qv
