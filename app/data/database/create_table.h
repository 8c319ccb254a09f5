#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace qv {

// Table name to its CREATE TABLE statement, run in this order when the file is new.
const std::vector<std::pair<QString, QString>> &createTables();

// The database layout this build reads and writes (SQLite's user_version). Bump it with every
// change of the layout that an older build would misread (a table or column changed, a value in
// another form) and add the step from the previous version; a table that older builds may simply
// ignore needs none. A build refuses a file of a higher version, so it is never the app's release
// number: a newer build that keeps the layout still shares the file with this one.
inline constexpr int databaseVersion = 1;
inline constexpr const char *databaseFileName = "QuorvantDatabase.db";

} // namespace qv
