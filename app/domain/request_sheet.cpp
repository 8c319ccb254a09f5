#include "domain/request_sheet.h"

#include "domain/push_service.h"
#include "navigation/navigator.h"
#include "navigation/screen_layer.h"
#include "ui/bloc/account_bloc.h"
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
    if (isAnswered)
        return;
    isAnswered = true;
    answer(RequestAnswer::Approve);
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
    , m_request(state->request) {}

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
    return qv::tr("main.access_requests.dialog.allow");
}
QString RequestSheet::denyText() const {
    return qv::tr("main.access_requests.dialog.deny");
}

void RequestSheet::approve() {
    if (m_state && !m_decidedAnswer)
        m_state->approveTapped();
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
