// The request-processing cycle of the accounts list against the stand-in service.

#include "standin_fixture.h"

#include "ui/accounts/accounts_list_screen.h"
#include "ui/bloc/account_bloc.h"

using namespace qv;
using namespace qv::test;

namespace {

QString qs(const std::string &text) {
    return QString::fromStdString(text);
}

// Keeps the order given, so a comparison against the result checks the order of the ids as well as
// their presence.
QStringList ids(std::initializer_list<std::string> list) {
    QStringList out;
    for (const auto &s : list)
        out.append(qs(s));
    return out;
}

} // namespace

class TestAccountLogicCycle : public QObject {
    Q_OBJECT
    StandInFixture f;

private Q_SLOTS:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void deadAndBrokenAccounts();
    void noAccounts();
    void emptyStatusListMarksNothing();
    void onePollPerRegion();
    void tokenChangedFlag_data();
    void tokenChangedFlag();
    void rotationWithinOneCycle();
    void keyAnswerWithoutSigningKey();
    void failedStatusFetchKeepsStoredSet();
    void overlappingCycles();
    void cardFaceSteadyThroughACycle();
};

void TestAccountLogicCycle::deadAndBrokenAccounts() {
    QDateTime now = QDateTime::currentDateTime();
    // The lambda reads the local by reference, so assigning to now later moves the clock without
    // any real waiting.
    clock::setOverride([&now] { return now; });

    // This one stays active and listed. It keeps the status list from being empty, in which case
    // nothing would be judged at all, and it is the account left to poll with.
    const auto anchor = f.seed("ru");
    const auto inactive = f.seed("ru");
    const auto corrupted = f.seed("ru");
    const auto unlisted = f.seed("ru");
    const auto keyless = f.seed("ru");
    // Both of these are missing from the status list and differ in age alone: 30 seconds is still
    // spared, 61 seconds is not. The test therefore places the limit somewhere between the two.
    const auto fresh = f.seed("ru", {}, now.addSecs(-30));
    const auto stale = f.seed("ru", {}, now.addSecs(-61));
    auto &service = f.region("ru").service();
    service.setStatus(inactive.accountId, "Inactive");
    service.setStatus(corrupted.accountId, "Corrupted");
    service.forgetAccount(unlisted.accountId);
    service.forgetAccount(fresh.accountId);
    service.forgetAccount(stale.accountId);
    // The signing key is stored under the bare account id. The service still lists this account,
    // so the lost key is the sole reason for it to be judged dead.
    store(qs(keyless.accountId), std::nullopt);

    DebugLines log;
    AccountListScreen screen;
    const QStringList dead = runTask(screen.fetchRequests());
    // The ids come back in seeding order. The fresh account is absent although the service forgot
    // it just like the stale one.
    QCOMPARE(dead, ids({inactive.accountId, corrupted.accountId, unlisted.accountId, keyless.accountId,
                        stale.accountId}));
    // Broken is a narrower set than dead: an inactive account is dead but not broken, so it is the
    // one id missing here.
    QCOMPARE(screen.brokenAccountIds,
             ids({corrupted.accountId, unlisted.accountId, keyless.accountId, stale.accountId}));
    // The set is stored as text in braces with a comma and a space between ids, in the same order
    // as the returned list.
    QCOMPARE(stored(QStringLiteral("deadAccounts")),
             QLatin1Char('{') + dead.join(QStringLiteral(", ")) + QLatin1Char('}'));
    QCOMPARE(log.matching(QStringLiteral("DEAD: ")), QStringList{QStringLiteral("DEAD: 5")});
    const auto polls = f.region("ru").calls("requests");
    QCOMPARE(polls.size(), size_t(1));
    // The fresh account is not dead either, yet the region's one poll goes out under the account
    // seeded first.
    QCOMPARE(bodyOf(polls[0])["AccountId"], Json(anchor.accountId));

    // Half a minute later the fresh account is past the limit as well.
    now = now.addSecs(31);
    const QStringList later = runTask(screen.fetchRequests());
    // The fresh account is now 30 + 31 = 61 seconds old, the age at which the stale one was judged
    // before, so the five dead ids become six.
    QCOMPARE(later.size(), 6);
    QVERIFY(later.contains(qs(fresh.accountId)));
    QVERIFY(screen.brokenAccountIds.contains(qs(fresh.accountId)));
}

void TestAccountLogicCycle::noAccounts() {
    AccountListScreen screen;
    QList<std::optional<AccountRequest>> shown;
    // Records whatever request the bloc publishes during the cycle, including an empty one.
    auto subscription = screen.bloc->getAuthRequest().listen([&](const auto &r) { shown.append(r); });
    QCOMPARE(runTask(screen.fetchRequests()), QStringList());
    // An empty result is written out as an empty set; the entry is not left unset.
    QCOMPARE(stored(QStringLiteral("deadAccounts")), QStringLiteral("{}"));
    for (const char *code : {"ru", "kz", "dev"})
        QCOMPARE(f.region(code).calls("requests").size(), size_t(0));
    // The publication may arrive after the task has finished, hence the waiting compare. Exactly
    // one is expected, and it carries no request.
    QTRY_COMPARE(shown.size(), 1);
    QVERIFY(!shown[0]);
}

void TestAccountLogicCycle::emptyStatusListMarksNothing() {
    // Accounts stored, but the service lists none of them: nothing is judged on an empty list.
    const auto account = f.seed("ru");
    f.region("ru").service().forgetAccount(account.accountId);
    AccountListScreen screen;
    // The same absence makes an account dead in deadAndBrokenAccounts, where another account keeps
    // the list non-empty.
    QCOMPARE(runTask(screen.fetchRequests()), QStringList());
    QCOMPARE(f.region("ru").calls("requests").size(), size_t(0));
}

// Two accounts in ru, one in kz and none in dev must give one, one and zero polls. Where a region
// holds several accounts, the first one seeded speaks for it.
void TestAccountLogicCycle::onePollPerRegion() {
    const auto ru1 = f.seed("ru");
    f.seed("ru");
    const auto kz = f.seed("kz");
    AccountListScreen screen;
    runTask(screen.fetchRequests());
    const auto ruPolls = f.region("ru").calls("requests");
    const auto kzPolls = f.region("kz").calls("requests");
    QCOMPARE(ruPolls.size(), size_t(1));
    QCOMPARE(bodyOf(ruPolls[0])["AccountId"], Json(ru1.accountId));
    QCOMPARE(kzPolls.size(), size_t(1));
    QCOMPARE(bodyOf(kzPolls[0])["AccountId"], Json(kz.accountId));
    QCOMPARE(kzPolls[0].status, 200);
    QCOMPARE(f.region("dev").calls("requests").size(), size_t(0));
}

// The flag says that the push token changed and the service has yet to learn it. It may drop to
// false only when every poll was answered properly; a 500 or a 410 from kz keeps it true even
// though ru took the token.
void TestAccountLogicCycle::tokenChangedFlag_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<int>("kzStatus"); // what the kz poll answers instead; 0: the service's answer
    QTest::addColumn<int>("ruPolls");
    QTest::addColumn<QString>("flagAfter");
    QTest::newRow("changed, every poll answered") << "true" << 0 << 1 << "false";
    QTest::newRow("changed, one poll unanswered") << "true" << 500 << 1 << "true";
    QTest::newRow("changed, one account gone (410)") << "true" << 410 << 1 << "true";
    QTest::newRow("unchanged: silent account not polled") << "false" << 0 << 0 << "false";
}

// The ru account has no notification waiting, so the changed token is the one reason to poll it.
// The kz account is polled in the ordinary way and its answer decides what becomes of the flag.
void TestAccountLogicCycle::tokenChangedFlag() {
    QFETCH(QString, flag);
    QFETCH(int, kzStatus);
    QFETCH(int, ruPolls);
    QFETCH(QString, flagAfter);
    const auto silent = f.seed("ru");
    f.seed("kz");
    f.region("ru").service().setHasNotification(silent.accountId, false);
    store(QStringLiteral("androidPushClientToken"), QStringLiteral("token-new"));
    store(QStringLiteral("ClientTokenUpdated"), flag);
    if (kzStatus)
        f.region("kz").setFault("requests", standin::Fault{.status = kzStatus, .body = "{}"});

    AccountListScreen screen;
    // An unanswered poll marks nothing dead.
    QCOMPARE(runTask(screen.fetchRequests()), QStringList());
    const auto polls = f.region("ru").calls("requests");
    QCOMPARE(polls.size(), size_t(ruPolls));
    if (ruPolls) {
        const Json body = bodyOf(polls[0]);
        // The exact field count makes this fail when a field is added to or dropped from the poll
        // body.
        QCOMPARE(body.size(), size_t(6));
        QCOMPARE(body["ClientToken"], Json("token-new"));
        // The poll itself delivers the token: the service now holds it for this device without any
        // separate call.
        QCOMPARE(f.region("ru").service().device(silent.deviceId)->clientToken,
                 std::optional<std::string>("token-new"));
    }
    QCOMPARE(stored(QStringLiteral("ClientTokenUpdated")), flagAfter);
}

// Follows one key change from order to use: the new keys are fetched and stored, the service turns
// Active, and the poll of that same cycle is already signed with the new key.
void TestAccountLogicCycle::rotationWithinOneCycle() {
    const auto account = f.seed("ru");
    auto &service = f.region("ru").service();
    service.orderRotation(account.accountId);
    AccountListScreen screen;
    QCOMPARE(runTask(screen.fetchRequests()), QStringList());

    const auto rotated = service.account(account.accountId);
    QCOMPARE(rotated->status, std::string("Active"));
    QVERIFY(rotated->signingKey != account.signingKey);
    // Both keys must match what the service now holds. The signing key sits under the bare account
    // id, the other one under the otpKey prefix plus that id.
    QCOMPARE(stored(qs(account.accountId)), qs(rotated->signingKey));
    QCOMPARE(stored(QStringLiteral("otpKey") + qs(account.accountId)), qs(rotated->otpKey));
    // Polled in the same cycle, signed with the new key.
    auto polls = f.region("ru").calls("requests");
    QCOMPARE(polls.size(), size_t(1));
    QCOMPARE(polls[0].status, 200);

    // The old key is refused from now on; the phone no longer uses it.
    runTask(screen.fetchRequests());
    polls = f.region("ru").calls("requests");
    // Recorded calls add up over the test, so the second cycle's poll is at index 1 and the
    // third's at index 2.
    QCOMPARE(polls.size(), size_t(2));
    QCOMPARE(polls[1].status, 200);
    // Putting the old key back shows that the service really checks the signature: the same poll
    // now gets 403, which gives the two 200 answers above their meaning.
    store(qs(account.accountId), qs(account.signingKey));
    runTask(screen.fetchRequests());
    polls = f.region("ru").calls("requests");
    QCOMPARE(polls.size(), size_t(3));
    QCOMPARE(polls[2].status, 403);
}

void TestAccountLogicCycle::keyAnswerWithoutSigningKey() {
    // An answer that lacks the new signing key must not cost the account the key it has.
    const auto account = f.seed("ru");
    f.region("ru").service().orderRotation(account.accountId);
    // The answer claims success and brings an otpKey but no signing key. With times set to 1 it is
    // used once, so the second cycle reaches the real handler.
    f.region("ru").setFault(
        "account",
        standin::Fault{.status = 200, .body = R"({"success":true,"model":{"otpKey":"AAAA"}})", .times = 1});
    AccountListScreen screen;
    QCOMPARE(runTask(screen.fetchRequests()), QStringList());
    QCOMPARE(stored(qs(account.accountId)), qs(account.signingKey));
    // The otpKey that did arrive is not stored either; the two keys are replaced together or not
    // at all.
    QCOMPARE(stored(QStringLiteral("otpKey") + qs(account.accountId)), qs(account.otpKey));
    // Confirming without having the new key would leave the phone unable to sign. The renewal
    // stays open instead, and the account is not polled in this cycle.
    QCOMPARE(f.region("ru").calls("confirm").size(), size_t(0));
    QCOMPARE(f.region("ru").calls("requests").size(), size_t(0));

    // The next cycle renews as usual.
    runTask(screen.fetchRequests());
    QCOMPARE(stored(qs(account.accountId)),
             qs(f.region("ru").service().account(account.accountId)->signingKey));
    // The first cycle made no poll, so this one belongs to the second.
    QCOMPARE(f.region("ru").calls("requests").size(), size_t(1));
}

void TestAccountLogicCycle::failedStatusFetchKeepsStoredSet() {
    f.seed("ru");
    const auto inactive = f.seed("ru");
    f.region("ru").service().setStatus(inactive.accountId, "Inactive");
    AccountListScreen screen;
    QCOMPARE(runTask(screen.fetchRequests()), ids({inactive.accountId}));
    const auto kept = stored(QStringLiteral("deadAccounts"));
    QCOMPARE(kept, QLatin1Char('{') + qs(inactive.accountId) + QLatin1Char('}'));

    // Dropping the call gives a network failure, not an error answer, and that is what the log
    // line below names.
    f.region("ru").setFault("accounts", standin::Fault{.drop = true});
    // Created after the first cycle, so the lines matched below come from the failing one.
    DebugLines log;
    // The failed cycle reports no dead accounts to its caller, but the set stored earlier must
    // survive. An empty result here means nothing could be judged, not that the accounts
    // recovered.
    QCOMPARE(runTask(screen.fetchRequests()), QStringList());
    QCOMPARE(stored(QStringLiteral("deadAccounts")), kept);
    QCOMPARE(log.matching(QStringLiteral("RefreshError ")),
             QStringList{QStringLiteral("RefreshError Network Exception")});
    QCOMPARE(log.matching(QStringLiteral("DEAD: ")), QStringList{QStringLiteral("DEAD: 0")});
}

void TestAccountLogicCycle::overlappingCycles() {
    // A start-up cycle and a pull at once, while the service rotates a key: both finish and the
    // stored key is the one the service holds.
    const auto account = f.seed("ru");
    const auto other = f.seed("kz");
    f.region("ru").service().orderRotation(account.accountId);
    f.region("kz").service().orderRotation(other.accountId, "Pending");
    AccountListScreen screen;
    // Both tasks are created before either is waited for, which gives them the chance to overlap.
    auto first = screen.fetchRequests();
    auto second = screen.fetchRequests();
    QCOMPARE(runTask(std::move(first)), QStringList());
    QCOMPARE(runTask(std::move(second)), QStringList());

    for (const auto &[code, info] : {std::pair{"ru", account}, std::pair{"kz", other}}) {
        const auto now = f.region(code).service().account(info.accountId);
        QCOMPARE(now->status, std::string("Active"));
        QCOMPARE(stored(qs(info.accountId)), qs(now->signingKey));
    }
    // The overlap must neither lose nor duplicate a row.
    QCOMPARE(storedAccounts().size(), 2);
    // One more cycle proves that the stored keys work: the latest poll in each region is accepted.
    runTask(screen.fetchRequests());
    QCOMPARE(f.region("ru").calls("requests").back().status, 200);
    QCOMPARE(f.region("kz").calls("requests").back().status, 200);
}

// Runs without a GUI application. The moc include is needed because the Q_OBJECT class is declared
// in a source file.
QTEST_GUILESS_MAIN(TestAccountLogicCycle)
#include "tst_account_logic_cycle.moc"

// The card follows both sets: a cycle that finds the same broken account again never shows the
// inactive-accounts face on the way, at start or on a pull.
void TestAccountLogicCycle::cardFaceSteadyThroughACycle() {
    f.seed("ru");
    const auto corrupted = f.seed("ru");
    f.region("ru").service().setStatus(corrupted.accountId, "Corrupted");
    AccountListScreen screen;
    // Takes down the face at every change signal, so a face shown briefly in mid-cycle is caught
    // even when the final one is right.
    QStringList faces;
    connect(&screen, &AccountListScreen::requestCardChanged, this,
            [&] { faces << screen.requestCardFace(); });
    runTask(screen.refreshList());
    QCOMPARE(screen.requestCardFace(), QStringLiteral("broken"));
    runTask(screen.refreshList());
    QCOMPARE(screen.requestCardFace(), QStringLiteral("broken"));
    // Without this the last check could pass merely because the signal never fired.
    QVERIFY(!faces.isEmpty());
    // An empty face is allowed on the way. Once it and the broken face are taken out, anything
    // left is a face that should not have appeared.
    faces.removeAll(QString());
    faces.removeAll(QStringLiteral("broken"));
    QCOMPARE(faces, QStringList());
}
