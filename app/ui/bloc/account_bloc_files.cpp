#include "ui/bloc/account_bloc.h"

#include "data/database/database.h"
#include "data/models/account_secret.h"
#include "utils/account_files/backup_file.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/otp_generator.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <exception>
#include <memory>

namespace qv {

namespace {

// Runs `work` on a thread of its own and waits for it on the event loop. The thread's end is
// awaited through a timer this frame owns, so the wait always resumes; the work is never given
// up (the key derivation is bounded by the file's checked parameters), so its result or its
// exception always arrives.
template <typename T, typename Work> QCoro::Task<T> runAside(Work work) {
    struct Outcome {
        QMutex mutex;
        std::optional<T> value;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    QThread *worker = QThread::create([outcome, work = std::move(work)]() mutable {
        std::optional<T> value;
        std::exception_ptr failure;
        try {
            value.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
        QMutexLocker lock(&outcome->mutex);
        outcome->value = std::move(value);
        outcome->failure = failure;
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    QTimer done;
    done.setSingleShot(true);
    QObject::connect(
        worker, &QThread::finished, &done, [&done] { done.start(0); }, Qt::QueuedConnection);
    worker->start();
    co_await qCoro(&done, &QTimer::timeout);
    QMutexLocker lock(&outcome->mutex);
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    co_return std::move(*outcome->value);
}

// What a task threw, or null (a task's own result cannot be an exception_ptr).
struct Attempt {
    std::exception_ptr failure;
};

QCoro::Task<Attempt> attempt(QCoro::Task<void> task) {
    Attempt outcome;
    try {
        co_await std::move(task);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// The stored external accounts with their secrets, in list order, and how many have no secret.
QCoro::Task<AccountBloc::BackupContents> storedExternals() {
    SecureKeyValueStorage &store = SecureKeyValueStorage::instance();
    AccountBloc::BackupContents contents;
    const QString key = QStringView(kExternalAccountKey).toString();
    const QList<Account> rows = co_await DatabaseProvider::db().getAccounts(key);
    for (const Account &row : rows) {
        QCoro::Task<std::optional<QString>> reading = readAccountSecret(store, row);
        const std::optional<QString> secret = co_await std::move(reading);
        if (!secret) {
            ++contents.leftOut;
            continue;
        }
        ExternalAccount account;
        account.issuer = row.scope.value_or(QString());
        account.name = row.identity.value_or(QString());
        account.secret = *secret;
        account.parameters = row.deviceId.value_or(QStringLiteral("sha1:6:30"));
        contents.accounts.append(std::move(account));
    }
    co_return contents;
}

} // namespace

QCoro::Task<AccountBloc::BackupContents> AccountBloc::backupContents() {
    co_await finishInterruptedSave();
    co_return co_await storedExternals();
}

QCoro::Task<RestorePlan> AccountBloc::planFileRestore(AccountsFile file) {
    const BackupContents stored = co_await storedExternals();
    co_return planRestore(file, stored.accounts);
}

QCoro::Task<RestorePlan> AccountBloc::restoreFromFile(AccountsFile file) {
    QPointer<AccountBloc> self(this);
    // Finished first, so the plan is made against what is really stored.
    co_await finishInterruptedSave();
    // Tasks are made before each co_await: g++ 12 miscompiles temporaries made inside it.
    QCoro::Task<RestorePlan> planning = planFileRestore(std::move(file));
    RestorePlan plan = co_await std::move(planning);
    const QList<ExternalAccount> toStore = plan.stored();
    std::exception_ptr failure;
    if (!toStore.isEmpty()) {
        QCoro::Task<Attempt> saving = attempt(saveExternalAccounts(toStore));
        failure = (co_await std::move(saving)).failure;
    }
    // Published after a failure too: the list shows what the store holds.
    if (self)
        co_await fetchAccounts();
    if (failure)
        std::rethrow_exception(failure);
    co_return plan;
}

QCoro::Task<AccountsFileResult> AccountBloc::readAccountsFileAside(QByteArray bytes,
                                                                   std::optional<QString> password) {
    auto work = [bytes = std::move(bytes), password = std::move(password)] {
        return readAccountsFile(bytes, password);
    };
    QCoro::Task<AccountsFileResult> reading = runAside<AccountsFileResult>(std::move(work));
    co_return co_await std::move(reading);
}

QCoro::Task<QByteArray> AccountBloc::writeBackupAside(QList<ExternalAccount> accounts, QString password) {
    auto work = [accounts = std::move(accounts), password = std::move(password)] {
        return writeBackup(accounts, password);
    };
    QCoro::Task<QByteArray> writing = runAside<QByteArray>(std::move(work));
    co_return co_await std::move(writing);
}

} // namespace qv
