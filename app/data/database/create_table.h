#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace qv {

// Table name to its CREATE TABLE statement, run in this order when the file is new.
const std::vector<std::pair<QString, QString>> &createTables();

inline constexpr int databaseVersion = 1;
inline constexpr const char *databaseFileName = "QuorvantDatabase.db";

} // namespace qv
