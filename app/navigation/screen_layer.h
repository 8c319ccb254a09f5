#pragma once

#include <QObject>
#include <QVariant>

namespace qv {

// Closes the layer of the screen stack (page, dialog, sheet) that shows `screen`, wherever it
// is in the stack, with `result` for whoever waits for it. False when the screen is not shown.
bool closeScreenLayer(QObject *screen, const QVariant &result = {});

// Whether `screen` is still on the screen stack. A removed page's screen may outlive its layer
// for a moment (its view animates out), so being alive is not enough to open things above it.
bool isScreenShown(const QObject *screen);

} // namespace qv
