// Import of a migration payload into the store, end to end: decoding, the encrypted storage
// file's save and the database transaction, then the list refresh.
//
//   bench_import --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/database.h"
#include "platform/plugins/sqlite/sqlite_database.h"
#include "ui/bloc/account_bloc.h"
#include "utils/otpauth_migration/otpauth_migration.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/base32.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

// The data part of a migration link with `count` accounts whose names start at `first`.
QString payload(int count, int first) {
    QRandomGenerator rng(quint32(first + 1));
    QList<MigrationEntry> entries;
    for (int i = first; i < first + count; ++i) {
        QByteArray secret(20, '\0');
        for (char &b : secret)
            b = char(rng.bounded(256));
        entries.append({base32Encode(secret), QStringLiteral("user%1@example.com").arg(i),
                        QStringLiteral("Service %1").arg(i % 7), QStringLiteral("SHA1"), 6, 30});
    }
    const QString link = OtpAuthMigration().encode(entries);
    return link.mid(link.indexOf(QLatin1Char('=')) + 1);
}

// Empties the store in one save and one statement, so that setting up an iteration does not
// take longer than the import it prepares.
QCoro::Task<void> clearStore() {
    SecureKeyValueStorage::Changes removals;
    for (const Account &account : co_await DatabaseProvider::db().getAccounts())
        removals.append({*account.accountId, std::nullopt});
    co_await SecureKeyValueStorage::instance().writeAll(std::move(removals));
    sqlite::Database *db = co_await DatabaseProvider::db().database();
    db->execute(QStringLiteral("DELETE FROM accounts"));
}

// state.range(0): accounts already stored before the 100 are imported.
void importHundred(benchmark::State &state) {
    const int stored = int(state.range(0));
    const QString before = payload(stored, 100000);
    const QString hundred = payload(100, 0);
    AccountBloc bloc;
    for (auto _ : state) {
        state.PauseTiming();
        test::runTask(clearStore(), std::chrono::minutes(5));
        if (stored > 0)
            test::runTask(bloc.importExternalAccounts(before), std::chrono::minutes(5));
        state.ResumeTiming();
        test::runTask(bloc.importExternalAccounts(hundred), std::chrono::minutes(5));
    }
    state.counters["per_account"] = benchmark::Counter(
        double(state.iterations()) * 100, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Where the time goes: the same hundred storage writes and database inserts on their own, one by
// one (the cost of a scanned link each) and in one batch (what the import does).
Account benchAccount(int i) {
    Account account;
    account.accountId = QStringLiteral("bench%1").arg(i);
    account.key = QStringLiteral("otpauth");
    return account;
}

SecureKeyValueStorage::Changes benchSecrets(bool set) {
    SecureKeyValueStorage::Changes changes;
    for (int i = 0; i < 100; ++i)
        changes.append({QStringLiteral("bench%1").arg(i),
                        set ? std::optional<QString>(QStringLiteral("JBSWY3DPEHPK3PXP")) : std::nullopt});
    return changes;
}

void storageWritesOneByOne(benchmark::State &state) {
    SecureKeyValueStorage &storage = SecureKeyValueStorage::instance();
    for (auto _ : state) {
        for (const auto &[key, value] : benchSecrets(true))
            test::runTask(storage.write(key, value));
        state.PauseTiming();
        test::runTask(storage.writeAll(benchSecrets(false)));
        state.ResumeTiming();
    }
}

void storageWriteBatch(benchmark::State &state) {
    SecureKeyValueStorage &storage = SecureKeyValueStorage::instance();
    for (auto _ : state) {
        test::runTask(storage.writeAll(benchSecrets(true)));
        state.PauseTiming();
        test::runTask(storage.writeAll(benchSecrets(false)));
        state.ResumeTiming();
    }
}

void databaseInsertsOneByOne(benchmark::State &state) {
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            test::runTask(DatabaseProvider::db().addAccount(benchAccount(i)));
        state.PauseTiming();
        test::runTask(clearStore());
        state.ResumeTiming();
    }
}

void databaseInsertBatch(benchmark::State &state) {
    QList<Account> accounts;
    for (int i = 0; i < 100; ++i)
        accounts.append(benchAccount(i));
    for (auto _ : state) {
        test::runTask(DatabaseProvider::db().addAccounts(accounts));
        state.PauseTiming();
        test::runTask(clearStore());
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(importHundred)->Arg(0)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(storageWritesOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(storageWriteBatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(databaseInsertsOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(databaseInsertBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    test::TempDataDirs dirs; // never the user's own data
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
