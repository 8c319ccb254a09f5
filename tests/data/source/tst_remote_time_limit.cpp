// The real ten-second limit, once: a held answer reaches callers as "Network Exception", and the
// removal of an account as "Timeout Exception". Both calls wait side by side, so the test waits
// the limit only once.

#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/database.h"
#include "data/source/remote/remote_data_source.h"
#include "tools/standin/standin.h"
#include "utils/support/errors.h"

#include <QElapsedTimer>
#include <QTest>

using namespace qv;
using namespace std::chrono_literals;

namespace {

struct Outcome {
    // Stays empty when the call returns without throwing, so comparing it with a message also
    // proves that the call failed.
    QString failure;
    qint64 elapsedMs = 0;
};

// A QCoro task starts running when it is called, so the clock starts here and not when the result
// is awaited. The exception becomes data, so one failed call does not keep the other from being
// reported.
template <typename T> QCoro::Task<Outcome> measure(QCoro::Task<T> task) {
    QElapsedTimer timer;
    timer.start();
    Outcome outcome;
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        outcome.failure = QString::fromUtf8(e.what());
    }
    outcome.elapsedMs = timer.elapsed();
    co_return outcome;
}

// Awaiting in turn adds no time, because both tasks are already running: two 10 s waits end after
// about 10 s, not 20 s.
QCoro::Task<std::pair<Outcome, Outcome>> both(QCoro::Task<Outcome> first, QCoro::Task<Outcome> second) {
    const Outcome a = co_await std::move(first);
    const Outcome b = co_await std::move(second);
    co_return std::make_pair(a, b);
}

} // namespace

class TestRemoteTimeLimit : public QObject {
    Q_OBJECT

    test::TempDataDirs m_dirs;

private Q_SLOTS:
    void heldAnswersRunIntoTheTenSecondLimit() {
        // The delay and the bounds below are chosen around this value and must change with it.
        QCOMPARE(RemoteDataSource::requestTimeout(), std::chrono::milliseconds(10000));
        standin::StandIn service;
        service.exportEnvironment();
        standin::Fault hold;
        // Longer than the 13 s upper bound, so a call that waited for the held answer would fail
        // the elapsed check.
        hold.delay = 14s;
        service.ru().setFault("requests", hold);
        service.ru().setFault("remove", hold);

        RemoteDataSource api;
        const QString base = QString::fromStdString(service.ru().baseUrl());
        auto requests = measure(api.getRequests("a", "s", "d", base));
        auto removal = measure(api.removeAccount("a", "s", QStringLiteral("d"), base));
        const auto [polled, removed] = test::runTask(both(std::move(requests), std::move(removal)), 15s);

        QCOMPARE(polled.failure, QStringLiteral("Network Exception"));
        QCOMPARE(removed.failure, QStringLiteral("Timeout Exception"));
        for (const Outcome &o : {polled, removed}) {
            // The lower bound leaves 10 ms for timer inaccuracy.
            QVERIFY2(o.elapsedMs >= 9990 && o.elapsedMs < 13000, qPrintable(QString::number(o.elapsedMs)));
        }
    }
};

QTEST_GUILESS_MAIN(TestRemoteTimeLimit)
#include "tst_remote_time_limit.moc"
