#pragma once

#include <QString>

namespace qv {

namespace sqlite {
class Database;
}

// Records `mark` inside the caller's open transaction: a save that spans the storage file too
// can tell afterwards whether its rows were committed (DatabaseProvider::hasMark).
void recordSaveMark(sqlite::Database &db, const QString &mark);

} // namespace qv
