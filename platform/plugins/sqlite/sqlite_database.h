#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace qv::sqlite {

// The platform's default folder for the application's databases.
QString databasesPath();

// One SQLite connection. Values travel as QVariant: an invalid QVariant is SQL NULL, texts are
// QString, integers qlonglong, reals double, blobs QByteArray. SQL text is always fixed by the
// caller; every value goes in as a bound parameter.
class Database {
public:
    using OnCreate = std::function<void(Database &, int version)>;

    // Opens `path` read-write, creating the file and its folder when absent. A file whose
    // user_version is 0 is new: `onCreate` runs inside a transaction and the version is set to
    // `version`. Any other version is left as it is. One connection per file: opening a path
    // that is already open gives the same connection. Throws StorageException.
    static std::shared_ptr<Database> open(const QString &path, int version, const OnCreate &onCreate);

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QString path() const { return m_path; }

    void execute(const QString &sql, const QVariantList &args = {});
    QList<QVariantMap> query(const QString &sql, const QVariantList &args = {});
    // Runs an INSERT and gives the row id it produced.
    qint64 insert(const QString &sql, const QVariantList &args = {});
    // Rows changed by the last statement.
    int changes() const;
    int userVersion();

private:
    class Statement;
    Database(QString path, sqlite3 *handle);
    [[noreturn]] void fail(const char *what) const;
    Statement prepare(const QString &sql, const QVariantList &args);

    QString m_path;
    sqlite3 *m_handle;
};

} // namespace qv::sqlite
