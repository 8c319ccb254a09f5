#pragma once

#include "data/models/account_request.h"
#include "domain/request_sheet_owner.h"
#include "domain/sign_in_guard.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {

class PushService;
class Route;

// The warning over a request in a burst, in plain words: how many requests came.
QString burstWarning(int recentCount);

// The state of one opening of the approval sheet: the request, its expiry timer and whether a
// tile already answered. It lives on after the sheet closes until its timer has fired, because an
// armed timer may still close a later sheet for the same request.
class SheetState : public QObject {
    Q_OBJECT
public:
    SheetState(PushService *service, AccountRequest request, QObject *screen);

    AccountRequest request;
    QPointer<QObject> screen;
    QTimer expiryTimer;
    bool isAnswered = false;
    // The answer a scanned link gave beforehand; none when the user decides in the sheet.
    std::optional<RequestAnswer> decidedAnswer;
    // The guard's verdict on the request, and what approving it takes.
    sign_in_guard::Verdict verdict;
    ApprovalStep approvalStep = ApprovalStep::Tap;
    // The open sheet's route, while it is on the stack.
    QPointer<Route> route;

    // Taps on the tiles. Each answers at most once per sheet.
    void approveTapped();
    void denyTapped();
    // Approve held down long enough (the deliberate step without a PIN).
    void approveHeld();

    // The expiry timer has fired: the request is over, whatever stage its opening had reached.
    bool hasExpired() const { return m_expired; }
    // The opening is done with a state that never got a sheet.
    void release() { finishIfDone(); }

private:
    void onExpiry();
    void closeSheet();
    void finishIfDone();
    QCoro::Task<void> answer(RequestAnswer answer);
    // The sheet gives way to the PIN screen; the service approves after it.
    void approveAfterPin();
    QPointer<PushService> m_service;
    bool m_expired = false;
};

// What the sheet's view binds to; a child of the sheet's route. The look of the outcome tile
// follows from the answer given beforehand.
class RequestSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(bool preDecided READ preDecided CONSTANT)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor CONSTANT)
    Q_PROPERTY(bool outcomeApproved READ outcomeApproved CONSTANT)
    Q_PROPERTY(QString outcomeIcon READ outcomeIcon CONSTANT)
    Q_PROPERTY(QString outcomeText READ outcomeText CONSTANT)
    Q_PROPERTY(QString allowText READ allowText CONSTANT)
    Q_PROPERTY(QString denyText READ denyText CONSTANT)
    // The request is part of a burst: the sheet warns, and Deny denies every open request.
    Q_PROPERTY(bool inBurst READ inBurst CONSTANT)
    Q_PROPERTY(QString warningText READ warningText CONSTANT)
    // Approve is pressed and held (in a burst without a PIN).
    Q_PROPERTY(bool holdToApprove READ holdToApprove CONSTANT)
    // Approve asks for the PIN.
    Q_PROPERTY(bool pinToApprove READ pinToApprove CONSTANT)
public:
    // The name its view is registered under, and the only name a route of it carries.
    static constexpr const char *viewName = "RequestSheet";
    explicit RequestSheet(SheetState *state);

    QString message() const;
    bool preDecided() const { return m_decidedAnswer.has_value(); }
    QColor backgroundColor() const { return m_background; }
    // The view colours the outcome tile with the theme's approve or deny colour.
    bool outcomeApproved() const { return m_decidedAnswer == RequestAnswer::Approve; }
    QString outcomeIcon() const;
    QString outcomeText() const;
    QString allowText() const;
    QString denyText() const;
    bool inBurst() const { return m_verdict.inBurst; }
    QString warningText() const;
    bool holdToApprove() const { return m_step == ApprovalStep::Hold; }
    bool pinToApprove() const { return m_step == ApprovalStep::Pin; }

    Q_INVOKABLE void approve();
    // Approve was pressed and held (only this approves when holdToApprove).
    Q_INVOKABLE void approveHeld();
    Q_INVOKABLE void deny();

    // Pulled down far enough, or flicked down: closes the sheet as a tap outside does (nothing is
    // answered; the request stays pending).
    Q_INVOKABLE void dismiss();
    // Whether a drag released `offset` pixels below the sheet's resting place, moving down at
    // `velocity` pixels per second, closes a sheet `height` high (else it springs back).
    Q_INVOKABLE bool dragDismisses(qreal offset, qreal height, qreal velocity) const;
    static constexpr qreal dismissFraction = 0.35;
    static constexpr qreal flickVelocity = 900;

private:
    QPointer<SheetState> m_state;
    std::optional<RequestAnswer> m_decidedAnswer;
    QColor m_background;
    AccountRequest m_request;
    sign_in_guard::Verdict m_verdict;
    ApprovalStep m_step = ApprovalStep::Tap;
};

} // namespace qv
