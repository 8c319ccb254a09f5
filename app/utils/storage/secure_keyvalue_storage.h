#pragma once

#include "platform/support/errors.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <utility>

namespace qv {

class SecureStoragePlugin;

// The secret the storage key is derived from: MD5 hex of the build's storage passphrase.
QString storageSecret();

// A store or database written by a newer build in a layout this one does not know. It is refused
// whole, before anything in it is used, and left as it is.
class NewerLayoutException : public StorageException {
public:
    using StorageException::StorageException;
};

// The process-wide encrypted key-value store of settings and secrets.
//
// A store of a higher layout (storage_key::storeLayout) is refused: reads give nothing, checked
// reads and writes throw NewerLayoutException. While the data is held by another process
// (DataLock::keptOff) every use is refused the same way with a StorageException.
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
    // Throws unless the store may be used; the layout is read once, on first use.
    QCoro::Task<void> requireUsable();

    SecureStoragePlugin *m_plugin;
    bool m_layoutKnown = false;
    std::optional<std::string> m_newerLayout;
};

} // namespace qv
