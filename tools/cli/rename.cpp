/*
 * Runs one rename from the command line: takes the data lock, lets the account bloc do the work,
 * then turns its result into a line of text and an exit status. Success goes to out, refusals to
 * err.
 */
#include "rename.h"

#include "ui/bloc/account_bloc.h"
#include "utils/otpauth_migration/external_account.h"
#include "utils/storage/data_lock.h"

namespace qv::cli {

QCoro::Task<int> renameCommand(QString id, QString issuer, QString name, TakeLock takeLock, QTextStream &out,
                               QTextStream &err) {
    constexpr int kBadInput = 1;
    DataLock lock;
    // The lock object lives in the coroutine frame, so it outlasts the rename below.
    if (const int status = co_await takeLock(lock); status != 0)
        co_return status;
    AccountBloc bloc;
    using Result = AccountBloc::RenameResult;
    const Result result = co_await bloc.renameExternalAccount(id, issuer, name);
    switch (result) {
    case Result::Renamed:
        // The new ID is computed from the trimmed issuer and name alone; the other two fields stay
        // empty.
        out << "renamed " << id << " to "
            << ExternalAccount{issuer.trimmed(), name.trimmed(), {}, {}}.accountId() << '\t'
            << issuer.trimmed() << '\t' << name.trimmed() << '\n';
        co_return 0;
    case Result::Taken:
        err << "quorvant-cli: another account is already named " << issuer.trimmed() << ':' << name.trimmed()
            << Qt::endl;
        break;
    case Result::Missing:
        err << "quorvant-cli: no external account with ID " << id << " (see quorvant-cli list)" << Qt::endl;
        break;
    case Result::Invalid:
        err << "quorvant-cli: the issuer and the name cannot both be empty" << Qt::endl;
        break;
    }
    co_return kBadInput;
}

} // namespace qv::cli
