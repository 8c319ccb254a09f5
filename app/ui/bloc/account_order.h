#pragma once

#include "data/models/account.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qv {

// How the list orders the external accounts. The service's accounts keep their places.
enum class AccountSort {
    Added,  // the user's own order: as added, then as moved
    Issuer, // by issuer, then name, ignoring letter case
    Name,   // by name, then issuer, ignoring letter case
};

// The stored text of a sort choice and back; an unknown text reads as Added.
QString sortText(AccountSort sort);
AccountSort sortFromText(const QString &text);

// The accounts as the list shows them: the external accounts fill the places external accounts
// hold in `accounts`, in the order `sort` gives (for Added: first those named in `order`, in
// that order, then the rest as they come); every other account stays where it is.
QList<Account> arrangeAccounts(const QList<Account> &accounts, const QStringList &order, AccountSort sort);

// The ids of the external accounts of `shown` (a list as arrangeAccounts gives it) after moving
// the external account `accountId` past `steps` other external accounts (negative: up). The
// list is unchanged when the account is not there or cannot move that way.
QStringList movedOrder(const QList<Account> &shown, const QString &accountId, int steps);

} // namespace qv
