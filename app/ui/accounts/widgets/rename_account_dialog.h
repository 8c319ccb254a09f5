#pragma once

#include "data/models/account.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {

class AccountBloc;

// The dialog that gives an external account a new issuer and name. It stays open with a message
// when the rename cannot be done (the label is taken, both fields are empty, the save failed).
class RenameAccountDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString issuer READ issuer WRITE setIssuer NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    // Localisation key of why the last save did not happen; empty otherwise.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    static constexpr const char *viewName = "RenameAccountDialog";

    RenameAccountDialog(Account account, QPointer<AccountBloc> bloc, QObject *parent = nullptr);

    QString issuer() const { return m_issuer; }
    QString name() const { return m_name; }
    void setIssuer(const QString &issuer);
    void setName(const QString &name);
    QString errorText() const { return m_errorText; }
    bool busy() const { return m_busy; }

    // Renames; closes the dialog with the account's new id once done.
    Q_INVOKABLE void save();
    QCoro::Task<void> saveNow();
    Q_INVOKABLE void cancel();

    // Shows the dialog; the renamed account's new id, or none when it was cancelled.
    static QCoro::Task<std::optional<QString>> ask(Account account, QPointer<AccountBloc> bloc);

Q_SIGNALS:
    void changed();

private:
    Account m_account;
    QPointer<AccountBloc> m_bloc;
    QString m_issuer;
    QString m_name;
    QString m_errorText;
    bool m_busy = false;
};

} // namespace qv
