#include "domain/request_sheet.h"

#include "domain/push_service.h"
#include "shell/screen_registry.h"
#include "ui/bloc/account_bloc.h"
#include "ui/utils/customer_params.h"
#include "utils/org_freedesktop_notifications.h"
#include "utils/support/navigator.h"
#include "utils/support/tr.h"

#include <QDebug>

namespace qv {

namespace {

// A sheet for the screenshot tool, with no push service behind it: its tiles do nothing.
QObject *sampleSheet(bool preDecided) {
    AccountRequest request;
    request.requestId = QStringLiteral("sample");
    request.accountId = QStringLiteral("sample");
    request.message = QStringLiteral("Вход в личный кабинет · portal.acme.example");
    request.name = QStringLiteral("Acme portal");
    auto *state = new SheetState(nullptr, request, nullptr);
    if (preDecided) {
        state->outcomeColor = QColor::fromRgba(RequestSheet::approveColor);
        state->outcomeIcon = QStringLiteral("check");
        state->outcomeText = qv::tr("main.access_requests.approved");
    }
    auto *sheet = new RequestSheet(state, preDecided);
    state->setParent(sheet);
    return sheet;
}

} // namespace

// Only the push service opens sheets; these entries give the screenshot tool its samples.
QV_REGISTER_SCREEN({.name = QStringLiteral("RequestSheet"), .kind = Route::BottomSheet, .sample = [] {
                        return sampleSheet(false);
                    }});
QV_REGISTER_SCREEN({.name = QStringLiteral("RequestSheetOutcome"),
                    .kind = Route::BottomSheet,
                    .view = QUrl(QStringLiteral("qrc:/qml/RequestSheet.qml")),
                    .sample = [] { return sampleSheet(true); }});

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
    PushService *s = m_service;
    if (s && s->isShown(request)) {
        if (s->bloc)
            s->bloc->setAuthRequest(std::nullopt);
        s->closeSheet();
    }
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
    [](QPointer<SheetState> self) -> QCoro::Task<void> {
        PushService *s = self->m_service;
        if (!s)
            co_return;
        QPointer<PushService> service(s);
        const QString accountId = self->request.accountId.value_or(QString());
        const QString requestId = self->request.requestId.value_or(QString());
        if (s->bloc)
            s->bloc->approveAuthRequest(accountId, requestId);
        const std::optional<qint64> closing = s->notificationId;
        if (closing && s->object) {
            try {
                co_await s->object->callCloseNotification(quint32(*closing));
            } catch (const std::exception &e) {
                // The answer is out; the tiles stay dead and the expiry timer closes the sheet.
                qDebug() << "Notification not closed:" << e.what();
                co_return;
            }
            if (!self || !service)
                co_return;
        }
        // While the notification was closing, another request may have opened its sheet and
        // notification; those are not this tap's to clear.
        if (service->notificationId == closing)
            service->notificationId.reset();
        if (service->isShown(self->request) &&
            (!service->m_shownRoute || service->m_shownRoute == self->route)) {
            service->m_isRequestShown = false;
            service->shownAccountId.reset();
            if (service->bloc)
                service->bloc->setAuthRequest(std::nullopt);
        }
        self->closeSheet();
    }(this);
}

void SheetState::denyTapped() {
    if (isAnswered)
        return;
    isAnswered = true;
    [](QPointer<SheetState> self) -> QCoro::Task<void> {
        PushService *s = self->m_service;
        if (!s)
            co_return;
        QPointer<PushService> service(s);
        const QString accountId = self->request.accountId.value_or(QString());
        const QString requestId = self->request.requestId.value_or(QString());
        if (s->bloc) {
            s->bloc->rejectAuthRequest(accountId, requestId);
            s->bloc->setAuthRequest(std::nullopt);
        }
        const std::optional<qint64> closing = s->notificationId;
        if (closing && s->object) {
            try {
                co_await s->object->callCloseNotification(quint32(*closing));
            } catch (const std::exception &e) {
                qDebug() << "Notification not closed:" << e.what();
                co_return;
            }
            if (!self || !service)
                co_return;
            if (service->notificationId == closing)
                service->notificationId.reset();
        }
        self->closeSheet();
    }(this);
}

RequestSheet::RequestSheet(SheetState *state, bool preDecided)
    : m_state(state)
    , m_preDecided(preDecided)
    , m_background(QColor::fromRgba(CustomerParams::cardColor.value_or(0xFFFFFFFF)))
    , m_request(state->request) {}

QString RequestSheet::message() const {
    // The service's text, as long as the notification shows it; a megabyte would stall the view.
    return boundedText(m_request.message.value_or(QString()), maxNotificationBody, true);
}
QColor RequestSheet::outcomeColor() const {
    return m_state ? m_state->outcomeColor : QColor();
}
QString RequestSheet::outcomeIcon() const {
    return m_state ? m_state->outcomeIcon : QString();
}
QString RequestSheet::outcomeText() const {
    return m_state ? m_state->outcomeText : QString();
}
QString RequestSheet::allowText() const {
    return qv::tr("main.access_requests.dialog.allow");
}
QString RequestSheet::denyText() const {
    return qv::tr("main.access_requests.dialog.deny");
}

void RequestSheet::approve() {
    if (m_state && !m_preDecided)
        m_state->approveTapped();
}

void RequestSheet::deny() {
    if (m_state && !m_preDecided)
        m_state->denyTapped();
}

} // namespace qv
