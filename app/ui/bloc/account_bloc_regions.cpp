/*
 * Answers questions about the stored accounts from the database and keeps the bloc's region
 * figures in step with it. Publishing the list renews those figures first, then reads the accounts
 * again and sends them down the stream. Each wait may outlive the bloc, so its members are touched
 * afterwards only when the guard still holds.
 */
#include "ui/bloc/account_bloc.h"

#include "data/database/database.h"
#include "utils/storage/secure_keyvalue_storage.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace qv {

QCoro::Task<void> AccountBloc::fetchAccounts() {
    QPointer<AccountBloc> self(this);
    co_await updateRegions();
    if (!self)
        co_return;
    QList<Account> accounts = co_await DatabaseProvider::db().getAccounts();
    if (self)
        accountsStream.add(std::move(accounts));
}

QCoro::Task<bool> AccountBloc::updateRegions() {
    QPointer<AccountBloc> self(this);
    const QList<Account> accounts = co_await DatabaseProvider::db().getAccounts();
    if (!self)
        co_return !accounts.isEmpty();
    // Everything below runs without a wait, so overlapping runs cannot see a half-counted table.
    regionCodes = QStringList{QStringLiteral("ru"), QStringLiteral("kz"), QStringLiteral("dev")};
    multiRegion = false;
    for (RegionEntry &region : regions)
        region.num = 0;
    if (accounts.isEmpty())
        co_return false;
    QSet<QString> seen;
    for (const Account &account : accounts) {
        // An account whose key names no known region is not counted, while one without a key
        // counts as "ru".
        if (account.key && !regions.contains(*account.key))
            continue;
        const QString code = account.key.value_or(QStringLiteral("ru"));
        seen.insert(code);
        ++regions[code].num;
    }
    multiRegion = seen.size() > 1;
    // The region with the most accounts comes first. Ties keep the order set above: counts of ru
    // 1, kz 3, dev 1 give kz, ru, dev.
    std::stable_sort(regionCodes.begin(), regionCodes.end(), [this](const QString &a, const QString &b) {
        return regions.value(a).num > regions.value(b).num;
    });
    co_return true;
}

QCoro::Task<bool> AccountBloc::accountExist(QString accountId) {
    SecureKeyValueStorage &store = storage;
    // A pushed id is outside text: it must not make a stored setting pass for an account's key.
    if (!isUsableAccountId(accountId))
        co_return false;
    if (!co_await DatabaseProvider::db().accountExist(accountId))
        co_return false;
    // A database row alone is not enough: something must also be stored under the id itself.
    co_return (co_await store.read(accountId)).has_value();
}

QCoro::Task<std::optional<Account>> AccountBloc::getAccountById(QString accountId) {
    co_return co_await DatabaseProvider::db().getAccount(accountId);
}

void AccountBloc::dispose() {
    accountsStream.close();
}

} // namespace qv
