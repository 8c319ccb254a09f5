#pragma once

#include <QString>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include <functional>

namespace qv {
class DataLock;
}

namespace qv::cli {

// How the rename command takes the app's data lock (and finishes a save a crash cut short):
// returns 0 when it holds it, else the exit status to end with (its message already written).
using TakeLock = std::function<QCoro::Task<int>(DataLock &)>;

// `quorvant-cli rename ID ISSUER NAME`: gives the external account ID a new issuer and name.
// Exit status 0 done, 1 when there is no such external account, both are empty or another
// account already has that label.
QCoro::Task<int> renameCommand(QString id, QString issuer, QString name, TakeLock takeLock, QTextStream &out,
                               QTextStream &err);

} // namespace qv::cli
