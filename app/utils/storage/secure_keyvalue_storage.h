#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace qv {

class SecureStoragePlugin;

// The secret the storage key is derived from: MD5 hex of the build's storage passphrase.
QString storageSecret();

// The process-wide encrypted key-value store of settings and secrets.
class SecureKeyValueStorage {
public:
    // The single instance; the first call hands the storage secret to the plugin.
    static SecureKeyValueStorage &instance();

    // Never fails: any failure underneath gives nullopt.
    QCoro::Task<std::optional<QString>> read(QString key);
    // As read, but a store that cannot be read throws StorageException saying why and where.
    QCoro::Task<std::optional<QString>> readChecked(QString key);
    // nullopt deletes the key. Completes when the file is saved; failures throw.
    QCoro::Task<void> write(QString key, std::optional<QString> value);

    // Key with its new value; nullopt deletes.
    using Changes = QList<std::pair<QString, std::optional<QString>>>;
    // Every change with one save of the file: all or nothing. When the save fails, the stored
    // values stay as they were and the error is thrown. Gives the values the keys had before, which
    // writeAll takes back to undo the change.
    QCoro::Task<Changes> writeAll(Changes changes);

    // The folder of the storage file (the application's temporary directory); the logo file
    // lives there too.
    QString directory() const;

    // For tests: an instance over its own plugin (own file), not the process-wide one.
    explicit SecureKeyValueStorage(SecureStoragePlugin *plugin);

private:
    SecureStoragePlugin *m_plugin;
};

} // namespace qv
