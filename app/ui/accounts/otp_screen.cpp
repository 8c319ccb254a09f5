#include "ui/accounts/otp_screen.h"

#include "data/models/account_secret.h"
#include "navigation/navigator.h"
#include "navigation/screen_layer.h"
#include "ui/accounts/copied_code.h"
#include "ui/accounts/widgets/delete_account_sheet.h"
#include "ui/accounts/widgets/rename_account_dialog.h"
#include "ui/bloc/account_bloc.h"
#include "ui/toolbar/tool_app_bar.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/clock.h"
#include "utils/support/otp_generator.h"

#include <QDebug>

namespace qv {

namespace {

constexpr const char *viewName = "OtpScreen";

// Started without waiting: the page is gone by the time it ends. The list learns of the change
// from the account list it is sent, and of a failure from the controller it shares.
QCoro::Task<void> startDeletion(QPointer<AccountBloc> bloc, Account account) {
    if (!bloc)
        co_return;
    co_await tellFailure(bloc, bloc->deleteAccount(account), QStringLiteral("main.account.delete_failed"));
}

} // namespace

OtpScreen::OtpScreen(Account account, QString secret, AccountBloc *bloc, QObject *parent)
    : QObject(parent)
    , m_account(std::move(account))
    , m_secret(std::move(secret))
    , m_bloc(bloc)
    , m_appBar(new ToolAppBar(QString(), this)) {
    refreshOtp();
    m_refreshTimer.setInterval(refreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &OtpScreen::refreshOtp);
    m_refreshTimer.start();
    // Leaving the page ends the refresh, even while its view still animates out.
    if (Navigator *navigator = Navigator::instance())
        connect(navigator, &Navigator::removed, this, [this](Route *route) {
            if (route == this->parent())
                stop();
        });
}

OtpScreen::~OtpScreen() = default;

AccountBloc *OtpScreen::bloc() const {
    return m_bloc;
}

void OtpScreen::stop() {
    m_refreshTimer.stop();
}

QString OtpScreen::groupDigits(const QString &otp) {
    if (otp.size() == 6)
        return otp.left(3) + QLatin1Char(' ') + otp.mid(3);
    if (otp.size() == 8)
        return otp.left(4) + QLatin1Char(' ') + otp.mid(4);
    return otp;
}

void OtpScreen::refreshOtp() {
    const std::optional<OtpInputs> inputs = otpInputs(m_account.key, m_account.deviceId);
    // Without usable parameters the countdown keeps the period it has; the page still opens, so
    // the account can be deleted.
    if (inputs && isOtpPeriodInRange(inputs->period))
        m_period = inputs->period;
    const QDateTime now = clock::now();
    const qint64 counter = timeFormat(now, m_period);
    if (counter != m_lastCounter) {
        m_lastCounter = counter;
        QString code;
        // No stored secret: a code of the empty key would be a wrong code.
        if (inputs && !m_secret.isEmpty()) {
            try {
                code = getOtp(m_secret, counter, inputs->algorithm, inputs->secretIsBase64, inputs->digits);
            } catch (const std::exception &) {
                // A secret that does not decode: no digits rather than wrong ones.
                code.clear();
            }
        }
        if (code != m_otp) {
            m_otp = code;
            m_displayOtp = groupDigits(code);
            Q_EMIT codeChanged();
        }
    }
    refreshNextOtp(now, counter, inputs);
    const QTime time = now.time();
    m_elapsedMs = (qint64(time.second()) * 1000 + time.msec()) % (m_period * 1000);
    Q_EMIT ticked();
}

// The code of the next period, while the current one has at most nextShownMs left: the counter
// that the clock gives that far ahead differs from the current one.
void OtpScreen::refreshNextOtp(const QDateTime &now, qint64 counter, const std::optional<OtpInputs> &inputs) {
    QString next;
    const qint64 nextCounter = timeFormat(now.addMSecs(nextShownMs), m_period);
    if (m_period * 1000 > nextShownMs && nextCounter != counter && !m_otp.isEmpty() && inputs) {
        if (nextCounter == m_nextCounter) {
            next = m_nextOtp;
        } else {
            try {
                next =
                    getOtp(m_secret, nextCounter, inputs->algorithm, inputs->secretIsBase64, inputs->digits);
            } catch (const std::exception &) {
                next.clear();
            }
        }
    }
    m_nextCounter = next.isEmpty() ? -1 : nextCounter;
    if (next != m_nextOtp) {
        m_nextOtp = next;
        Q_EMIT nextCodeChanged();
    }
}

bool OtpScreen::copied() const {
    return m_copiedAt != 0 && clock::nowMs() - m_copiedAt <= copiedShownMs;
}

void OtpScreen::copy() {
    if (m_otp.isEmpty())
        return;
    CopiedCode::instance().copy(m_otp);
    m_copiedAt = clock::nowMs();
    Q_EMIT ticked();
}

bool OtpScreen::canRename() const {
    return isExternalAccount(m_account.key);
}

void OtpScreen::askRename() {
    if (canRename())
        renameWithDialog();
}

QCoro::Task<void> OtpScreen::renameWithDialog() {
    QPointer<OtpScreen> self(this);
    const std::optional<QString> newId = co_await RenameAccountDialog::ask(m_account, m_bloc);
    if (!self || !newId || !m_bloc)
        co_return;
    const std::optional<Account> renamed = co_await m_bloc->getAccountById(*newId);
    if (!self || !renamed)
        co_return;
    // Only the label changed: the secret and the code stay.
    m_account.accountId = renamed->accountId;
    m_account.scope = renamed->scope;
    m_account.identity = renamed->identity;
    Q_EMIT accountChanged();
}

void OtpScreen::askDelete() {
    deleteWithConfirmation();
}

QCoro::Task<void> OtpScreen::deleteWithConfirmation() {
    QPointer<OtpScreen> self = this;
    const bool confirmed = co_await DeleteAccountSheet::ask();
    if (self && confirmed)
        self->removeAccount();
}

void OtpScreen::removeAccount() {
    startDeletion(m_bloc, m_account);
    stop();
    closeScreenLayer(this);
}

QCoro::Task<void> OtpScreen::open(Account account, QPointer<AccountBloc> bloc) {
    const std::optional<QString> secret =
        co_await readAccountSecret(SecureKeyValueStorage::instance(), account);
    Navigator *navigator = Navigator::instance();
    if (!navigator)
        co_return;
    // No stored secret: the page opens without digits, and the account can still be deleted.
    auto *screen = new OtpScreen(std::move(account), secret.value_or(QString()), bloc);
    navigator->open(new Route(QString::fromLatin1(viewName), Route::Page, screen));
}

} // namespace qv
