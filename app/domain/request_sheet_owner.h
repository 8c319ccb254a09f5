#pragma once

#include "data/models/account_request.h"

namespace qv {

class AccountListScreen;

// What the list screen's request cycle and its pending-request card need of the approval sheet.
// The push service owns the sheet and provides this; the list works without one (then nothing is
// shown or closed).
class RequestSheetOwner {
public:
    virtual ~RequestSheetOwner() = default;
    // Opens the sheet for a request; callers do not wait for it.
    virtual void settingModalBottomSheet(AccountListScreen *screen, AccountRequest request) = 0;
    // A sheet is open.
    virtual bool isRequestShown() const = 0;
    // The open sheet's request was decided beforehand by a scanned link.
    virtual bool isPreDecided() const = 0;
    // Closes the open sheet, whatever layer lies above it.
    virtual void closeSheet() {}
};

} // namespace qv
