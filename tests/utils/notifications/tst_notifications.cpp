/*
 * Drives the notifications proxy against a recording service on a private message bus and checks
 * what crosses the wire in both directions: the types and texts of outgoing calls, the handling of
 * replies, and which signals are let in. The bus, the service and the client connection are set up
 * once and shared by the tests, while init() puts the service's settings and records back before
 * each test and each data row. Calls made through the proxy end up in the service's lists, where
 * the tests look at the raw message. A test that destroys the service has to put a new one in its
 * place before it ends, because init() uses it without a check.
 */
#include "private_bus.h"
#include "recording_notifications.h"
#include "task_runner.h"

#include "utils/org_freedesktop_notifications.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QtTest>

#include <memory>

using namespace qv;

class TestNotifications : public QObject {
    Q_OBJECT
private:
    // Declared first, so it is destroyed last, after the service and the client connection that
    // use it.
    test::PrivateBus bus;
    // Held by pointer because some tests destroy the service and start another to change the owner
    // of the name.
    std::unique_ptr<test::RecordingNotifications> service;
    // QDBusConnection has no default constructor; this unconnected one holds the place until
    // initTestCase() connects to the private bus.
    QDBusConnection client{QString()};

    // One hint of each wire type in use: string, byte, boolean and string list. The urgency is
    // made a uchar on purpose, since a plain 2 would travel as a 32-bit integer where the
    // freedesktop interface has a byte.
    NotificationHints requestHints() {
        NotificationHints hints;
        hints.add(QStringLiteral("x-nemo-feedback"), QStringLiteral("sms_exists"))
            .add(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2))
            .add(QStringLiteral("x-aurora-essential"), true)
            .add(QStringLiteral("x-aurora-silent-actions"), QStringList{QStringLiteral("deny")});
        return hints;
    }

private Q_SLOTS:
    // The order matters: the daemon has to run before its address can be used, and the service has
    // to own its name before a test calls it.
    void initTestCase() {
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        service = std::make_unique<test::RecordingNotifications>(bus.address());
        QVERIFY(service->isRegistered());
        client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"));
        QVERIFY(client.isConnected());
    }
    // Qt Test runs this before every test function and every data row. nextId is not reset, so a
    // test that cares about the returned id sets it itself.
    void init() {
        service->reply = test::RecordingNotifications::Reply::Normal;
        service->notifyCalls.clear();
        service->closedIds.clear();
        // The default set includes body markup, so bodies arrive escaped unless a test says
        // otherwise.
        service->capabilities = test::RecordingNotifications::defaultCapabilities();
        service->capabilityCalls = 0;
    }

    // Not a test despite standing among the slots: Qt Test runs only slots that take no arguments
    // and return nothing. It sends one notification and gives back the body as the service
    // received it.
    QString sentBody(OrgFreedesktopNotifications &proxy, const QString &body) {
        const int before = service->notifyCalls.size();
        test::runTask(
            proxy.callNotify(QStringLiteral("Quorvant"), 0, QStringLiteral(" "), {}, body, {}, {}, -1));
        // Without this check a call that never arrived would be answered with the body of an
        // earlier one, or with last() on an empty list.
        if (service->notifyCalls.size() != before + 1)
            return QStringLiteral("<no call>");
        // Notify takes the application name, the id to replace, the icon, the summary and then the
        // body, so the body is argument 4.
        return service->notifyCalls.last().arguments().at(4).toString();
    }

    // The call reaches the service with exactly the wire types of the freedesktop interface.
    void notifyWireTypes() {
        OrgFreedesktopNotifications proxy(client);
        // A value of the test's own choosing, so that the id returned below can only have come
        // from the reply.
        service->nextId = 41;
        const quint32 id = test::runTask(proxy.callNotify(QStringLiteral("Quorvant"), 0, QStringLiteral(" "),
                                                          QStringLiteral("Title"), QStringLiteral("Body"),
                                                          {QStringLiteral("accept"), QStringLiteral("Allow"),
                                                           QStringLiteral("deny"), QStringLiteral("Deny")},
                                                          requestHints(), -1));
        QCOMPARE(id, 41u);
        QCOMPARE(service->notifyCalls.size(), 1);
        const QDBusMessage m = service->notifyCalls.first();
        // In order: application name, replaced id, icon, summary, body, actions as a string array,
        // hints as a dictionary of variants, and the timeout as a signed integer.
        QCOMPARE(m.signature(), QStringLiteral("susssasa{sv}i"));
        const auto args = m.arguments();
        QCOMPARE(args[0].toString(), QStringLiteral("Quorvant"));
        QCOMPARE(args[1].toUInt(), 0u);
        QCOMPARE(args[2].toString(), QStringLiteral(" "));
        QCOMPARE(args[3].toString(), QStringLiteral("Title"));
        QCOMPARE(args[4].toString(), QStringLiteral("Body"));
        // Actions travel as a flat list of pairs, a key followed by its label. The outer
        // parentheses keep the macro from splitting at the commas.
        QCOMPARE(args[5].toStringList(), (QStringList{"accept", "Allow", "deny", "Deny"}));
        // In the freedesktop interface -1 leaves the time on screen to the service.
        QCOMPARE(args[7].toInt(), -1);

        // Walk the hints by hand to see each value's own signature, in the order sent.
        const QDBusArgument hints = args[6].value<QDBusArgument>();
        QCOMPARE(hints.currentSignature(), QStringLiteral("a{sv}"));
        NotificationHints decoded;
        // Decoding with the program's own operator keeps the entries as a list, so their order can
        // be checked by index; a map would lose it.
        args[6].value<QDBusArgument>() >> decoded;
        QCOMPARE(decoded.entries.size(), 4);
        QCOMPARE(decoded.entries[0].first, QStringLiteral("x-nemo-feedback"));
        // The type is compared as well as the value, because QVariant converts readily and
        // toString() would succeed for a number too.
        QCOMPARE(decoded.entries[0].second.userType(), int(QMetaType::QString));
        QCOMPARE(decoded.entries[0].second.toString(), QStringLiteral("sms_exists"));
        QCOMPARE(decoded.entries[1].first, QStringLiteral("urgency"));
        // An urgency sent as an integer would come back as Int here and fail, even though its
        // value is 2.
        QCOMPARE(decoded.entries[1].second.userType(), int(QMetaType::UChar));
        QCOMPARE(decoded.entries[1].second.value<uchar>(), uchar(2));
        QCOMPARE(decoded.entries[2].first, QStringLiteral("x-aurora-essential"));
        QCOMPARE(decoded.entries[2].second.userType(), int(QMetaType::Bool));
        QCOMPARE(decoded.entries[3].first, QStringLiteral("x-aurora-silent-actions"));
        QCOMPARE(decoded.entries[3].second.toStringList(), QStringList{QStringLiteral("deny")});
    }

    void replyChecked_data() {
        // The reply kind travels as an int, which Qt Test knows without a metatype declaration,
        // and is cast back in the test.
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("notifyOk");
        QTest::addColumn<bool>("closeOk");
        QTest::newRow("normal") << int(test::RecordingNotifications::Reply::Normal) << true << true;
        // The wrong signature concerns the answer to Notify alone, so closing still succeeds in
        // this row.
        QTest::newRow("notify answers another signature")
            << int(test::RecordingNotifications::Reply::WrongSignature) << false << true;
        QTest::newRow("error replies") << int(test::RecordingNotifications::Reply::Error) << false << false;
    }
    void replyChecked() {
        QFETCH(int, reply);
        QFETCH(bool, notifyOk);
        QFETCH(bool, closeOk);
        service->reply = test::RecordingNotifications::Reply(reply);
        OrgFreedesktopNotifications proxy(client);
        bool threw = false;
        // Only DBusCallError counts as the expected failure; any other exception leaves the test
        // and fails it.
        try {
            test::runTask(
                proxy.callNotify(QStringLiteral("Quorvant"), 0, QStringLiteral(" "), {}, {}, {}, {}, -1));
        } catch (const DBusCallError &) {
            threw = true;
        }
        QCOMPARE(threw, !notifyOk);
        // The flag is used for both calls, so it has to be cleared or a failed Notify would count
        // against the close.
        threw = false;
        try {
            test::runTask(proxy.callCloseNotification(7));
        } catch (const DBusCallError &) {
            threw = true;
        }
        QCOMPARE(threw, !closeOk);
        // The service has recorded the close in every row, also where it answered with an error:
        // the failure lies in the reply, not in the sending.
        QCOMPARE(service->closedIds, QList<quint32>{7});
    }

    // Texts from outside arrive bounded, without control or invisible format characters, and the
    // body (the field this service reads as markup) escaped.
    void outsideTextsArriveBoundedAndPlain_data() {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sentSummary");
        QTest::addColumn<QString>("sentBody");
        const QString ellipsis(QChar(0x2026));
        // The summary keeps its angle brackets, since only the body is read as markup. The body's
        // own & becomes &amp;, while the entities made from the brackets are not escaped a second
        // time.
        QTest::newRow("markup") << "<b>Sign-in</b>"
                                << "<b>x</b> & <a href=\"u\">y</a>"
                                << "<b>Sign-in</b>"
                                << "&lt;b&gt;x&lt;/b&gt; &amp; &lt;a href=&quot;u&quot;&gt;y&lt;/a&gt;";
        // The summary is a single line: newline and tab each become a blank, and the control
        // character at its end goes. The body keeps its newline and loses the delete character and
        // the two direction controls.
        QTest::newRow("lines and controls") << "a\nb\tc\x01"
                                            << "a\nb\x7f\u202Ec\u2066"
                                            << "a b c"
                                            << "a\nbc";
        // The ellipsis comes on top of the limit, so a shortened text is one character longer than
        // the constant.
        QTest::newRow("long") << QString(1000, 'x') << QString(100000, 'y')
                              << QString(maxNotificationSummary, 'x') + ellipsis
                              << QString(maxNotificationBody, 'y') + ellipsis;
        // The emoji takes two UTF-16 units, of which only the first would fit under the limit.
        // Half a pair is not valid text, so the whole character is dropped and one x fewer than
        // the limit remains.
        QTest::newRow("cut between surrogates")
            << QString(maxNotificationSummary - 1, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80") + "z"
            << "" << QString(maxNotificationSummary - 1, 'x') + ellipsis << "";
        // The newlines turn into blanks, which are neither trimmed nor merged, so the cut text is
        // all blanks.
        QTest::newRow("a million newlines")
            << QString(1000000, '\n') << "" << QString(maxNotificationSummary, ' ') + ellipsis << "";
        // Marks, zero-width characters, the byte order mark, a soft hyphen, a tag character beyond
        // the first plane, line and paragraph separators: none is shown, all go.
        const QString invisible = QStringLiteral("\u200E\u200F\u061C\u200B\u200D\uFEFF\u00AD\u2028\u2029") +
                                  QString::fromUcs4(U"\U000E0041");
        // Nothing is put in place of the removed characters, so "pay" and "pal" close up to
        // "paypal"; the ordinary newline in the body stays.
        QTest::newRow("format characters and separators") << "pay" + invisible + "pal"
                                                          << "R" + invisible + "D\nok"
                                                          << "paypal"
                                                          << "RD\nok";
        // These characters are surrogate pairs too, like the tag character above, so the filter
        // has to judge whole code points and not single units.
        QTest::newRow("emoji beyond the first plane kept")
            << QString::fromUcs4(U"\U0001F600 ok") << QString::fromUcs4(U"\U0001F510")
            << QString::fromUcs4(U"\U0001F600 ok") << QString::fromUcs4(U"\U0001F510");
    }
    void outsideTextsArriveBoundedAndPlain() {
        QFETCH(QString, summary);
        QFETCH(QString, body);
        OrgFreedesktopNotifications proxy(client);
        test::runTask(
            proxy.callNotify(QStringLiteral("Quorvant"), 0, QStringLiteral(" "), summary, body, {}, {}, -1));
        // Holds for every row because init() has emptied the list before it.
        QCOMPARE(service->notifyCalls.size(), 1);
        const auto args = service->notifyCalls.first().arguments();
        QTEST(args[3].toString(), "sentSummary");
        QTEST(args[4].toString(), "sentBody");
    }

    // The body is escaped for a service that renders markup in it and only for one: a service
    // that shows plain text shows the text as it came. A service whose capabilities cannot be read
    // gets the escaped body, so that no outside text can become a link or a picture there.
    void bodyEscapedOnlyForMarkupServices_data() {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("sentBody");
        const QString escaped = QStringLiteral("R&amp;D &lt;b&gt;x&lt;/b&gt;");
        QTest::newRow("body-markup") << true << test::RecordingNotifications::defaultCapabilities()
                                     << escaped;
        QTest::newRow("plain text") << true << QStringList{"actions", "body", "persistence"}
                                    << "R&D <b>x</b>";
        // An empty list was still read successfully, so it counts as a service without markup;
        // only a failed read leads to escaping.
        QTest::newRow("no capabilities") << true << QStringList{} << "R&D <b>x</b>";
        QTest::newRow("capabilities unreadable") << false << QStringList{} << escaped;
    }
    void bodyEscapedOnlyForMarkupServices() {
        QFETCH(bool, readable);
        QFETCH(QStringList, capabilities);
        // std::nullopt makes the service's capabilities unreadable; the row's empty list is then
        // not used.
        service->capabilities = readable ? std::optional<QStringList>(capabilities) : std::nullopt;
        // A new proxy for every row, so that no capabilities remembered from an earlier row decide
        // the result.
        OrgFreedesktopNotifications proxy(client);
        QTEST(sentBody(proxy, QStringLiteral("R&D <b>x</b>")), "sentBody");
    }

    // The capabilities are asked once per service; a service that takes the name over is asked
    // again.
    void capabilitiesFollowTheService() {
        service->capabilities = QStringList{QStringLiteral("body")};
        OrgFreedesktopNotifications proxy(client);
        QCOMPARE(sentBody(proxy, QStringLiteral("a&b")), QStringLiteral("a&b"));
        // The second call has to use the remembered answer, which is why the count below is still
        // 1.
        QCOMPARE(sentBody(proxy, QStringLiteral("a&b")), QStringLiteral("a&b"));
        QCOMPARE(service->capabilityCalls, 1);

        // The old service must be gone before the next one is built. A plain assignment would
        // construct the new object first, while the old one still held the bus name.
        delete service.release();
        service = std::make_unique<test::RecordingNotifications>(bus.address());
        QVERIFY(service->isRegistered());
        // The owner change reaches the proxy as a signal of the bus.
        QTRY_COMPARE(sentBody(proxy, QStringLiteral("a&b")), QStringLiteral("a&amp;b"));
        // This is the new service's own counter: it was asked once, however many attempts were
        // needed.
        QCOMPARE(service->capabilityCalls, 1);
    }

    // Signals reach the streams only when the service's own connection sent them.
    void signalsOnlyFromTheService() {
        OrgFreedesktopNotifications proxy(client);
        QList<OrgFreedesktopNotificationsActionInvoked> actions;
        QList<OrgFreedesktopNotificationsNotificationClosed> closed;
        // The handles are declared after the lists their callbacks write to, so they are destroyed
        // before them.
        auto s1 = proxy.actionInvoked.listen([&](const auto &a) { actions << a; });
        auto s2 = proxy.notificationClosed.listen([&](const auto &c) { closed << c; });
        // Let the match rules reach the daemon before anything is emitted.
        client.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));

        // A connection of its own gives the forged signal a different sender, which the bus daemon
        // fills in and the sending program cannot choose.
        QDBusConnection other = QDBusConnection::connectToBus(bus.address(), QStringLiteral("impostor"));
        // Path, interface, member and argument types match the real signal, so the sender is the
        // only thing to tell them apart by.
        QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        forged << QVariant::fromValue(quint32(5)) << QStringLiteral("accept");
        QVERIFY(other.send(forged));
        service->emitActionInvoked(6, QStringLiteral("deny"));
        service->emitNotificationClosed(6, 2);
        QTRY_COMPARE(actions.size(), 1);
        QTRY_COMPARE(closed.size(), 1);
        // The wait gives a forged signal that arrives late the time to show up before the count is
        // taken again.
        test::spin(std::chrono::milliseconds(100));
        QCOMPARE(actions.size(), 1);
        // The ids differ, 5 in the forged signal and 6 in the real one, so this shows which of the
        // two came through.
        QCOMPARE(actions[0].id, 6u);
        QCOMPARE(actions[0].action_key(), QStringLiteral("deny"));
        QCOMPARE(closed[0].id, 6u);
        QCOMPARE(closed[0].reason, 2u);
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }

    // Nobody owns the name: the call fails instead of waiting for a service to start.
    void noServiceOnTheBus() {
        test::RecordingNotifications *saved = service.release();
        delete saved;
        OrgFreedesktopNotifications proxy(client);
        QVERIFY_EXCEPTION_THROWN(test::runTask(proxy.callNotify(QStringLiteral("Quorvant"), 0,
                                                                QStringLiteral(" "), {}, {}, {}, {}, -1),
                                               std::chrono::seconds(5)),
                                 DBusCallError);
        // The tests share the service, and init() would use a null pointer if none were put back.
        service = std::make_unique<test::RecordingNotifications>(bus.address());
        QVERIFY(service->isRegistered());
    }
};

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
