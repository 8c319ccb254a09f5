/*
 * Turns accounts into display rows and publishes them to the list view. The full set stays in
 * m_all and the filtered one in m_rows; setAccounts and setFilter both end in showRows, which
 * chooses between an in-place update and a reset. Row numbers in the public methods refer to the
 * filtered rows. One-time codes are held apart, by account id, and looked up when a row is read,
 * so a new set of codes leaves the rows untouched.
 */
#include "ui/accounts/widgets/account_list_model.h"

#include "assets/assets.h"
#include "utils/support/otp_generator.h"

#include <QSet>

#include <algorithm>
#include <iterator>

namespace qv {

AccountListModel::AccountListModel(QObject *parent)
    : QAbstractListModel(parent) {}

QList<Account> AccountListModel::withoutDuplicates(const QList<Account> &accounts) {
    QList<Account> unique;
    // The set answers whether an account was seen, the list keeps the order. Both hashing and
    // equality are those of Account, which must agree with each other.
    QSet<Account> seen;
    for (const Account &account : accounts) {
        if (seen.contains(account))
            continue;
        seen.insert(account);
        unique.append(account);
    }
    return unique;
}

AccountListModel::Row AccountListModel::makeRow(Account account, const QStringList &deadAccountIds,
                                                const QStringList &brokenAccountIds, bool multiRegion,
                                                const QMap<QString, QString> &regionIcons) {
    // Done before anything else, as the external test and the flag lookup below read the key;
    // every row therefore carries one.
    if (!account.key)
        account.key = QStringLiteral("ru");
    Row row;
    const bool external = isExternalAccount(account.key);
    const QString id = account.accountId.value_or(QString());
    // An account without an id is not dead, even if the list holds an empty string. The broken
    // list is read only for dead accounts, and being dead outranks being external in the status.
    row.dead = account.accountId && deadAccountIds.contains(id);
    if (row.dead)
        row.status = brokenAccountIds.contains(id) ? Broken : Invalid;
    else if (external)
        row.status = External;
    if (!external && multiRegion) {
        if (const auto icon = regionIcons.constFind(*account.key);
            icon != regionIcons.cend() && !icon->isEmpty())
            row.flag = assetUrl(*icon).toString();
    }
    // No scope (or an empty one): the identity stands in, so the avatar is not blank.
    const QString name =
        account.scope.value_or(QString()).isEmpty() ? account.identity.value_or(QString()) : *account.scope;
    // A character outside the basic plane takes two UTF-16 units, and cutting after one would
    // leave half of it. Thus "github" gives "G" and a leading emoji stays whole.
    row.initial = name.isEmpty() ? QString() : name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
    row.account = std::move(account);
    return row;
}

void AccountListModel::setAccounts(const QList<Account> &accounts, const QStringList &deadAccountIds,
                                   const QStringList &brokenAccountIds, bool multiRegion,
                                   const QMap<QString, QString> &regionIcons) {
    QList<Row> rows;
    for (const Account &account : withoutDuplicates(accounts))
        rows.append(makeRow(account, deadAccountIds, brokenAccountIds, multiRegion, regionIcons));
    const int total = int(m_all.size());
    const int shown = count();
    // Stored before showRows, whose countChanged makes listeners read totalCount, which comes from
    // m_all.
    m_all = rows;
    showRows(std::move(rows));
    // A filter may keep the shown count while the whole list grows or shrinks.
    if (total != int(m_all.size()) && shown == count())
        Q_EMIT countChanged();
}

bool AccountListModel::matches(const Row &row, const QString &filter) {
    const QString scope = row.account.scope.value_or(QString());
    const QString identity = row.account.identity.value_or(QString());
    const QStringList words = filter.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Each word may match in either field, so "git anna" finds scope "GitHub" with identity
    // "anna". With no words at all the result is true.
    return std::all_of(words.cbegin(), words.cend(), [&](const QString &word) {
        return scope.contains(word, Qt::CaseInsensitive) || identity.contains(word, Qt::CaseInsensitive);
    });
}

void AccountListModel::setFilter(const QString &filter) {
    if (filter == m_filter)
        return;
    m_filter = filter;
    // Filtering starts from the full list, so a shorter filter brings hidden rows back.
    showRows(m_all);
}

void AccountListModel::showRows(QList<Row> all) {
    QList<Row> rows;
    if (m_filter.trimmed().isEmpty())
        rows = std::move(all);
    else
        std::copy_if(all.cbegin(), all.cend(), std::back_inserter(rows),
                     [this](const Row &row) { return matches(row, m_filter); });
    if (rows.size() == m_rows.size()) {
        // Same length: the rows change in place, so the list keeps its scroll position.
        if (rows == m_rows)
            return;
        m_rows = std::move(rows);
        // The list cannot be empty here: two empty lists are equal and have returned above, so the
        // last index is valid. No roles are named, which tells views to read them all again.
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    // A changed length is published as a reset, and the rows may be swapped only between the two
    // calls that frame it.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    Q_EMIT countChanged();
}

std::optional<Account> AccountListModel::account(int row) const {
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows.at(row).account;
}

int AccountListModel::rowOf(const QString &accountId) const {
    for (int i = 0; i < m_rows.size(); ++i) {
        // An optional without a value equals no string, so accounts lacking an id are not found,
        // not even by an empty `accountId`.
        if (m_rows.at(i).account.accountId == accountId)
            return i;
    }
    return -1;
}

void AccountListModel::setCodes(QHash<QString, RowCode> codes) {
    if (codes == m_codes)
        return;
    // Kept even when no row is shown: codes belong to ids, not positions, and so survive a new
    // filter or account list.
    m_codes = std::move(codes);
    // Naming the three roles spares views from reading the rest of each row again. With no rows
    // there is no valid index to report.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {CodeRole, RemainingRole, PeriodRole});
}

std::optional<AccountListModel::RowCode> AccountListModel::code(int row) const {
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    const auto it = m_codes.constFind(m_rows.at(row).account.accountId.value_or(QString()));
    if (it == m_codes.cend())
        return std::nullopt;
    return *it;
}

int AccountListModel::rowCount(const QModelIndex &parent) const {
    // A flat list: rows themselves have no children, so a valid parent gives zero.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AccountListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case AccountIdRole:
        return row.account.accountId.value_or(QString());
    case ScopeRole:
        return row.account.scope.value_or(QString());
    case IdentityRole:
        return row.account.identity.value_or(QString());
    case InitialRole:
        return row.initial;
    case StatusRole:
        return int(row.status);
    case DeadRole:
        return row.dead;
    case FlagRole:
        return row.flag;
    case ExternalRole:
        return isExternalAccount(row.account.key);
    case CodeRole:
    case RemainingRole:
    case PeriodRole: {
        const auto code = m_codes.constFind(row.account.accountId.value_or(QString()));
        // An account without a code still yields values of the usual types, an empty text or 0, so
        // that bindings in a row do not meet an undefined value.
        if (code == m_codes.cend())
            return role == CodeRole ? QVariant(QString()) : QVariant(0);
        return role == CodeRole ? QVariant(code->code)
                                : QVariant(role == RemainingRole ? code->remaining : code->period);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> AccountListModel::roleNames() const {
    // These names are what the view's delegates bind to, so renaming one means changing the
    // delegates too.
    return {{AccountIdRole, "accountId"}, {ScopeRole, "scope"},       {IdentityRole, "identity"},
            {InitialRole, "initial"},     {StatusRole, "status"},     {DeadRole, "dead"},
            {FlagRole, "flag"},           {ExternalRole, "external"}, {CodeRole, "code"},
            {RemainingRole, "remaining"}, {PeriodRole, "period"}};
}

} // namespace qv
