/*
 * Opens SQLite files, sharing one live connection per path, and runs statements with bound values
 * on them. Database::open makes the folder and file private, looks for a live connection in a
 * process-wide registry, and otherwise opens the file and has a new one filled inside a
 * transaction. execute and query both go through prepare, which binds the arguments and returns a
 * Statement that frees itself; insert and userVersion build on these two. The registry holds weak
 * pointers, so the callers own a connection and it closes when the last of them lets go.
 */
#include "platform/plugins/sqlite/sqlite_database.h"

#include "build_config.h"
#include "platform/support/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <sqlite3.h>

#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::sqlite {

// Only builds the path; the folder is created when Database::open first needs it.
QString databasesPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           QString::fromUtf8(build::appId) + QStringLiteral("/databases");
}

// Owns one prepared statement and finalizes it on every way out, exceptions included. The move
// constructor rules out copies, so no statement is finalized twice.
class Database::Statement {
public:
    Statement(sqlite3_stmt *stmt)
        : m_stmt(stmt) {}
    // The source is left with null, which sqlite3_finalize accepts and ignores.
    Statement(Statement &&other) noexcept
        : m_stmt(std::exchange(other.m_stmt, nullptr)) {}
    ~Statement() { sqlite3_finalize(m_stmt); }
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt;
};

namespace {

// Open connections by canonical path: a second open of the same file shares the first one.
// Never destroyed: a connection held by a static may close after other statics are gone.
QHash<QString, std::weak_ptr<Database>> &openConnections() {
    // There is no lock around this map, so connections must be opened and released on one thread.
    static auto *connections = new QHash<QString, std::weak_ptr<Database>>;
    return *connections;
}

QVariant columnValue(sqlite3_stmt *stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
        // The length is passed along, so a text with a zero character inside is not cut there.
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    default:
        return QVariant();
    }
}

} // namespace

Database::Database(QString path, sqlite3 *handle)
    : m_path(std::move(path))
    , m_handle(handle) {}

Database::~Database() {
    // m_path is the key open built, not the path the caller gave. When creation failed, nothing
    // was registered yet and this removes nothing.
    openConnections().remove(m_path);
    sqlite3_close_v2(m_handle);
}

namespace {
// The accounts are as private as the storage file: the database folder is ours alone, and the
// file (and with it SQLite's journal, which takes the file's mode) is made owner-only before
// SQLite first writes it. Folders and files of earlier builds are narrowed at the next open; on a
// read-only folder that fails quietly and the database is read as it is.
void makePrivate(const QFileInfo &info) {
    // The folder loses all access for other users even when it existed before, so a database must
    // not be placed in a folder shared with them.
    const QString folder = info.absolutePath();
    const bool existed = QFileInfo(folder).isDir();
    if (!existed && !QDir().mkpath(folder))
        throw StorageException("cannot create the database folder " + folder.toStdString());
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    // O_NOFOLLOW keeps the mode change away from the target of a symbolic link. A failure here is
    // not reported; sqlite3_open_v2 decides whether the database can be used.
    const int fd = ::open(file.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}
} // namespace

std::shared_ptr<Database> Database::open(const QString &path, int version, const OnCreate &onCreate) {
    const QFileInfo info(path);
    makePrivate(info);
    // The canonical path of a folder that does not exist is empty, so makePrivate has to run
    // first. Two paths that reach the folder by different links give the same key.
    const QString key =
        QFileInfo(info.absolutePath()).canonicalFilePath() + QLatin1Char('/') + info.fileName();
    // For a shared connection, version and onCreate are not looked at.
    if (auto existing = openConnections().value(key).lock())
        return existing;

    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(key.toUtf8().constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // The message belongs to the connection and must be copied before the close. The handle is
        // null when SQLite could not allocate one.
        const std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close_v2(handle);
        throw StorageException("cannot open database " + key.toStdString() + ": " + message);
    }
    // From here on the pointer owns the handle, so an exception below also closes the connection.
    std::shared_ptr<Database> db(new Database(key, handle));
    // Another of our processes may hold a write lock for a moment; wait instead of failing.
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_extended_result_codes(handle, 1);

    // This first check spares an existing database the write lock. The version passed in must not
    // be 0, or the file would count as new at every open.
    if (db->userVersion() == 0) {
        // IMMEDIATE takes the write lock at once. If two processes both read 0, the second waits
        // here, then reads the version the first one set and skips onCreate.
        db->execute(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            // Re-checked under the write lock: another process may have created it meanwhile.
            if (db->userVersion() == 0) {
                onCreate(*db, version);
                db->execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
            }
            db->execute(QStringLiteral("COMMIT"));
        } catch (...) {
            // Called directly because execute could throw and replace the exception being passed
            // on.
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    // Registered only now, so a connection whose creation failed is never shared.
    openConnections().insert(key, db);
    return db;
}

// Must follow the failed call directly, since SQLite keeps only the message of the latest call on
// the connection.
void Database::fail(const char *what) const {
    throw StorageException(std::string(what) + " failed on " + m_path.toStdString() + ": " +
                           sqlite3_errmsg(m_handle));
}

Database::Statement Database::prepare(const QString &sql, const QVariantList &args) {
    sqlite3_stmt *raw = nullptr;
    const QByteArray text = sql.toUtf8();
    // Only the first statement in the text is compiled, so each call takes one statement.
    if (sqlite3_prepare_v2(m_handle, text.constData(), text.size(), &raw, nullptr) != SQLITE_OK)
        fail("prepare");
    Statement stmt(raw);
    // SQLite treats a parameter without a value as NULL, so a missing argument would go unnoticed
    // without this check.
    if (sqlite3_bind_parameter_count(raw) != args.size())
        throw StorageException("statement expects " + std::to_string(sqlite3_bind_parameter_count(raw)) +
                               " values, got " + std::to_string(args.size()));
    for (int i = 0; i < args.size(); ++i) {
        const QVariant &value = args.at(i);
        // SQLite numbers parameters from 1, the list from 0.
        const int index = i + 1;
        int rc;
        // Not isNull(): a QVariant holding a null QString is the empty text, not SQL NULL.
        if (!value.isValid()) {
            rc = sqlite3_bind_null(raw, index);
        } else {
            switch (int(value.type())) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(raw, index, value.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(raw, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes; this array is gone before the
                // statement runs.
                rc = sqlite3_bind_blob(raw, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
                break;
            }
            // Other types are stored as their toString() text; one that has no text form becomes
            // an empty text.
            default: {
                const QByteArray utf8 = value.toString().toUtf8();
                rc = sqlite3_bind_text(raw, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail("bind");
    }
    return stmt;
}

void Database::execute(const QString &sql, const QVariantList &args) {
    Statement stmt = prepare(sql, args);
    int rc;
    // Rows are stepped over and dropped, so statements that return some can be run here too.
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail("statement");
}

QList<QVariantMap> Database::query(const QString &sql, const QVariantList &args) {
    Statement stmt = prepare(sql, args);
    QList<QVariantMap> rows;
    const int columns = sqlite3_column_count(stmt.get());
    QStringList names;
    for (int c = 0; c < columns; ++c)
        names.append(QString::fromUtf8(sqlite3_column_name(stmt.get(), c)));
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        // Rows are keyed by column name: of two columns with the same name only the later
        // survives, so joins need aliases.
        QVariantMap row;
        for (int c = 0; c < columns; ++c)
            row.insert(names.at(c), columnValue(stmt.get(), c));
        rows.append(row);
    }
    if (rc != SQLITE_DONE)
        fail("query");
    return rows;
}

// When the statement adds no row, as INSERT OR IGNORE may, the id is that of an earlier insert on
// this connection.
qint64 Database::insert(const QString &sql, const QVariantList &args) {
    execute(sql, args);
    return sqlite3_last_insert_rowid(m_handle);
}

// Only INSERT, UPDATE and DELETE set this number; after other statements it still tells of the
// earlier one.
int Database::changes() const {
    return sqlite3_changes(m_handle);
}

int Database::userVersion() {
    const auto rows = query(QStringLiteral("PRAGMA user_version"));
    return rows.isEmpty() ? 0 : rows.first().first().toInt();
}

} // namespace qv::sqlite
