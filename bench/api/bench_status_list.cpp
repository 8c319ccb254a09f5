// The status list of a region (/accounts) on the UI thread: the whole refresh step of the
// request cycle (AccountBloc::getAccountsStatus: the answer over loopback TLS from the stand-in,
// its parse and the id -> status map) for lists of N ids, beside the map's member insertion on
// its own, by assignment into the ordered object (what the map was built with before: a linear
// search per insert) and by JsonObjectBuilder (what it is built with now).
//
//     build/bench/api/bench_status_list

#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/database.h"
#include "data/source/remote/remote_data_source.h"
#include "tools/standin/standin.h"
#include "ui/bloc/account_bloc.h"
#include "utils/network/http_transport.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/app_config.h"
#include "utils/support/json_functions.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace qv;

namespace {

struct Setup {
    test::TempDataDirs dirs;
    std::unique_ptr<standin::StandIn> standin;
};

Setup *g_setup = nullptr;

std::string statusId(int i) {
    // The length of the service's UUIDs, and like them different from the first characters on.
    char id[40];
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012d", unsigned(i) * 2654435761u, i);
    return id;
}

Json statusElement(int i) {
    return Json{{"id", statusId(i)}, {"status", "Active"}, {"hasNotification", true}};
}

void BM_InsertByAssignment(benchmark::State &state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        Json statuses = Json::object();
        for (int i = 0; i < n; ++i)
            statuses[statusId(i)] = statusElement(i);
        benchmark::DoNotOptimize(statuses);
    }
}
BENCHMARK(BM_InsertByAssignment)
    ->Arg(1000)
    ->Arg(30000)
    ->Arg(60000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_InsertByBuilder(benchmark::State &state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        JsonObjectBuilder statuses;
        for (int i = 0; i < n; ++i)
            statuses.set(statusId(i), statusElement(i));
        benchmark::DoNotOptimize(statuses.take());
    }
}
BENCHMARK(BM_InsertByBuilder)->Arg(1000)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond);

// The refresh step as the cycle runs it; beyond maxStatusEntries the list is refused, which is
// what the larger sizes time. The answer body cap is raised in step with N so that the size is
// what is measured, not the transport's refusal.
void BM_StatusRefresh(benchmark::State &state) {
    const int n = int(state.range(0));
    // Short entries, so that 60,000 of them fit within the transport's answer cap.
    Json model = Json::array();
    for (int i = 0; i < n; ++i)
        model.push_back(Json{{"id", std::to_string(i)}});
    standin::Fault fault;
    fault.body = Json{{"success", true}, {"model", std::move(model)}}.dump();
    if (qint64(fault.body->size()) > net::kMaxApiAnswer) {
        state.SkipWithError("the body is beyond the transport's cap; the transport refuses it");
        return;
    }
    g_setup->standin->ru().setFault("accounts", fault);
    AccountBloc bloc;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(test::runTask(bloc.getAccountsStatus()));
        } catch (const std::exception &) {
            // Refused: what a list beyond the bound costs.
        }
    }
    state.counters["ids"] = n;
}
BENCHMARK(BM_StatusRefresh)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(1001)
    ->Arg(30000)
    ->Arg(60000)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The phone's data in a temporary folder, the service on loopback, and one service account
    // in ru, so that the refresh asks ru for its list.
    Setup setup{{}, std::make_unique<standin::StandIn>()};
    g_setup = &setup;
    setup.standin->exportEnvironment();
    if (!config::installExtraCa())
        return 1;
    const standin::AccountInfo info = setup.standin->ru().service().enrollDirect();
    Account account;
    account.accountId = QString::fromStdString(info.accountId);
    account.key = QStringLiteral("ru");
    test::runTask(DatabaseProvider::db().addAccount(account));
    test::runTask(SecureKeyValueStorage::instance().write(QStringLiteral("deviceId"),
                                                          QString::fromStdString(info.deviceId)));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
