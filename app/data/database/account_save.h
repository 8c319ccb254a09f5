#pragma once

#include "data/models/account.h"
#include "utils/storage/secure_keyvalue_storage.h"

#include <QList>

#include <qcoro/qcorotask.h>

namespace qv {

class DatabaseProvider;

// Saves of accounts whose secrets live in the storage file and whose rows live in the database:
// two files that cannot change in one step. The new secrets are saved together with a note of
// the values they replace, the rows in one transaction with a mark of that note; whichever way a
// save ends (done, failed, or cut short by a crash), the next save, the failure path or the next
// start finishes it or puts the secrets back, so each account ends whole, as it was or as saved.
namespace account_save {

// Saves `rows` and `secrets` all or nothing. Throws StorageException when either file cannot be
// written; then both are as they were (or the next start puts them back).
QCoro::Task<void> save(SecureKeyValueStorage &store, DatabaseProvider &db, QList<Account> rows,
                       SecureKeyValueStorage::Changes secrets);

// Moves the secret of account `oldId` to the id `renamed` carries and changes its row to
// `renamed` (database.renameAccount), as safely as save(): a crash leaves the account under its
// old id or its new one, whole. False when the row could not be renamed (gone, or the new id
// taken meanwhile); nothing changed then. Throws StorageException as save() does.
QCoro::Task<bool> rename(SecureKeyValueStorage &store, DatabaseProvider &db, QString oldId, Account renamed,
                         QString secret);

// Finishes a save that a crash or a failure cut short. Throws StorageException when the storage
// file or the database cannot be read or written; then nothing is changed.
QCoro::Task<void> finishInterrupted(SecureKeyValueStorage &store, DatabaseProvider &db);

} // namespace account_save

} // namespace qv
