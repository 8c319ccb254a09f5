// The transport under a misbehaving service: calls a region holds past the limit must not stall
// any other call, must end on their own, answers have a size cap, and no failure log line
// carries a key, a signature or a body.

#include "task_runner.h"
#include "temp_dirs.h"

#include "data/source/remote/remote_data_source.h"
#include "tools/standin/standin.h"
#include "utils/network/http_transport.h"
#include "utils/support/errors.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QTest>

#include <memory>

using namespace qv;
using namespace std::chrono_literals;
using standin::Fault;

namespace {

// The URL text a region or stand-in part hands out.
QString url(const std::string &text) {
    return QString::fromStdString(text);
}

struct Outcome {
    bool done = false;
    QString failure;
    qint64 elapsedMs = 0;
};

// Starts the task at once and records how it ended, for calls that run side by side.
template <typename T> QCoro::Task<void> track(QCoro::Task<T> task, std::shared_ptr<Outcome> out) {
    QElapsedTimer timer;
    timer.start();
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        out->failure = QString::fromUtf8(e.what());
    }
    out->elapsedMs = timer.elapsed();
    out->done = true;
}

template <typename Predicate> bool waitFor(Predicate ready, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QStringList g_log;
QMutex g_logMutex;

void keepMessage(QtMsgType, const QMessageLogContext &context, const QString &text) {
    QMutexLocker lock(&g_logMutex);
    g_log << QString::fromUtf8(context.category ? context.category : "") + QLatin1Char(' ') + text;
}

} // namespace

class TestRemoteTransport : public QObject {
    Q_OBJECT

    test::TempDataDirs m_dirs;
    std::unique_ptr<standin::StandIn> m_standin;

private Q_SLOTS:
    void initTestCase() {
        m_standin = std::make_unique<standin::StandIn>();
        m_standin->exportEnvironment();
    }

    void init() {
        for (const std::string &code : standin::StandIn::regionCodes()) {
            m_standin->region(code).clearFaults();
            m_standin->region(code).clearCalls();
        }
    }

    // More held calls than any connection pool has connections: the region's other calls and
    // the other regions still answer at once, and the held calls end on their own, their
    // connections closed by the client, within the bound.
    void heldCallsStallNothingAndEndOnTheirOwn() {
        constexpr int held = 10;
        const auto limit = 1000ms;
        const auto saved = RemoteDataSource::requestTimeout();
        RemoteDataSource::setRequestTimeout(limit);
        auto &ru = m_standin->ru();
        Fault hold;
        hold.hold = true;
        hold.times = held;
        ru.setFault("requests", hold);

        RemoteDataSource api;
        const QString base = url(ru.baseUrl());
        QElapsedTimer sinceStart;
        sinceStart.start();
        std::vector<std::shared_ptr<Outcome>> heldCalls;
        std::vector<QCoro::Task<void>> running;
        for (int i = 0; i < held; ++i) {
            heldCalls.push_back(std::make_shared<Outcome>());
            running.push_back(track(api.getRequests("a", "s", "d", base), heldCalls.back()));
        }
        QVERIFY(waitFor([&] { return ru.heldNow() == held; }, 5s));
        QVERIFY(waitFor(
            [&] { return std::all_of(heldCalls.begin(), heldCalls.end(), [](auto &o) { return o->done; }); },
            limit + 2s));
        for (const auto &o : heldCalls) {
            QCOMPARE(o->failure, QStringLiteral("Network Exception"));
            QVERIFY2(o->elapsedMs >= limit.count() - 10, qPrintable(QString::number(o->elapsedMs)));
        }
        QCOMPARE(ru.heldNow(), held); // past the limit and still held: not cancelled

        // Past the limit, the held calls still running: every other call goes straight through.
        struct Other {
            const char *what;
            std::shared_ptr<Outcome> outcome;
        };
        std::vector<Other> others;
        auto start = [&](const char *what, auto task) {
            others.push_back({what, std::make_shared<Outcome>()});
            running.push_back(track(std::move(task), others.back().outcome));
        };
        start("ru settings", api.getCustomerSettings(QStringLiteral("d"), std::nullopt, base));
        start("ru keys", api.getKeys("a", "s", "d", base));
        start("ru logo", api.getLogo(url(ru.logoBaseUrl()) + "/none"));
        for (const char *code : {"kz", "dev"}) {
            const QString other = url(m_standin->region(code).baseUrl());
            start(code, api.getRequests("a", "s", "d", other));
        }
        QVERIFY(waitFor(
            [&] {
                return std::all_of(others.begin(), others.end(), [](auto &o) { return o.outcome->done; });
            },
            limit));
        for (const Other &o : others) {
            QVERIFY2(o.outcome->failure.isEmpty(), o.what);
            QVERIFY2(
                o.outcome->elapsedMs < 500,
                qPrintable(
                    QStringLiteral("%1 took %2 ms").arg(QLatin1String(o.what)).arg(o.outcome->elapsedMs)));
        }
        QCOMPARE(ru.heldNow(), held);

        // The abandoned calls are cut by the client after abandonFactor times the limit.
        const auto bound = limit * net::abandonFactor + 1s;
        QVERIFY(waitFor([&] { return ru.heldClosedByClient() == held; }, bound));
        QVERIFY2(sinceStart.elapsed() < bound.count(), qPrintable(QString::number(sinceStart.elapsed())));
        QCOMPARE(ru.heldNow(), 0);
        QVERIFY(waitFor([] { return net::runningCalls() == 0; }, 1s));
        RemoteDataSource::setRequestTimeout(saved);
    }

    // The end of the program with a call held by the server: the waiting caller is resumed with
    // a failure at once: left waiting, it would never resume once the event loop is gone.
    void abandonedCallsResumeTheirCallers() {
        auto &ru = m_standin->ru();
        Fault hold;
        hold.hold = true;
        ru.setFault("requests", hold);
        RemoteDataSource api;
        auto outcome = std::make_shared<Outcome>();
        auto running = track(api.getRequests("a", "s", "d", url(ru.baseUrl())), outcome);
        QVERIFY(waitFor([&] { return ru.heldNow() == 1; }, 5s));
        QElapsedTimer clock;
        clock.start();
        net::abandonCalls();
        QVERIFY(outcome->done);
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(outcome->failure, QStringLiteral("Network Exception"));
        QCOMPARE(net::runningCalls(), 0);
    }

    // A server whose certificate no trusted CA signed is refused, although it answers well.
    void serverOutsideTheTrustedCasIsRefused() {
        standin::Certificates otherCa;
        standin::StandIn stranger(otherCa);
        RemoteDataSource api;
        QString failure;
        try {
            test::runTask(
                api.getCustomerSettings(QStringLiteral("d"), std::nullopt, url(stranger.ru().baseUrl())));
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        QCOMPARE(failure, QStringLiteral("Network Exception"));
        QVERIFY(stranger.ru().calls().empty());
        // The trusted stand-in still answers.
        QVERIFY(test::runTask(
            api.getCustomerSettings(QStringLiteral("d"), std::nullopt, url(m_standin->ru().baseUrl()))));
    }

    // Answers over the cap fail like a broken connection; a logo may be bigger than an API
    // answer.
    void answerBodiesHaveACap_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("settings at the cap") << "settings" << net::kMaxApiAnswer << true;
        QTest::newRow("settings over the cap") << "settings" << net::kMaxApiAnswer + 1 << false;
        QTest::newRow("logo at its cap") << "logo" << net::kMaxLogo << true;
        QTest::newRow("logo over its cap") << "logo" << net::kMaxLogo + 1 << false;
    }
    void answerBodiesHaveACap() {
        QFETCH(QString, endpoint);
        QFETCH(qint64, size);
        QFETCH(bool, read);
        auto &ru = m_standin->ru();
        // A valid settings answer padded with white space to the size.
        std::string text = "{\"success\":true,\"model\":{}}";
        text.append(std::size_t(size) - text.size(), ' ');
        Fault f;
        f.body = text;
        ru.setFault(endpoint.toStdString(), f);
        RemoteDataSource api;
        QString failure;
        try {
            if (endpoint == "logo") {
                const auto bytes = test::runTask(api.getLogo(url(ru.logoBaseUrl()) + "/x"));
                QVERIFY(bytes);
                QCOMPARE(bytes->size(), size);
            } else {
                QVERIFY(test::runTask(
                    api.getCustomerSettings(QStringLiteral("d"), std::nullopt, url(ru.baseUrl()))));
            }
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        QCOMPARE(failure, read ? QString() : QStringLiteral("Network Exception"));
    }

    // A malformed answer that quotes a key, and a failed signed call: with every debug category
    // on, no line holds the key, the signature or the request body.
    void failureLogsHoldNoSecrets() {
        auto &ru = m_standin->ru();
        const QString secretKey = QStringLiteral("c2VjcmV0LXNpZ25pbmcta2V5LXZhbHVl");
        const QString signature = QStringLiteral("U2lnbmF0dXJlVGhhdE11c3ROb3RMZWFr");
        Fault broken;
        broken.body =
            "{\"success\":true,\"model\":{\"signingKey\":\"" + secretKey.toStdString() + "\" oops}}";
        ru.setFault("account", broken);
        Fault cut;
        cut.drop = true;
        ru.setFault("confirm", cut);

        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        g_log.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        RemoteDataSource api;
        QString keysFailure, confirmFailure;
        try {
            test::runTask(api.getKeys("acc", signature, "dev1", url(ru.baseUrl())));
        } catch (const std::exception &e) {
            keysFailure = QString::fromUtf8(e.what());
        }
        try {
            test::runTask(api.confirmKeys("acc", signature, "dev1", url(ru.baseUrl())));
        } catch (const std::exception &e) {
            confirmFailure = QString::fromUtf8(e.what());
        }
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());

        QCOMPARE(keysFailure, QStringLiteral("Network Exception"));
        QCOMPARE(confirmFailure, QStringLiteral("Network Exception"));
        QVERIFY2(!g_log.isEmpty(), "the failures are logged"); // so the check below means something
        for (const QString &line : std::as_const(g_log)) {
            QVERIFY2(!line.contains(secretKey.left(12)), qPrintable(line));
            QVERIFY2(!line.contains(signature.left(12)), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("AccountId")), qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestRemoteTransport)
#include "tst_remote_transport.moc"
