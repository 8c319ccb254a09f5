/*
 * Turns the stored sort choice and the user's own order into the sequence of accounts to show, and
 * works out the new order after a move. The external accounts are taken out, sorted, and put back
 * into the slots they held, so the others never shift. Nothing is stored here: callers get new
 * lists.
 */
#include "ui/bloc/account_order.h"

#include "utils/support/otp_generator.h"

#include <QHash>

#include <algorithm>

namespace qv {

QString sortText(AccountSort sort) {
    switch (sort) {
    case AccountSort::Issuer:
        return QStringLiteral("issuer");
    case AccountSort::Name:
        return QStringLiteral("name");
    case AccountSort::Added:
        break;
    }
    return QStringLiteral("added");
}

AccountSort sortFromText(const QString &text) {
    if (text == QLatin1String("issuer"))
        return AccountSort::Issuer;
    if (text == QLatin1String("name"))
        return AccountSort::Name;
    return AccountSort::Added;
}

namespace {

// A missing text compares as an empty one, so accounts without it sort to the front.
int compareText(const std::optional<QString> &a, const std::optional<QString> &b) {
    return QString::compare(a.value_or(QString()), b.value_or(QString()), Qt::CaseInsensitive);
}

} // namespace

QList<Account> arrangeAccounts(const QList<Account> &accounts, const QStringList &order, AccountSort sort) {
    QList<Account> external;
    for (const Account &account : accounts) {
        if (isExternalAccount(account.key))
            external.append(account);
    }
    if (sort == AccountSort::Added) {
        QHash<QString, int> place;
        for (int i = 0; i < order.size(); ++i)
            place.insert(order.at(i), i);
        // An id missing from `order` ranks behind all listed ones, and the stable sort keeps such
        // accounts as they came. With order B, A the accounts A, C, B rank 1, 2, 0 and become B,
        // A, C.
        const auto rank = [&](const Account &a) {
            return place.value(a.accountId.value_or(QString()), int(order.size()));
        };
        std::stable_sort(external.begin(), external.end(),
                         [&](const Account &a, const Account &b) { return rank(a) < rank(b); });
    } else {
        const bool byIssuer = sort == AccountSort::Issuer;
        std::stable_sort(external.begin(), external.end(), [&](const Account &a, const Account &b) {
            const int first = byIssuer ? compareText(a.scope, b.scope) : compareText(a.identity, b.identity);
            if (first != 0)
                return first < 0;
            return (byIssuer ? compareText(a.identity, b.identity) : compareText(a.scope, b.scope)) < 0;
        });
    }
    QList<Account> arranged;
    arranged.reserve(accounts.size());
    qsizetype next = 0;
    // The same test filled `external`, so it holds exactly one entry for each slot and `next`
    // cannot run past its end. With externals x, y sorted to y, x, the list S, x, T, y becomes S,
    // y, T, x.
    for (const Account &account : accounts)
        arranged.append(isExternalAccount(account.key) ? external.at(next++) : account);
    return arranged;
}

QStringList movedOrder(const QList<Account> &shown, const QString &accountId, int steps) {
    QStringList ids;
    for (const Account &account : shown) {
        if (isExternalAccount(account.key) && account.accountId && !ids.contains(*account.accountId))
            ids.append(*account.accountId);
    }
    const qsizetype from = ids.indexOf(accountId);
    if (from < 0)
        return ids;
    // The id was found, so the list is not empty and the upper bound is at least 0. A step too far
    // stops at the end: from 1 by 5 in a list of three gives 2.
    const qsizetype to = std::clamp<qsizetype>(from + steps, 0, ids.size() - 1);
    ids.move(from, to);
    return ids;
}

} // namespace qv
