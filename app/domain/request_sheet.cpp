#include "domain/request_sheet.h"

#include "domain/push_service.h"
#include "navigation/navigator.h"
#include "navigation/screen_layer.h"
#include "ui/utils/customer_params.h"
#include "utils/org_freedesktop_notifications.h"
#include "utils/support/tr.h"

#include <QDebug>

namespace qv {

SheetState::SheetState(PushService *service, AccountRequest request, QObject *screen)
    : QObject(service)
    , request(std::move(request))
    , screen(screen)
    , m_service(service) {
    expiryTimer.setSingleShot(true);
    QObject::connect(&expiryTimer, &QTimer::timeout, this, &SheetState::onExpiry);
}

// Closes the sheet of this request only: the user may have anything else open on top of the
// list, and a newer request's sheet is not this timer's business.
void SheetState::onExpiry() {
    m_expired = true;
    if (m_service)
        m_service->expireRequest(request);
    finishIfDone();
}

void SheetState::closeSheet() {
    expiryTimer.stop();
    if (route) {
        if (Navigator *nav = Navigator::instance())
            nav->remove(route);
    }
    finishIfDone();
}

// Nothing refers to a state whose timer is done and whose sheet is gone.
void SheetState::finishIfDone() {
    if (!expiryTimer.isActive() && (!route || route->isFinished()))
        deleteLater();
}

void SheetState::approveTapped() {
    // In a burst without a PIN a tap is not enough: only a press held down approves.
    if (approvalStep != ApprovalStep::Hold)
        approveHeld();
}

void SheetState::approveHeld() {
    if (isAnswered)
        return;
    if (approvalStep == ApprovalStep::Pin) {
        approveAfterPin();
        return;
    }
    isAnswered = true;
    answer(RequestAnswer::Approve);
}

// The PIN screen is a page, and a page does not cover a sheet: the sheet goes (the request stays
// pending, its card and expiry in place) and the approval follows the correct PIN.
void SheetState::approveAfterPin() {
    QPointer<PushService> service = m_service;
    if (!service)
        return;
    if (route) {
        if (Navigator *nav = Navigator::instance())
            nav->remove(route);
    }
    service->approveAfterPinCheck(request);
}

void SheetState::denyTapped() {
    if (isAnswered)
        return;
    isAnswered = true;
    answer(RequestAnswer::Reject);
}

// The two answers differ in when the pending request goes. A denial has nothing left to offer, so
// the card goes at once, before the notification closes, and the sheet's own closing resets the
// shown request. An approval lets go of the request only once its notification is closed: should
// the closing fail, the tiles stay dead and the card keeps pointing at the sheet until its expiry.
QCoro::Task<void> SheetState::answer(RequestAnswer answer) {
    QPointer<SheetState> self(this);
    QPointer<PushService> service = m_service;
    if (!service)
        co_return;
    // In a burst one Deny is for all of it.
    if (answer == RequestAnswer::Reject && verdict.inBurst)
        service->denyAllOpen(request);
    else
        service->answerRequest(request, answer);
    if (answer == RequestAnswer::Reject)
        service->clearPendingRequest();
    const bool closed = co_await service->closeNotification();
    // A failed closing ends the tap here: the answer is out and the expiry timer closes the sheet.
    if (!closed || !self || !service)
        co_return;
    if (answer == RequestAnswer::Approve)
        service->releaseRequest(request, route);
    closeSheet();
}

RequestSheet::RequestSheet(SheetState *state)
    : m_state(state)
    , m_decidedAnswer(state->decidedAnswer)
    , m_background(QColor::fromRgba(CustomerParams::cardColor.value_or(0xFFFFFFFF)))
    , m_request(state->request)
    , m_verdict(state->verdict)
    , m_step(state->approvalStep) {}

QString burstWarning(int recentCount) {
    return qv::tr("main.access_requests.burst.many").arg(recentCount);
}

QString RequestSheet::warningText() const {
    return m_verdict.inBurst ? burstWarning(m_verdict.recentCount) : QString();
}

QString RequestSheet::message() const {
    // The service's text, as long as the notification shows it; a megabyte would stall the view.
    return boundedText(m_request.message.value_or(QString()), maxNotificationBody, true);
}
QString RequestSheet::outcomeIcon() const {
    if (!m_decidedAnswer)
        return QString();
    return m_decidedAnswer == RequestAnswer::Approve ? QStringLiteral("check") : QStringLiteral("cross");
}
QString RequestSheet::outcomeText() const {
    if (!m_decidedAnswer)
        return QString();
    return qv::tr(m_decidedAnswer == RequestAnswer::Approve ? "main.access_requests.approved"
                                                            : "main.access_requests.declined");
}
QString RequestSheet::allowText() const {
    switch (m_step) {
    case ApprovalStep::Hold:
        return qv::tr("main.access_requests.dialog.hold_to_allow");
    case ApprovalStep::Pin:
        return qv::tr("main.access_requests.dialog.allow_with_pin");
    case ApprovalStep::Tap:
        break;
    }
    return qv::tr("main.access_requests.dialog.allow");
}
QString RequestSheet::denyText() const {
    return qv::tr(m_verdict.inBurst ? "main.access_requests.dialog.deny_all"
                                    : "main.access_requests.dialog.deny");
}

void RequestSheet::approve() {
    if (m_state && !m_decidedAnswer)
        m_state->approveTapped();
}

void RequestSheet::approveHeld() {
    if (m_state && !m_decidedAnswer)
        m_state->approveHeld();
}

void RequestSheet::deny() {
    if (m_state && !m_decidedAnswer)
        m_state->denyTapped();
}

void RequestSheet::dismiss() {
    closeScreenLayer(this);
}

bool RequestSheet::dragDismisses(qreal offset, qreal height, qreal velocity) const {
    if (offset <= 0)
        return false;
    // A flick counts only when it goes down and has moved a little: a tap that trembles does not
    // close the sheet.
    if (velocity >= flickVelocity && offset >= 16)
        return true;
    return height > 0 && offset >= height * dismissFraction;
}

} // namespace qv
