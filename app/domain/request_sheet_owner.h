#pragma once

#include "data/models/account_request.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace qv {

// The user's answer to a sign-in request.
enum class RequestAnswer { Approve, Reject };

// What approving a request takes: a tap; the PIN (a PIN is set, and every approval asks for it
// or the request is in a burst); a press and hold (in a burst without a PIN).
enum class ApprovalStep { Tap, Pin, Hold };

// What the list screen's request cycle and its pending-request card need of the approval sheet.
// The push service owns the sheet and provides this; the list works without one (then nothing is
// shown or closed).
class RequestSheetOwner {
public:
    virtual ~RequestSheetOwner() = default;
    // Opens the sheet for a request over `screen`; completes when the sheet is open or the request
    // was set aside. Callers do not wait for it.
    virtual QCoro::Task<void> settingModalBottomSheet(QObject *screen, AccountRequest request) = 0;
    // A sheet is open.
    virtual bool isRequestShown() const = 0;
    // The open sheet's request was decided beforehand by a scanned link.
    virtual bool isPreDecided() const = 0;
    // Closes the open sheet, whatever layer lies above it.
    virtual void closeSheet() {}
};

} // namespace qv
