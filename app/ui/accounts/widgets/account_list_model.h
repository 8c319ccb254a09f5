#pragma once

#include "data/models/account.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>

#include <optional>

namespace qv {

// The rows of the accounts list as the list view shows them, built from one published account
// list and the state the screen had at that moment (dead and broken accounts, regions).
class AccountListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countChanged)
public:
    // What the status line says.
    enum Status { NoStatus, Broken, Invalid, External };
    Q_ENUM(Status)

    enum Role {
        AccountIdRole = Qt::UserRole + 1,
        ScopeRole,
        IdentityRole,
        InitialRole,
        StatusRole,
        DeadRole,
        FlagRole,
        ExternalRole,
        // The current code ("123 456") and its seconds left, while codes show in the rows;
        // empty and 0 otherwise.
        CodeRole,
        RemainingRole,
        PeriodRole,
    };

    // The code an external account shows in its row.
    struct RowCode {
        QString code;
        int remaining = 0;
        int period = 0;
        bool operator==(const RowCode &) const = default;
    };

    struct Row {
        Account account;
        // First character of the scope, upper case; of the identity when there is no scope.
        QString initial;
        Status status = NoStatus;
        bool dead = false;
        // URL of the region flag, empty when none is shown.
        QString flag;

        bool operator==(const Row &other) const = default;
    };

    explicit AccountListModel(QObject *parent = nullptr);

    // The list with repeated accounts removed; the first occurrence stays in place.
    static QList<Account> withoutDuplicates(const QList<Account> &accounts);
    // One row. `regionIcons` maps region codes to the asset paths of their flags; an account
    // without `key` counts as "ru".
    static Row makeRow(Account account, const QStringList &deadAccountIds,
                       const QStringList &brokenAccountIds, bool multiRegion,
                       const QMap<QString, QString> &regionIcons);

    void setAccounts(const QList<Account> &accounts, const QStringList &deadAccountIds,
                     const QStringList &brokenAccountIds, bool multiRegion,
                     const QMap<QString, QString> &regionIcons);

    const QList<Row> &rows() const { return m_rows; }
    std::optional<Account> account(int row) const;
    // The shown row of an account, -1 when it is not shown.
    Q_INVOKABLE int rowOf(const QString &accountId) const;
    // Codes by accountId; accounts missing from it show none.
    void setCodes(QHash<QString, RowCode> codes);
    std::optional<RowCode> code(int row) const;
    int count() const { return int(m_rows.size()); }
    // Rows before the filter.
    int totalCount() const { return int(m_all.size()); }

    // Shows only the rows whose issuer (scope) or name (identity) contains every word of
    // `filter`, in any letter case; an empty filter shows them all.
    void setFilter(const QString &filter);
    QString filter() const { return m_filter; }
    static bool matches(const Row &row, const QString &filter);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void showRows(QList<Row> rows);

    QList<Row> m_rows;
    QList<Row> m_all;
    QString m_filter;
    QHash<QString, RowCode> m_codes;
};

} // namespace qv
