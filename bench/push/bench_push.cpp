// Latency of a pushed sign-in request: from the relay writing the frame to the Notify call
// arriving at the notification service, on loopback (wss relay of the stand-in, private
// dbus-daemon). Between frames the sheet is closed through a notification action that sends no
// answer, so each frame opens a fresh sheet without a CloseNotification first.
//
//   bench_push [frames]     (200 by default; 10 more are sent first to warm up)

#include "push_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace qv;
using namespace qv::test;

namespace {

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop until `done`, blocking in the loop between events. (QTest::qWaitFor sleeps
// 10 ms between its rounds, which would show up in every hop measured here.)
template <typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int warmUp = 10;

    PushFixture f;
    if (!f.startBus()) {
        std::fprintf(stderr, "no private bus: %s\n", qPrintable(f.bus.error()));
        return 1;
    }
    f.startAll();
    const standin::AccountInfo account = f.seed("ru");
    const QString token = QStringLiteral("bench-token");
    store(QStringLiteral("androidPushClientToken"), token);
    PushService &service = f.makeService();
    runTask(service.initialise(nullptr));
    if (!waitUntil([&] { return service.isConnected && f.relay->connectionCount(token) == 1; }, 5000)) {
        std::fprintf(stderr, "the push service did not connect to the relay\n");
        return 1;
    }

    std::vector<double> latenciesMs;
    for (int i = 0; i < warmUp + frames; ++i) {
        const QByteArray frame = QByteArray::fromStdString(
            signInFrame(QStringLiteral("bench-%1").arg(i), account.accountId).dump());
        const int before = f.notifications->notifyArrivalNs.size();
        const qint64 sent = nowNs();
        f.relay->sendFrame(token, frame);
        if (!waitUntil([&] { return f.notifications->notifyArrivalNs.size() > before; }, 5000)) {
            std::fprintf(stderr, "frame %d: no Notify\n", i);
            return 1;
        }
        const qint64 arrived = f.notifications->notifyArrivalNs.at(before);
        if (i >= warmUp)
            latenciesMs.push_back(double(arrived - sent) / 1e6);
        // Close the sheet without an answer before the next frame.
        if (!waitUntil([&] { return service.notificationId.has_value(); }, 5000)) {
            std::fprintf(stderr, "frame %d: no notification id\n", i);
            return 1;
        }
        f.notifications->emitActionInvoked(quint32(service.notificationId.value_or(0)),
                                           QStringLiteral("dismiss"));
        if (!waitUntil([&] { return !service.isRequestShown() && f.navigator->depth() == 1; }, 5000)) {
            std::fprintf(stderr, "frame %d: the sheet did not close\n", i);
            return 1;
        }
    }

    std::printf("frames %zu  median %.3f ms  p99 %.3f ms  min %.3f ms  max %.3f ms\n", latenciesMs.size(),
                percentile(latenciesMs, 0.5), percentile(latenciesMs, 0.99),
                *std::min_element(latenciesMs.begin(), latenciesMs.end()),
                *std::max_element(latenciesMs.begin(), latenciesMs.end()));
    f.stopAll();
    return 0;
}
