/*
 * Edits a copy of an account's issuer and name and lets the bloc carry out the rename. ask()
 * pushes the dialog and waits for its route; a successful save closes that route with the new id,
 * while a refused or failed one leaves it open with a message key. m_busy holds off a second save,
 * and cancelling, while a rename is running.
 */
#include "ui/accounts/widgets/rename_account_dialog.h"

#include "navigation/navigator.h"
#include "navigation/screen_layer.h"
#include "ui/bloc/account_bloc.h"
#include "utils/otpauth_migration/external_account.h"

#include <QDebug>

namespace qv {

// The two text fields read m_account, not the parameter, which has been moved from by then; this
// relies on m_account being declared before them.
RenameAccountDialog::RenameAccountDialog(Account account, QPointer<AccountBloc> bloc, QObject *parent)
    : QObject(parent)
    , m_account(std::move(account))
    , m_bloc(std::move(bloc))
    , m_issuer(m_account.scope.value_or(QString()))
    , m_name(m_account.identity.value_or(QString())) {}

void RenameAccountDialog::setIssuer(const QString &issuer) {
    if (issuer == m_issuer)
        return;
    m_issuer = issuer;
    Q_EMIT changed();
}

void RenameAccountDialog::setName(const QString &name) {
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void RenameAccountDialog::save() {
    if (!m_busy)
        saveNow();
}

QCoro::Task<void> RenameAccountDialog::saveNow() {
    // The dialog can be destroyed while the rename is awaited, so no member may be touched
    // afterwards until this pointer has been checked.
    QPointer<RenameAccountDialog> self(this);
    if (!m_bloc || !m_account.accountId)
        co_return;
    m_busy = true;
    m_errorText.clear();
    Q_EMIT changed();
    using Result = AccountBloc::RenameResult;
    Result result = Result::Missing;
    bool failed = false;
    try {
        result = co_await m_bloc->renameExternalAccount(*m_account.accountId, m_issuer, m_name);
    } catch (const std::exception &e) {
        qWarning().noquote() << "The account could not be renamed:" << e.what();
        failed = true;
    }
    if (!self)
        co_return;
    m_busy = false;
    if (failed) {
        m_errorText = QStringLiteral("main.account.rename_failed");
    } else {
        switch (result) {
        case Result::Renamed:
            // The id is built from the trimmed fields, so " Bank " and "Bank" give the same
            // answer.
            closeScreenLayer(this, ExternalAccount{m_issuer.trimmed(), m_name.trimmed(), {}, {}}.accountId());
            co_return;
        case Result::Taken:
            m_errorText = QStringLiteral("main.account.rename_taken");
            break;
        case Result::Invalid:
            m_errorText = QStringLiteral("main.account.rename_empty");
            break;
        case Result::Missing:
            m_errorText = QStringLiteral("main.account.rename_missing");
            break;
        }
    }
    Q_EMIT changed();
}

void RenameAccountDialog::cancel() {
    if (!m_busy)
        closeScreenLayer(this);
}

QCoro::Task<std::optional<QString>> RenameAccountDialog::ask(Account account, QPointer<AccountBloc> bloc) {
    Navigator *navigator = Navigator::instance();
    if (!navigator || !bloc)
        co_return std::nullopt;
    auto *dialog = new RenameAccountDialog(std::move(account), bloc);
    const QVariant answer =
        co_await navigator->push(new Route(QString::fromLatin1(viewName), Route::Dialog, dialog));
    // Cancelling closes the route without a value, so the type check tells it apart from an id.
    if (answer.userType() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer.toString();
}

} // namespace qv
