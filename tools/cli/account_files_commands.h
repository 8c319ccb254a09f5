#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv::cli {

// A path rather than a link: `import` reads a file when its argument is one.
bool isFileArgument(const QString &argument);

// backup FILE: every external account into an encrypted backup file. restore FILE: the accounts
// of a backup file. import FILE: the accounts of a backup or of another authenticator's file.
// The caller holds the data lock (and for backup has checked the PIN). The password comes from
// the terminal without echo, or from the first line of the standard input.
QCoro::Task<int> backupToFile(QString path, bool passwordFromStdin);
QCoro::Task<int> restoreFromFile(QString path, bool passwordFromStdin, bool backupOnly);

} // namespace qv::cli
