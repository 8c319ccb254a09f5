// A signed /requests round trip on loopback TLS: the client's time per call once its connection
// is open, beside curl sending the same request to the same stand-in over one kept-alive
// connection (the client's policy too: an idle pooled connection is reused). Both are medians
// over the calls after the first. A GET of /settings beside it separates the cost of the
// body-carrying POST from the client's fixed cost per call. Goal for both: at most 1.2x curl.

#include "task_runner.h"
#include "temp_dirs.h"

#include "data/source/remote/remote_data_source.h"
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
#include <optional>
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

// One call of each kind, in µs; false when the stand-in refused it.
std::optional<double> timedPost(RemoteDataSource &api, const Setup &s) {
    const QString id = QString::fromStdString(s.account.accountId);
    const QString device = QString::fromStdString(s.account.deviceId);
    const auto t0 = std::chrono::steady_clock::now();
    auto list = test::runTask(api.getRequests(id, s.sign, device, s.base));
    const auto t1 = std::chrono::steady_clock::now();
    if (!list)
        return std::nullopt;
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

std::optional<double> timedGet(RemoteDataSource &api, const Setup &s) {
    const QString device = QString::fromStdString(s.account.deviceId);
    const auto t0 = std::chrono::steady_clock::now();
    auto settings = test::runTask(api.getCustomerSettings(device, std::nullopt, s.base));
    const auto t1 = std::chrono::steady_clock::now();
    if (!settings)
        return std::nullopt;
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

template <typename Call> void runCalls(benchmark::State &state, Call call, std::vector<double> &times) {
    RemoteDataSource api;
    call(api, *g_setup); // opens the connection
    for (auto _ : state) {
        const std::optional<double> us = call(api, *g_setup);
        if (!us) {
            state.SkipWithError("the stand-in refused the call");
            break;
        }
        state.SetIterationTime(*us / 1e6);
        times.push_back(*us);
    }
}

void BM_SignedRequests(benchmark::State &state) {
    runCalls(state, timedPost, g_client);
}
BENCHMARK(BM_SignedRequests)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_SettingsGet(benchmark::State &state) {
    runCalls(state, timedGet, g_settings);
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
    // The machine is shared and its load changes by the second: client and curl take turns in
    // short batches, so that both see the same conditions.
    const QByteArray postBody = QByteArray::fromStdString(calls.back().body);
    const QString getUrl =
        setup.base + "/settings?deviceId=" + QString::fromStdString(setup.account.deviceId);
    std::vector<double> curlPosts, curlGets;
    RemoteDataSource api;
    timedPost(api, setup);
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 40; ++i)
            if (auto us = timedPost(api, setup))
                g_client.push_back(*us);
        const auto posts = curlTimes(setup, setup.base + "/requests", postBody, 41);
        curlPosts.insert(curlPosts.end(), posts.begin(), posts.end());
        for (int i = 0; i < 40; ++i)
            if (auto us = timedGet(api, setup))
                g_settings.push_back(*us);
        const auto gets = curlTimes(setup, getUrl, QByteArray(), 41);
        curlGets.insert(curlGets.end(), gets.begin(), gets.end());
    }
    const double post = median(g_client), get = median(g_settings);
    const double curlPost = median(curlPosts), curlGet = median(curlGets);
    std::printf("\nloopback TLS, kept-alive connection, median per call after the first (us)\n");
    std::printf("%-34s %10s %10s %8s\n", "", "client", "curl", "ratio");
    std::printf("%-34s %10.1f %10.1f %7.2fx  (goal: at most 1.2x)\n", "signed POST /requests", post, curlPost,
                curlPost > 0 ? post / curlPost : 0.0);
    std::printf("%-34s %10.1f %10.1f %7.2fx  (goal: at most 1.2x)\n", "GET /settings (no body)", get, curlGet,
                curlGet > 0 ? get / curlGet : 0.0);
    return 0;
}
