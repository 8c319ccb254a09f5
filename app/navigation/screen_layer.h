#pragma once

#include <QObject>
#include <QVariant>

namespace qv {

// Closes the layer of the screen stack (page, dialog, sheet) that shows `screen`, wherever it
// is in the stack, with `result` for whoever waits for it. False when the screen is not shown.
bool closeScreenLayer(QObject *screen, const QVariant &result = {});

} // namespace qv
