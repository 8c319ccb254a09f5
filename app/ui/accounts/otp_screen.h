#pragma once

#include "data/models/account.h"
#include "ui/toolbar/tool_app_bar.h"
#include "utils/support/otp_generator.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {

class AccountBloc;

// The one-time code of one account: the code, a ring and a countdown that follow the second of
// the minute, copy to the clipboard, and deletion of the account.
//
// An empty or missing secret, a secret that does not decode, or a parameter text that gives no code (too few
// parts, digits or period not a number, a period that is not positive, digits outside 1..18) shows no digits:
// `otp` and `displayOtp` stay empty, the countdown runs on (with 30 s when the period itself is
// unusable) and deleting still works, so the user can remove such an account.
class OtpScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::ToolAppBar *appBar READ appBar CONSTANT)
    Q_PROPERTY(QString scope READ scope NOTIFY accountChanged)
    Q_PROPERTY(QString identity READ identity NOTIFY accountChanged)
    // External accounts can be renamed from here.
    Q_PROPERTY(bool canRename READ canRename CONSTANT)
    Q_PROPERTY(QString otp READ otp NOTIFY codeChanged)
    Q_PROPERTY(QString displayOtp READ displayOtp NOTIFY codeChanged)
    Q_PROPERTY(qint64 elapsedMs READ elapsedMs NOTIFY ticked)
    Q_PROPERTY(qint64 period READ period NOTIFY ticked)
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY ticked)
    Q_PROPERTY(qreal ringFill READ ringFill NOTIFY ticked)
    Q_PROPERTY(bool copied READ copied NOTIFY ticked)
    Q_PROPERTY(QString nextDisplayOtp READ nextDisplayOtp NOTIFY nextCodeChanged)
public:
    static constexpr int refreshIntervalMs = 100;
    static constexpr qint64 copiedShownMs = 2000;
    // The next code shows beneath the current one for this long before the current one ends.
    static constexpr qint64 nextShownMs = 5000;

    // Starts showing at once: the first code is computed here, before anything is drawn, and
    // the refresh timer runs from now on. `bloc` stays the opener's.
    OtpScreen(Account account, QString secret, AccountBloc *bloc, QObject *parent = nullptr);
    ~OtpScreen() override;

    // Opens the code of a tapped account: reads its secret (readAccountSecret) and pushes the
    // page. Nothing happens on return.
    static QCoro::Task<void> open(Account account, QPointer<AccountBloc> bloc);

    const Account &account() const { return m_account; }
    QString secret() const { return m_secret; }
    AccountBloc *bloc() const;
    ToolAppBar *appBar() const { return m_appBar; }
    QString scope() const { return m_account.scope.value_or(QString()); }
    QString identity() const { return m_account.identity.value_or(QString()); }

    qint64 lastCounter() const { return m_lastCounter; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    qint64 period() const { return m_period; }
    QString otp() const { return m_otp; }
    QString displayOtp() const { return m_displayOtp; }
    // The code of the next period in its last seconds (nextShownMs), else empty.
    QString nextOtp() const { return m_nextOtp; }
    QString nextDisplayOtp() const { return groupDigits(m_nextOtp); }
    qint64 copiedAt() const { return m_copiedAt; }
    bool isRefreshing() const { return m_refreshTimer.isActive(); }

    // From `period` down to 1.
    int remainingSeconds() const { return int(m_period - m_elapsedMs / 1000); }
    // From 0 up to just below 1.
    qreal ringFill() const { return qreal(m_elapsedMs) / qreal(m_period * 1000); }
    // Within 2 s after the last copy.
    bool copied() const;

    // One refresh: a new code when the counter moved on, the elapsed part of the period always.
    void refreshOtp();
    // The code as shown: "123 456", "1234 5678", other lengths unchanged.
    static QString groupDigits(const QString &otp);

    // A tap on the code: the digits go to the clipboard, then the confirmation shows.
    Q_INVOKABLE void copy();
    // The bin icon: asks in an action sheet, deletes and closes on the destructive choice.
    Q_INVOKABLE void askDelete();
    QCoro::Task<void> deleteWithConfirmation();
    // Starts the account's deletion (not waited for) and closes the page.
    void removeAccount();
    bool canRename() const;
    // The rename dialog; the page follows the new issuer and name.
    Q_INVOKABLE void askRename();
    QCoro::Task<void> renameWithDialog();

Q_SIGNALS:
    void codeChanged();
    void ticked();
    void nextCodeChanged();
    void accountChanged();

private:
    void stop();
    void refreshNextOtp(const QDateTime &now, qint64 counter, const std::optional<OtpInputs> &inputs);

    Account m_account;
    QString m_secret;
    QPointer<AccountBloc> m_bloc;
    ToolAppBar *m_appBar;
    qint64 m_lastCounter = -1;
    qint64 m_elapsedMs = 0;
    qint64 m_period = 30;
    QString m_otp = QStringLiteral("000000");
    QString m_displayOtp = QStringLiteral("000 000");
    QTimer m_refreshTimer;
    qint64 m_copiedAt = 0;
    QString m_nextOtp;
    qint64 m_nextCounter = -1;
};

} // namespace qv
