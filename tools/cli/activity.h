#pragma once

#include <QTextStream>

#include <qcoro/qcorotask.h>

namespace qv::cli {

// `quorvant-cli activity`: the sign-in requests the app recorded, newest first, one a line.
QCoro::Task<int> printActivity(QTextStream &out);

} // namespace qv::cli
