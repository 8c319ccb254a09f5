// Bursts of sign-in requests, the activity every request leaves, and the PIN before an approval:
// pushed through the stand-in's relay, shown with the private bus's notification service,
// answered to the stand-in service.
#include "push_fixture.h"

#include "data/database/activity_log.h"
#include "domain/pin_confirmation.h"
#include "ui/bloc/account_bloc.h"
#include "ui/settings/password/password_screen.h"
#include "ui/settings/password/pin_confirmation_screen.h"
#include "ui/utils/parser.h"
#include "utils/support/lock_state.h"
#include "utils/support/tr.h"

#include <set>

Q_DECLARE_METATYPE(qv::ActivityOutcome)

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

QStringList actionKeys(const QDBusMessage &notify) {
    const QStringList actions = notify.arguments().at(5).toStringList();
    QStringList keys;
    for (int i = 0; i < actions.size(); i += 2)
        keys << actions.at(i);
    return keys;
}

QMap<QString, ActivityEntry> activityByRequest() {
    QMap<QString, ActivityEntry> byId;
    for (const ActivityEntry &entry : runTask(ActivityLog::instance().entries()))
        byId.insert(entry.requestId, entry);
    return byId;
}

std::set<std::string> decided(const std::vector<standin::Decision> &decisions, const std::string &action) {
    std::set<std::string> ids;
    for (const standin::Decision &d : decisions) {
        if (d.action == action && d.signatureValid)
            ids.insert(d.requestId);
    }
    return ids;
}

} // namespace

class TestPushBurst : public QObject {
    Q_OBJECT
    PushFixture f;
    const QString &token = f.token;
    int m_pinShown = 0;

    // Three pushed requests for one account in a row: the third is a burst.
    standin::AccountInfo burstOfThree(PushService &s) {
        const auto account = f.seed("ru");
        for (const char *id : {"r1", "r2", "r3"})
            f.openSheet(s, account, QString::fromLatin1(id));
        return account;
    }

    PasswordScreen *pinScreen() const {
        Route *top = f.navigator->top();
        return top && top->view() == QLatin1String("PasswordScreen")
                   ? qobject_cast<PasswordScreen *>(top->screen())
                   : nullptr;
    }

    // Waits for the PIN screen and types `pin` on it, or cancels it when `pin` is empty.
    void answerPin(const QString &pin) {
        QTRY_VERIFY(pinScreen() && !pinScreen()->loading());
        PasswordScreen *screen = pinScreen();
        if (pin.isEmpty()) {
            screen->keyboardClicked(BtnTypes::CANCEL, QString());
        } else {
            for (const QChar digit : pin)
                screen->keyboardClicked(BtnTypes::NUMBER, QString(digit));
        }
        QTRY_VERIFY(!pinScreen());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(f.startBus(), qPrintable(f.bus.error()));
        runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        installPinConfirmation();
    }
    void init() {
        f.startAll();
        m_pinShown = 0;
        lock_state::setShowPin([this] { ++m_pinShown; });
    }
    void cleanup() {
        lock_state::setLocked(false);
        lock_state::setShowPin({});
        store(QStringLiteral("userPassword"), std::nullopt);
        store(QStringLiteral("pinToApprove"), std::nullopt);
        f.stopAll();
    }

    // The third request within two minutes warns on the sheet and in the notification, whose
    // buttons are Deny and Open only; one Deny, in either place, denies all three; every one is
    // recorded with its outcome.
    void burstIsWarnedAndDeniedAtOnce_data() {
        QTest::addColumn<bool>("fromNotification");
        QTest::newRow("Deny all in the sheet") << false;
        QTest::newRow("Deny in the notification") << true;
    }
    void burstIsWarnedAndDeniedAtOnce() {
        QFETCH(bool, fromNotification);
        PushService &s = f.connected();
        const auto account = burstOfThree(s);
        const QList<QDBusMessage> notes = f.notifications->notifyCalls;
        QCOMPARE(notes.size(), 3);
        QCOMPARE(actionKeys(notes[0]), (QStringList{"accept", "deny"}));
        QCOMPARE(actionKeys(notes[1]), (QStringList{"accept", "deny"}));
        QCOMPARE(actionKeys(notes[2]), (QStringList{"deny", "show"}));
        const QString warning = QStringLiteral(
            "3 sign-in requests in 2 minutes. If you are not signing in right now, deny them.");
        QVERIFY(notes[2].arguments().at(4).toString().startsWith(warning + QLatin1Char('\n')));
        QVERIFY(!notes[1].arguments().at(4).toString().contains(warning));

        RequestSheet *sheet = f.topSheet();
        QVERIFY(sheet->inBurst());
        QCOMPARE(sheet->warningText(), warning);
        QCOMPARE(sheet->denyText(), QStringLiteral("Deny all"));
        // Without a PIN a tap does not approve: only a press held down does.
        QVERIFY(sheet->holdToApprove());
        sheet->approve();
        // Open brings the app forward and answers nothing.
        f.notifications->emitActionInvoked(quint32(*s.notificationId), QStringLiteral("show"));
        QTRY_COMPARE(m_pinShown, 1);
        spin(300ms);
        QVERIFY(f.decisions().empty());
        QVERIFY(f.topSheet() == sheet);

        if (fromNotification) {
            // The notification of the burst's third request (Open took the earlier one away).
            f.openSheet(s, account, QStringLiteral("r4"));
            f.notifications->emitActionInvoked(quint32(*s.notificationId), QStringLiteral("deny"));
        } else {
            sheet->deny();
        }
        const std::set<std::string> expected = fromNotification
                                                   ? std::set<std::string>{"r1", "r2", "r3", "r4"}
                                                   : std::set<std::string>{"r1", "r2", "r3"};
        QTRY_COMPARE(f.decisions().size(), expected.size());
        QCOMPARE(decided(f.decisions(), "Reject"), expected);
        QTRY_COMPARE(f.navigator->depth(), 1);

        const auto log = activityByRequest();
        QCOMPARE(log.size(), int(expected.size()));
        for (const std::string &id : expected) {
            const ActivityEntry entry = log.value(QString::fromStdString(id));
            QCOMPARE(entry.outcome, ActivityOutcome::Denied);
            QCOMPARE(entry.inBurst, id >= "r3");
            QCOMPARE(entry.source, QStringLiteral("push"));
            QCOMPARE(entry.service, std::optional<QString>(QStringLiteral("Portal")));
            QCOMPARE(entry.message, std::optional<QString>(QStringLiteral("Sign-in to the portal")));
            QCOMPARE(entry.identity, std::optional<QString>(QString::fromStdString(account.identity)));
        }
    }

    // Approving in a burst takes a press held down without a PIN, and the PIN with one; a
    // cancelled PIN sends nothing and leaves the request pending.
    void burstApprovalTakesADeliberateStep_data() {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("typed");
        QTest::newRow("press and hold") << ""
                                        << "";
        QTest::newRow("correct PIN") << "1234"
                                     << "1234";
        QTest::newRow("cancelled PIN") << "1234"
                                       << "";
    }
    void burstApprovalTakesADeliberateStep() {
        QFETCH(QString, pin);
        QFETCH(QString, typed);
        if (!pin.isEmpty())
            store(QStringLiteral("userPassword"), pin);
        PushService &s = f.connected();
        burstOfThree(s);
        RequestSheet *sheet = f.topSheet();
        QCOMPARE(sheet->holdToApprove(), pin.isEmpty());
        QCOMPARE(sheet->pinToApprove(), !pin.isEmpty());
        if (pin.isEmpty()) {
            sheet->approve();
            spin(200ms);
            QVERIFY(f.decisions().empty());
            sheet->approveHeld();
        } else {
            sheet->approve();
            // The sheet gives way to the PIN screen.
            answerPin(typed);
        }
        const bool approved = !pin.isEmpty() ? !typed.isEmpty() : true;
        if (approved) {
            QTRY_COMPARE(f.decisions().size(), size_t(1));
            QCOMPARE(decided(f.decisions(), "Approve"), std::set<std::string>{"r3"});
            QTRY_COMPARE(f.navigator->depth(), 1);
            QCOMPARE(activityByRequest().value("r3").outcome, ActivityOutcome::Approved);
        } else {
            spin(300ms);
            QVERIFY(f.decisions().empty());
            QCOMPARE(f.navigator->depth(), 1);
            QCOMPARE(activityByRequest().value("r3").outcome, ActivityOutcome::Open);
        }
    }

    // With "ask for the PIN to approve" on, every approval asks for it: from the sheet and from
    // the notification, which brings the app forward to the PIN. Off (the default), a set PIN
    // changes nothing: one tap approves, as before.
    void pinToApprove_data() {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("fromNotification");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("approved");
        QTest::newRow("off: one tap") << false << false << "" << true;
        QTest::newRow("off: notification Allow") << false << true << "" << true;
        QTest::newRow("on: sheet, correct PIN") << true << false << "2468" << true;
        QTest::newRow("on: sheet, cancelled") << true << false << "" << false;
        QTest::newRow("on: notification, correct PIN") << true << true << "2468" << true;
    }
    void pinToApprove() {
        QFETCH(bool, setting);
        QFETCH(bool, fromNotification);
        QFETCH(QString, typed);
        QFETCH(bool, approved);
        store(QStringLiteral("userPassword"), QStringLiteral("2468"));
        if (setting)
            store(QStringLiteral("pinToApprove"), QStringLiteral("true"));
        PushService &s = f.connected();
        const qint64 id = f.openSheet(s, f.seed("ru"), QStringLiteral("r-pin"));
        QCOMPARE(actionKeys(f.notifications->notifyCalls.last()), (QStringList{"accept", "deny"}));
        QVERIFY(!f.topSheet()->inBurst());
        QCOMPARE(f.topSheet()->pinToApprove(), setting);
        if (fromNotification)
            f.notifications->emitActionInvoked(quint32(id), QStringLiteral("accept"));
        else
            f.topSheet()->approve();
        if (setting) {
            if (fromNotification)
                QTRY_COMPARE(m_pinShown, 1);
            spin(100ms);
            QVERIFY(f.decisions().empty());
            answerPin(typed);
        }
        if (approved) {
            QTRY_COMPARE(f.decisions().size(), size_t(1));
            QCOMPARE(decided(f.decisions(), "Approve"), std::set<std::string>{"r-pin"});
            QTRY_COMPARE(f.navigator->depth(), 1);
            QCOMPARE(activityByRequest().value("r-pin").outcome, ActivityOutcome::Approved);
        } else {
            spin(300ms);
            QVERIFY(f.decisions().empty());
            QCOMPARE(activityByRequest().value("r-pin").outcome, ActivityOutcome::Open);
        }
    }

    // An ordinary request is recorded with how it ended: answered in the sheet, expired, answered
    // elsewhere, found by polling, arrived while locked.
    void singleRequestOutcomes_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<ActivityOutcome>("outcome");
        QTest::newRow("allowed") << "allow" << ActivityOutcome::Approved;
        QTest::newRow("denied") << "deny" << ActivityOutcome::Denied;
        QTest::newRow("expired") << "expire" << ActivityOutcome::Expired;
        QTest::newRow("answered elsewhere") << "elsewhere" << ActivityOutcome::AnsweredElsewhere;
        QTest::newRow("polled, allowed") << "poll" << ActivityOutcome::Approved;
        QTest::newRow("while locked, denied") << "locked" << ActivityOutcome::Denied;
    }
    void singleRequestOutcomes() {
        QFETCH(QString, how);
        QFETCH(ActivityOutcome, outcome);
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        if (how == "expire")
            s.ttlUnit = 100ms;
        if (how == "locked")
            lock_state::setLocked(true);
        const Json frame = signInFrame("r-one", account.accountId, how == "expire" ? "3" : "30");
        if (how == "poll")
            s.settingModalBottomSheet(nullptr, accountRequestFromJson(frame["Data"], KeyMatch::AnyCase));
        else
            f.relay->sendFrame(token, QByteArray::fromStdString(frame.dump()));
        QTRY_VERIFY(f.topSheet() && s.notificationId);
        // An ordinary request: Allow in the notification, no warning.
        QCOMPARE(actionKeys(f.notifications->notifyCalls.last()), (QStringList{"accept", "deny"}));
        QVERIFY(!f.topSheet()->inBurst() && !f.topSheet()->holdToApprove() && !f.topSheet()->pinToApprove());
        QCOMPARE(activityByRequest().value("r-one").outcome, ActivityOutcome::Open);
        if (how == "allow" || how == "poll")
            f.topSheet()->approve();
        else if (how == "deny")
            f.topSheet()->deny();
        else if (how == "locked")
            f.notifications->emitActionInvoked(quint32(*s.notificationId), QStringLiteral("deny"));
        else if (how == "elsewhere")
            f.bloc->setAuthRequest(std::nullopt); // the request cycle found it gone
        QTRY_COMPARE_WITH_TIMEOUT(activityByRequest().value("r-one").outcome, outcome, 3000);
        const ActivityEntry entry = activityByRequest().value("r-one");
        QCOMPARE(entry.source, how == "poll" ? QStringLiteral("poll") : QStringLiteral("push"));
        QCOMPARE(entry.whileLocked, how == "locked");
        QVERIFY(entry.endedMs && *entry.endedMs >= entry.arrivedMs);
        QCOMPARE(activityByRequest().size(), 1);
    }

    // The same request seen again (push and poll) is one entry and one count; deleting the
    // account takes its entries along.
    void sameRequestCountsOnceAndGoesWithTheAccount() {
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        f.openSheet(s, account, QStringLiteral("r1"));
        const Json again = signInFrame("r1", account.accountId);
        for (int i = 0; i < 3; ++i) {
            f.relay->sendFrame(token, QByteArray::fromStdString(again.dump()));
            s.settingModalBottomSheet(nullptr, accountRequestFromJson(again["Data"], KeyMatch::AnyCase));
        }
        spin(300ms);
        f.openSheet(s, account, QStringLiteral("r2"));
        QVERIFY(!f.topSheet()->inBurst());
        QCOMPARE(activityByRequest().size(), 2);
        runTask(DatabaseProvider::db().deleteAccount(QString::fromStdString(account.accountId)));
        QVERIFY(activityByRequest().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPushBurst)
#include "tst_push_burst.moc"
