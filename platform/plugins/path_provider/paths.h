#pragma once

#include <QString>

namespace qv::paths {

// The application's temporary directory: the user's cache location followed by the application
// identifier split at its last "." (ru.quorvant.qv gives <cache>/ru.quorvant/qv). Not created.
QString temporaryDirectory();

} // namespace qv::paths
