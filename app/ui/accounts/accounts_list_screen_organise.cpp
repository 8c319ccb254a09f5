// The accounts list as the user arranges it: the order and sort of the external accounts, their
// codes in the rows, renaming, and what an add or import did.

#include "ui/accounts/accounts_list_screen.h"

#include "data/models/account_secret.h"
#include "ui/accounts/copied_code.h"
#include "ui/accounts/otp_screen.h"
#include "ui/accounts/widgets/account_list_model.h"
#include "ui/accounts/widgets/rename_account_dialog.h"
#include "ui/bloc/account_order.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/clock.h"
#include "utils/support/otp_generator.h"
#include "utils/support/tr.h"

#include <QDebug>

#include <cstdlib>
#include <utility>

namespace qv {

QString AccountListScreen::sortChoice() const {
    return sortText(AccountSort(m_sort));
}

// Starts the read and returns at once. The stored values arrive later, and loadArrangement catches
// a read that throws, so nothing reaches the caller.
void AccountListScreen::reloadArrangement() {
    loadArrangement();
}

// The three settings are read into locals and applied together after the last read, so the list is
// never rebuilt from a half-read mix. If a read throws, that value and the ones after it keep
// their defaults. `self` is tested after each wait because the screen may be gone by then.
QCoro::Task<void> AccountListScreen::loadArrangement() {
    QPointer<AccountListScreen> self(this);
    QStringList order;
    QString sort;
    bool codes = false;
    try {
        order = co_await bloc->externalOrder();
        if (!self)
            co_return;
        sort = co_await bloc->accountSortChoice();
        if (!self)
            co_return;
        codes = co_await bloc->codesInList();
    } catch (const std::exception &e) {
        // The list is still shown, as added.
        qWarning().noquote() << "The order of the accounts cannot be read:" << e.what();
    }
    // Tested after the reads, not before them: showCodesFrom may have been called while this
    // coroutine was waiting, and what it handed in must stay.
    if (!self || m_fixedArrangement)
        co_return;
    const int sortValue = int(sortFromText(sort));
    // Coming back to the front with nothing changed ends here, without a signal or a rebuild of
    // the rows.
    if (order == m_order && sortValue == m_sort && codes == m_codesShown)
        co_return;
    m_order = order;
    m_sort = sortValue;
    m_codesShown = codes;
    // Turning codes off also drops the secrets from memory. A loadSecrets still waiting finds
    // m_codesShown false and puts none back. Turning them on needs no step here, since
    // showArranged starts loadSecrets.
    if (!codes) {
        m_codeTimer.stop();
        m_secrets.clear();
        m_accountsModel->setCodes({});
    }
    Q_EMIT arrangementChanged();
    showArranged();
}

// Turns a number of external accounts into a target row. With rows external, service, external,
// moving row 0 by 1 first reaches row 1, which does not count, then row 2, so the target is 2.
// Running off either end returns -1 and moves nothing.
int AccountListScreen::moveAccount(int row, int steps) {
    const std::optional<Account> account = m_accountsModel->account(row);
    if (!account || !isExternalAccount(account->key) || steps == 0)
        return -1;
    // In a filtered list the move passes the external accounts shown, as the user sees them.
    int target = row;
    for (int left = std::abs(steps); left > 0;) {
        target += steps < 0 ? -1 : 1;
        const std::optional<Account> other = m_accountsModel->account(target);
        if (!other)
            return -1;
        if (isExternalAccount(other->key))
            --left;
    }
    return moveAccountTo(row, target);
}

int AccountListScreen::moveAccountTo(int row, int targetRow) {
    const std::optional<Account> account = m_accountsModel->account(row);
    if (!account || !account->accountId || !isExternalAccount(account->key) || targetRow == row)
        return -1;
    // Dropped on a service account: the nearest external account on the way back takes its place.
    const int step = targetRow > row ? -1 : 1;
    std::optional<Account> other = m_accountsModel->account(targetRow);
    // Walks back towards the dragged row. Row 0 dropped on row 3, with services at 2 and 3 and an
    // external account at 1, ends at 1. Reaching the dragged row itself means there is nothing to
    // pass, and the result is -1.
    while (other && !isExternalAccount(other->key) && targetRow != row) {
        targetRow += step;
        other = m_accountsModel->account(targetRow);
    }
    if (!other || !other->accountId || targetRow == row)
        return -1;
    // The order starts from m_arranged, the list before the search filter, because the rows shown
    // may be only some of the accounts.
    QStringList order = movedOrder(m_arranged, *account->accountId, 0);
    // QList::move takes the entry out and puts it in at the target's old index: moving A to C in
    // A, B, C gives B, C, A. Both ids must be in the order, as it needs valid indexes.
    order.move(order.indexOf(*account->accountId), order.indexOf(*other->accountId));
    m_order = order;
    if (AccountSort(m_sort) != AccountSort::Added) {
        m_sort = int(AccountSort::Added);
        tellFailure(bloc, bloc->setAccountSortChoice(sortText(AccountSort::Added)),
                    QStringLiteral("main.account.order_failed"));
        Q_EMIT arrangementChanged();
    }
    // The rows are rebuilt before the order is stored, so the move shows at once and rowOf below
    // finds the new row. m_order and m_sort must be set by now, since showArranged reads them.
    showArranged();
    tellFailure(bloc, bloc->setExternalOrder(order), QStringLiteral("main.account.order_failed"));
    return m_accountsModel->rowOf(*account->accountId);
}

void AccountListScreen::renameAccount(int row) {
    const std::optional<Account> account = m_accountsModel->account(row);
    if (account && isExternalAccount(account->key))
        renameAccountNow(*account);
}

QCoro::Task<void> AccountListScreen::renameAccountNow(Account account) {
    QPointer<AccountListScreen> self(this);
    const std::optional<QString> newId = co_await RenameAccountDialog::ask(std::move(account), bloc);
    if (!self || !newId)
        co_return;
    // The renamed account is looked up by its new id. If the list does not hold that id yet, it
    // stays pending until a later showArranged finds the row.
    m_pendingScrollId = *newId;
    scrollToPending();
}

void AccountListScreen::copyCode(int row) {
    // The timer renews codes only twice a second, so without this a code whose period has just
    // ended could be copied.
    refreshCodes();
    const std::optional<AccountListModel::RowCode> code = m_accountsModel->code(row);
    if (!code || code->code.isEmpty())
        return;
    // The code in the row is grouped for reading; "123 456" is copied as "123456".
    CopiedCode::instance().copy(QString(code->code).remove(QLatin1Char(' ')));
    showNotice(qv::tr("main.otp.otp_copied"));
}

void AccountListScreen::showSummary(const ExternalAddSummary &summary) {
    showNotice(summaryText(summary));
    if (!summary.firstAccountId.isEmpty()) {
        m_pendingScrollId = summary.firstAccountId;
        scrollToPending();
    }
}

// Calls refreshCodes directly instead of going through loadSecrets, so the code timer is not
// started here. Codes are worked out only for accounts already in m_arranged.
void AccountListScreen::showCodesFrom(QHash<QString, QString> secrets) {
    m_fixedArrangement = true;
    m_codesShown = true;
    m_secrets = std::move(secrets);
    Q_EMIT arrangementChanged();
    refreshCodes();
}

// Notice and failure share one place, one signal and one timer, so the failure is cleared first.
// Starting the timer again gives the new text its full time.
void AccountListScreen::showNotice(const QString &text) {
    m_failureText.clear();
    m_noticeText = text;
    m_failureTimer.start();
    Q_EMIT failureTextChanged();
}

void AccountListScreen::scrollToPending() {
    if (m_pendingScrollId.isEmpty())
        return;
    const int row = m_accountsModel->rowOf(m_pendingScrollId);
    if (row < 0)
        return;
    // Cleared before the signal, so that later rebuilds of the list do not scroll to the same
    // account again.
    m_pendingScrollId.clear();
    Q_EMIT scrollToRow(row);
}

QCoro::Task<void> AccountListScreen::loadSecrets() {
    QPointer<AccountListScreen> self(this);
    SecureKeyValueStorage &store = storage;
    // A copy, because a newly published list may replace m_arranged while a secret is being read.
    const QList<Account> accounts = m_arranged;
    for (const Account &account : accounts) {
        if (!isExternalAccount(account.key) || !account.accountId || m_secrets.contains(*account.accountId))
            continue;
        const std::optional<QString> secret = co_await readAccountSecret(store, account);
        if (!self)
            co_return;
        // Codes may have been turned off during the read; storing the secret then would undo the
        // clearing in loadArrangement.
        if (secret && m_codesShown)
            m_secrets.insert(*account.accountId, *secret);
    }
    if (!m_codesShown)
        co_return;
    refreshCodes();
    // Each rebuild of the list comes through here, and restarting a running timer would put off
    // its next tick.
    if (!m_codeTimer.isActive())
        m_codeTimer.start();
}

// Builds the whole set of codes anew, so an account without a secret, inputs or a computed code
// ends up with none instead of keeping an old one.
void AccountListScreen::refreshCodes() {
    if (!m_codesShown)
        return;
    const QDateTime now = clock::now();
    QHash<QString, AccountListModel::RowCode> codes;
    for (const Account &account : std::as_const(m_arranged)) {
        if (!account.accountId || !isExternalAccount(account.key))
            continue;
        const auto secret = m_secrets.constFind(*account.accountId);
        const auto inputs = otpInputs(account.key, account.deviceId);
        if (secret == m_secrets.cend() || !inputs)
            continue;
        const std::optional<QString> value = otpCodeAt(*inputs, *secret, now);
        if (!value)
            continue;
        const int period = int(inputs->period);
        // As the code page counts: the second of the minute, so both show the same.
        const qint64 elapsedMs = (now.time().second() * 1000 + now.time().msec()) % (qint64(period) * 1000);
        // The seconds left run from the period down to 1. At 47.6 seconds past the minute with a
        // period of 30, 17600 ms have elapsed, whole seconds give 17, and 13 are left.
        codes.insert(*account.accountId,
                     {OtpScreen::groupDigits(*value), int(period - elapsedMs / 1000), period});
    }
    m_accountsModel->setCodes(std::move(codes));
}

} // namespace qv
