// The burst rule: a pure function of the earlier arrivals, on the app's clock.
#include "domain/sign_in_guard.h"

#include <QTest>

using namespace qv;

namespace {
constexpr qint64 kNow = 1'800'000'000'000;
constexpr qint64 kSec = 1000;
} // namespace

class TestSignInGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void judge_data() {
        QTest::addColumn<QList<qint64>>("secondsAgo");
        QTest::addColumn<bool>("inBurst");
        QTest::addColumn<int>("recentCount");
        using L = QList<qint64>;
        QTest::newRow("first request") << L{} << false << 1;
        QTest::newRow("second within two minutes") << L{10} << false << 2;
        QTest::newRow("third within two minutes") << L{100, 5} << true << 3;
        QTest::newRow("fifth") << L{90, 60, 30, 1} << true << 5;
        QTest::newRow("oldest exactly two minutes ago") << L{120, 5} << false << 2;
        QTest::newRow("three spread over ten minutes") << L{600, 300} << false << 1;
        QTest::newRow("many old, one recent") << L{3600, 1800, 900, 130, 10} << false << 2;
        // A clock set back leaves earlier times in the future: they count as now.
        QTest::newRow("times ahead of the clock") << L{-30, -10} << true << 3;
    }
    void judge() {
        QFETCH(QList<qint64>, secondsAgo);
        QFETCH(bool, inBurst);
        QFETCH(int, recentCount);
        QList<qint64> arrivals;
        for (qint64 ago : secondsAgo)
            arrivals.append(kNow - ago * kSec);
        const sign_in_guard::Verdict verdict = sign_in_guard::judge(arrivals, kNow);
        QCOMPARE(verdict.inBurst, inBurst);
        QCOMPARE(verdict.recentCount, recentCount);
    }

    // Just inside the window by a millisecond still counts.
    void windowEdge() {
        QVERIFY(sign_in_guard::judge({kNow - sign_in_guard::burstWindowMs + 1, kNow - 1}, kNow).inBurst);
        QVERIFY(!sign_in_guard::judge({kNow - sign_in_guard::burstWindowMs, kNow - 1}, kNow).inBurst);
    }
};

QTEST_GUILESS_MAIN(TestSignInGuard)
#include "tst_sign_in_guard.moc"
