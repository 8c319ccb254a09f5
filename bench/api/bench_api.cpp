// A signed /requests round trip on loopback TLS: the client's time per call once its connection
// is open, beside curl sending the same request to the same stand-in over one kept-alive
// connection (the client's policy too: an idle pooled connection is reused). Both are medians
// over the calls after the first. A GET of /settings beside it separates the cost of the
// body-carrying POST from the client's fixed cost per call. Goal for both: at most 1.2x curl.

#include "data/source/remote/remote_data_source.h"
#include "task_runner.h"
#include "temp_dirs.h"
#include "tools/standin/standin.h"
#include "utils/support/signature.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace qv;

namespace {

struct Setup {
    test::TempDataDirs dirs;
    std::unique_ptr<standin::StandIn> standin;
    standin::AccountInfo account;
    QString sign;
    QString base;
};

Setup *g_setup = nullptr;
std::vector<double> g_client;   // µs per signed POST
std::vector<double> g_settings; // µs per GET

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_SignedRequests(benchmark::State &state) {
    Setup &s = *g_setup;
    RemoteDataSource api;
    const QString id = QString::fromStdString(s.account.accountId);
    const QString device = QString::fromStdString(s.account.deviceId);
    test::runTask(api.getRequests(id, s.sign, device, s.base)); // opens the connection
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto list = test::runTask(api.getRequests(id, s.sign, device, s.base));
        const auto t1 = std::chrono::steady_clock::now();
        if (!list)
            state.SkipWithError("the stand-in refused the call");
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        g_client.push_back(seconds * 1e6);
    }
}
BENCHMARK(BM_SignedRequests)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_SettingsGet(benchmark::State &state) {
    Setup &s = *g_setup;
    RemoteDataSource api;
    const QString device = QString::fromStdString(s.account.deviceId);
    test::runTask(api.getCustomerSettings(device, std::nullopt, s.base));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto settings = test::runTask(api.getCustomerSettings(device, std::nullopt, s.base));
        const auto t1 = std::chrono::steady_clock::now();
        if (!settings)
            state.SkipWithError("no settings");
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        g_settings.push_back(seconds * 1e6);
    }
}
BENCHMARK(BM_SettingsGet)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// curl, one process, `count` transfers of the same request on one connection; µs per transfer.
// A null body makes a GET.
std::vector<double> curlTimes(const Setup &s, const QString &url, const QByteArray &body, int count) {
    QTemporaryFile bodyFile;
    bodyFile.open();
    bodyFile.write(body);
    bodyFile.flush();
    QStringList args = {"-s", "--cacert", s.standin->certificates().caFile(), "-w", "%{time_total}\\n"};
    if (!body.isNull())
        args << "-H"
             << "Content-Type: application/json; charset=utf-8"
             << "--data-binary"
             << "@" + bodyFile.fileName();
    for (int i = 0; i < count; ++i)
        args << "-o"
             << "/dev/null" << url;
    QProcess curl;
    curl.start("curl", args);
    curl.waitForFinished(120000);
    std::vector<double> times;
    for (const QByteArray &line : curl.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            times.push_back(line.toDouble() * 1e6);
    if (!times.empty())
        times.erase(times.begin()); // the first one also opens the connection
    return times;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    Setup setup;
    setup.standin = std::make_unique<standin::StandIn>();
    setup.standin->exportEnvironment();
    setup.account = setup.standin->ru().service().enrollDirect();
    setup.sign = getHmacSHA256(QString::fromStdString(setup.account.accountId + ":" + setup.account.deviceId),
                               QString::fromStdString(setup.account.signingKey));
    setup.base = QString::fromStdString(setup.standin->ru().baseUrl());
    g_setup = &setup;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto calls = setup.standin->ru().calls("requests");
    if (calls.empty())
        return 1;
    const double post = median(g_client), get = median(g_settings);
    const double curlPost =
        median(curlTimes(setup, setup.base + "/requests", QByteArray::fromStdString(calls.back().body), 200));
    const double curlGet = median(
        curlTimes(setup, setup.base + "/settings?deviceId=" + QString::fromStdString(setup.account.deviceId),
                  QByteArray(), 200));
    std::printf("\nloopback TLS, kept-alive connection, median per call after the first (us)\n");
    std::printf("%-34s %10s %10s %8s\n", "", "client", "curl", "ratio");
    std::printf("%-34s %10.1f %10.1f %7.2fx  (goal: at most 1.2x)\n", "signed POST /requests", post, curlPost,
                curlPost > 0 ? post / curlPost : 0.0);
    std::printf("%-34s %10.1f %10.1f %7.2fx  (goal: at most 1.2x)\n", "GET /settings (no body)", get, curlGet,
                curlGet > 0 ? get / curlGet : 0.0);
    return 0;
}
