/*
 * Checks the support helpers: delivery through Stream, JSON decoding and lookup, and the runTask
 * helper that drives coroutines to their end. Stream hands values over from the event loop, so
 * those tests publish, call test::spin() and only then look at what arrived. The JSON tests mostly
 * compare serialized text, which makes the order of members count as well as their values. The
 * tests share no state.
 */
#include "task_runner.h"

#include "utils/support/errors.h"
#include "utils/support/json_functions.h"
#include "utils/support/stream.h"

#include <QtTest>

#include <qcoro/qcorotimer.h>

using namespace qv;

class TestSupport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void streamDeliversLaterToListenersPresentAtPublish() {
        Stream<int> s;
        QList<int> first, second;
        auto a = s.listen([&](int v) { first << v; });
        s.add(1);
        QVERIFY(first.isEmpty()); // never within the publishing call
        // This listener joins after 1 was published but before it is delivered. The listeners are
        // fixed at add(), so 1 goes to the first only and 2 to both.
        auto b = s.listen([&](int v) { second << v; });
        s.add(2);
        test::spin();
        QCOMPARE(first, (QList<int>{1, 2}));
        QCOMPARE(second, (QList<int>{2})); // late listener sees only later values
    }

    void streamValuesWithoutListenersAreLost() {
        Stream<int> s;
        s.add(1);
        QList<int> got;
        auto sub = s.listen([&](int v) { got << v; });
        // Spinning first gives a wrongly kept value the chance to arrive; without it the check
        // would pass for any stream.
        test::spin();
        QVERIFY(got.isEmpty());
    }

    void cancelledOrClosedStreamDeliversNothing() {
        Stream<int> s;
        QList<int> got;
        auto sub = s.listen([&](int v) { got << v; });
        s.add(1);
        sub.cancel(); // cancelled before delivery: the pending value is dropped too
        test::spin();
        QVERIFY(got.isEmpty());

        // A fresh subscription, so that silence from here on is due to close() and not to the
        // cancel above.
        auto sub2 = s.listen([&](int v) { got << v; });
        s.close();
        s.add(3);
        test::spin();
        QVERIFY(got.isEmpty());
    }

    void streamDestroyedBeforeDelivery() {
        QList<int> got;
        // Declared outside the block so that the subscription outlives its stream. The delivery
        // still pending and the later end of sub must both cope with a stream that is gone.
        Subscription sub;
        {
            Stream<int> s;
            sub = s.listen([&](int v) { got << v; });
            s.add(1);
        }
        test::spin();
        QVERIFY(got.isEmpty());
    }

    void convertMap_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The two spellings become one member: the name and place come from "Success", the value
        // false from the later "success".
        QTest::newRow("first spelling, last value") << R"({"Success":true,"success":false,"b":1})"
                                                    << R"({"Success":false,"b":1})";
        QTest::newRow("nested and in lists") << R"({"Model":{"ID":1,"id":2},"L":[{"A":1,"a":3}]})"
                                             << R"({"Model":{"ID":2},"L":[{"A":3}]})";
        // A map sorted by name would give M, a, z, so this row fails if Json stops keeping
        // insertion order.
        QTest::newRow("order kept") << R"({"z":1,"a":2,"M":3})"
                                    << R"({"z":1,"a":2,"M":3})";
    }
    void convertMap() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(jsonCompact(jsonDecodeUnc(input)), expected);
        // The second route parses first, which keeps both spellings, and merges afterwards; it
        // must agree with merging while decoding. The qv:: is needed because this method's own
        // name hides the free function.
        QCOMPARE(jsonCompact(qv::convertMap(Json::parse(input.toStdString()))), expected);
    }

    void uncLookupIgnoresCase() {
        // The Cyrillic name shows that folding case is not limited to ASCII.
        const Json j = jsonDecodeUnc(QStringLiteral(R"({"SuCCess":true,"Модель":1})"));
        QVERIFY(uncGet(j, "success"));
        QVERIFY(uncGet(j, "SUCCESS")->get<bool>());
        QVERIFY(uncGet(j, "модель"));
        QVERIFY(!uncGet(j, "model"));
        QVERIFY(!jsonGet(j, "success")); // exact-case lookup stays exact
    }

    void decodeFailures() {
        // Well-formed JSON whose top level is not an object is a TypeError; text that cannot be
        // parsed is a FormatException.
        QVERIFY_EXCEPTION_THROWN(jsonDecodeUnc(QStringLiteral("[1,2]")), TypeError);
        QVERIFY_EXCEPTION_THROWN(jsonDecodeUnc(QStringLiteral("{\"a\":")), FormatException);
        QVERIFY_EXCEPTION_THROWN(jsonDecodeUnc(QStringLiteral("")), FormatException);
        // Correct by JSON grammar but too large for a double; it has to surface as the same
        // exception as broken text.
        QVERIFY_EXCEPTION_THROWN(jsonDecodeUnc(QStringLiteral("{\"n\":1E99999}")), FormatException);
    }

    // Nesting from outside is bounded in both decoders, at any place in the text; nothing is
    // built (or recursed into) beyond the limit.
    void nestingIsBounded_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("accepted");
        // Built from the constant, so both edge rows move along when the limit is changed.
        QTest::newRow("at the limit") << maxJsonDepth << true;
        QTest::newRow("one beyond") << maxJsonDepth + 1 << false;
        QTest::newRow("a hundred thousand") << 100000 << false;
    }
    void nestingIsBounded() {
        QFETCH(int, depth);
        QFETCH(bool, accepted);
        // The outer object counts as one level.
        const std::string inner = std::string(depth - 1, '[') + std::string(depth - 1, ']');
        // Depth 3 gives {"a":[[]]}: one object and two lists.
        const std::string text = "{\"a\":" + inner + "}";
        if (accepted) {
            // No name repeats here, so merging changes nothing and the library's own parse can
            // serve as the reference for both decoders.
            QCOMPARE(jsonDecodeUnc(text).dump(), Json::parse(text).dump());
            QCOMPARE(jsonDecodeBounded(text).dump(), Json::parse(text).dump());
        } else {
            QVERIFY_EXCEPTION_THROWN(jsonDecodeUnc(text), FormatException);
            QVERIFY_EXCEPTION_THROWN(jsonDecodeBounded(text), FormatException);
        }
    }

    // The exact decoder reads as the library does (a repeated name keeps its first place with the
    // last value); the case-insensitive one merges spellings in one pass over many members.
    void boundedDecodersAgreeWithTheLibrary() {
        const std::string text = R"({"b":1,"a":{"x":[1,{"y":null}]},"b":2,"s":"\u00e9"})";
        QCOMPARE(jsonDecodeBounded(text).dump(), Json::parse(text).dump());
        std::string many = "{";
        for (int i = 0; i < 20000; ++i)
            many +=
                "\"K" + std::to_string(i) + "\":" + std::to_string(i) + ",\"k" + std::to_string(i) + "\":-1,";
        // Closes the text after the loop's trailing comma, and adds the one member that has no
        // second spelling.
        many += "\"end\":0}";
        const Json merged = jsonDecodeUnc(many);
        // The 40001 members written shrink to 20000 merged pairs plus "end".
        QCOMPARE(merged.size(), size_t(20001));
        QCOMPARE(merged.begin().key(), std::string("K0"));
        QCOMPARE(*uncGet(merged, "k19999"), Json(-1));
    }

    void getJsonValue_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // "<none>" for a missing member
        QTest::newRow("one key") << "top"
                                 << R"("T")";
        QTest::newRow("walks objects") << "main.account.add_account"
                                       << R"("Add")";
        // "flat" holds a text, so the walk ends there and returns "F"; the keys x and y are
        // ignored rather than reported as missing.
        QTest::newRow("stops at a text with keys left") << "flat.x.y"
                                                        << R"("F")";
        QTest::newRow("missing") << "main.account.nope"
                                 << "<none>";
        QTest::newRow("object result") << "main.account"
                                       << R"({"add_account":"Add"})";
    }
    void getJsonValue() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const Json map = Json::parse(R"({"top":"T","main":{"account":{"add_account":"Add"}},"flat":"F"})");
        const auto v = qv::getJsonValue(map, path.split(QLatin1Char('.')));
        QCOMPARE(v ? jsonCompact(*v) : QStringLiteral("<none>"), expected);
    }

    // No keys at all is an error, not a request for the whole map.
    void emptyPathFails() { QVERIFY_EXCEPTION_THROWN(qv::getJsonValue(Json::object(), {}), TypeError); }

    void runTaskRethrowsAndHonoursDeadline() {
        auto throwing = []() -> QCoro::Task<int> {
            // Suspending first makes the exception arise later, from the event loop, so runTask
            // has to carry it back to its caller.
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            throw NetworkException();
        };
        QVERIFY_EXCEPTION_THROWN(test::runTask(throwing()), NetworkException);
        auto slow = []() -> QCoro::Task<int> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
            co_return 1;
        };
        // The deadline passes after 20 ms while the task still has about 280 ms to sleep.
        QVERIFY_EXCEPTION_THROWN(test::runTask(slow(), std::chrono::milliseconds(20)),
                                 test::DeadlineExceeded);
        // The task given up on still ends, and its frame with it.
        test::spin(std::chrono::milliseconds(500));
        // Never suspends, so the task is already finished when runTask receives it.
        auto value = []() -> QCoro::Task<int> { co_return 7; };
        QCOMPARE(test::runTask(value()), 7);
    }
};

// Creates a QCoreApplication without a GUI, which supplies the event loop that the timers and
// stream deliveries need.
QTEST_GUILESS_MAIN(TestSupport)
#include "tst_support.moc"
