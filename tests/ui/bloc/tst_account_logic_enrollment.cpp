// Enrollment, restore and deletion against the stand-in service.

#include "standin_fixture.h"

#include "ui/accounts/accounts_list_screen.h"
#include "ui/bloc/account_bloc.h"
#include "utils/support/errors.h"

using namespace qv;
using namespace qv::test;

namespace {

// Returns the calls by value, so a result held in a variable does not grow with later traffic; ask
// again after further requests.
std::vector<standin::RecordedCall> registerCalls(StandInFixture &f, const std::string &code) {
    return f.region(code).calls("register");
}

} // namespace

// The tests follow an account from the link or code that enrolls it to its deletion. They drive
// the bloc directly, or through the screen where link parsing or the dead set matters, and then
// compare three places that must agree: the account rows, the stored keys and device ids, and what
// the service recorded. Every function and data row gets its own fixture run, on which the exact
// call counts depend.
class TestAccountLogicEnrollment : public QObject {
    Q_OBJECT
    StandInFixture f;

private Q_SLOTS:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void linkDispatch_data();
    void linkDispatch();
    void enrollmentWalksRegionsInUseFirst();
    void enrollmentStopsAtNetworkFailure();
    void enrollmentStoresTheAnswer();
    void codeEnrollment_data();
    void codeEnrollment();
    void restoreFromStatusList();
    void deletion();
};

// A link is split at its equals signs. With exactly two parts, the last letter of the first part
// picks the action: r enrolls, a stores the approved id, d stores the declined id. The other rows
// are links that must do nothing, plus the otpauth form.
void TestAccountLogicEnrollment::linkDispatch_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("enrolls");
    QTest::addColumn<QString>("approved");
    QTest::addColumn<QString>("declined");
    QTest::addColumn<bool>("external");
    // %1 stands for the id of an enrollment the stand-in offers.
    const QString none;
    QTest::newRow("head ends in r") << "quorvant://enroll?r=%1" << true << none << none << false;
    QTest::newRow("head ends in a") << "quorvant://enroll?a=%1" << false << "%1" << none << false;
    QTest::newRow("head ends in d") << "quorvant://enroll?d=%1" << false << none << "%1" << false;
    // The head still ends in r, but the second equals sign makes three parts, so nothing is
    // enrolled.
    QTest::newRow("three parts") << "quorvant://enroll?r=%1=x" << false << none << none << false;
    QTest::newRow("no =") << "quorvant://enroll/%1" << false << none << none << false;
    // Four characters. By its head and its two parts this would count as an enrollment; the length
    // alone rules it out.
    QTest::newRow("shorter than 8") << "r=ab" << false << none << none << false;
    // Long enough and in two parts, but the head has no last letter to read.
    QTest::newRow("empty head") << "=quorvant%1" << false << none << none << false;
    // Two equals signs give three parts, which would be ignored in a quorvant link. This form must
    // be recognized before that rule applies, and it adds an external account without calling
    // register.
    QTest::newRow("otpauth, = inside")
        << "otpauth://totp/Issuer:bob?secret=JBFHX9CSUMMI2IFV&issuer=Issuer" << false << none << none << true;
}

void TestAccountLogicEnrollment::linkDispatch() {
    QFETCH(QString, link);
    QFETCH(bool, enrolls);
    QFETCH(QString, approved);
    QFETCH(QString, declined);
    QFETCH(bool, external);
    // The offer exists in every row, so a link wrongly taken for an enrollment would succeed and
    // show up in the counts.
    const standin::Enrollment offer = f.region("ru").service().addEnrollment();
    const QString id = QString::fromStdString(offer.requestId);
    // Links without the marker are left alone, because QString::arg warns when there is nothing to
    // replace.
    link = link.contains(QStringLiteral("%1")) ? link.arg(id) : link;

    AccountListScreen screen;
    runTask(screen.registerAccount(link));
    // A compare that expects nothing passes at once, so time is given first for an unwanted write
    // to land.
    spin(std::chrono::milliseconds(50));

    QTRY_COMPARE(runTask(DatabaseProvider::db().getAccounts(QStringLiteral("otpauth"))).size(),
                 external ? 1 : 0);
    // Enrolled and external accounts share one table; the total shows that no row of the other
    // kind slipped in.
    QCOMPARE(storedAccounts().size(), (enrolls ? 1 : 0) + (external ? 1 : 0));
    QCOMPARE(registerCalls(f, "ru").size(), size_t(enrolls ? 1 : 0));
    // These writes are not waited for by the dispatch.
    const auto expected = [&](const QString &text) {
        // An empty column means that the entry must not exist at all, which is different from an
        // entry holding empty text.
        return text.isEmpty() ? std::nullopt : std::optional(text.arg(id));
    };
    QTRY_COMPARE(stored(QStringLiteral("approvedId")), expected(approved));
    QTRY_COMPARE(stored(QStringLiteral("declinedId")), expected(declined));
}

// Shows the order of the walk and how it ends. A refusal moves on to the next region, an
// acceptance stops it, and so dev is never asked.
void TestAccountLogicEnrollment::enrollmentWalksRegionsInUseFirst() {
    // With accounts only in kz, kz goes first with its device id; ru accepts and ends the walk.
    const standin::AccountInfo existing = f.seed("kz");
    const standin::Enrollment offer = f.region("ru").service().addEnrollment();
    AccountBloc bloc;
    runTask(bloc.registerAccount(QString::fromStdString(offer.requestId)));

    const auto kz = registerCalls(f, "kz");
    const auto ru = registerCalls(f, "ru");
    QCOMPARE(kz.size(), size_t(1));
    // The offer was made in ru, so kz does not know it. This 404 is an answer, and the walk goes
    // on after it; a dropped connection ends it, as enrollmentStopsAtNetworkFailure shows.
    QCOMPARE(kz[0].status, 404);
    QCOMPARE(bodyOf(kz[0])["deviceId"], Json(existing.deviceId));
    QCOMPARE(ru.size(), size_t(1));
    // The phone has no device id in ru yet and sends null, not the id it holds for kz.
    QVERIFY(bodyOf(ru[0])["deviceId"].is_null());
    QCOMPARE(registerCalls(f, "dev").size(), size_t(0));

    const auto accounts = f.region("ru").service().accounts();
    QCOMPARE(accounts.size(), size_t(1));
    const auto row = StandInFixture::storedAccount(accounts[0].accountId);
    QVERIFY(row);
    // The row's key field holds the region code, not a cryptographic key.
    QCOMPARE(row->key, QStringLiteral("ru"));
    // The ru device id is stored under the plain name, while other regions append their code.
    // Enrolling in ru must leave the kz entry untouched.
    QCOMPARE(stored(QStringLiteral("deviceId")), QString::fromStdString(accounts[0].deviceId));
    QCOMPARE(stored(QStringLiteral("deviceIdkz")), QString::fromStdString(existing.deviceId));
}

void TestAccountLogicEnrollment::enrollmentStopsAtNetworkFailure() {
    f.seed("kz");
    const standin::Enrollment offer = f.region("ru").service().addEnrollment();
    // kz is asked first because it is the region in use, so the walk breaks before it reaches ru,
    // where the offer would have been accepted.
    f.region("kz").setFault("register", standin::Fault{.drop = true});
    AccountBloc bloc;
    int published = 0;
    auto subscription = bloc.getAccount().listen([&](const QList<Account> &) { ++published; });

    // The failure reaches the caller as an exception and is not turned into a refusal.
    QVERIFY_EXCEPTION_THROWN(runTask(bloc.registerAccount(QString::fromStdString(offer.requestId))),
                             NetworkException);
    // Leaves time for any work still running in the background; the zero counts below would
    // otherwise pass too early.
    spin(std::chrono::milliseconds(200));
    QCOMPARE(registerCalls(f, "ru").size(), size_t(0));
    QCOMPARE(registerCalls(f, "dev").size(), size_t(0));
    // Neither the list reload nor the branding refresh ran.
    QCOMPARE(published, 0);
    QCOMPARE(f.region("kz").calls("settings").size(), size_t(0));
    // The one row is the kz account seeded at the start.
    QCOMPARE(storedAccounts().size(), 1);
}

void TestAccountLogicEnrollment::enrollmentStoresTheAnswer() {
    // Enrollment by push id: the row, the keys, the device id and the token flag.
    store(QStringLiteral("androidPushClientToken"), QStringLiteral("token-1"));
    store(QStringLiteral("androidPushService"), QStringLiteral("pushed"));
    // Starts as true so that the change to false below can be put down to the enrollment, which
    // carries the token itself.
    store(QStringLiteral("ClientTokenUpdated"), QStringLiteral("true"));
    const standin::Enrollment offer = f.region("dev").service().addEnrollment();
    AccountBloc bloc;
    QList<Account> published;
    // Keeps the latest list alone; an earlier publication is overwritten.
    auto subscription = bloc.getAccount().listen([&](const QList<Account> &list) { published = list; });
    runTask(bloc.registerAccount(QString::fromStdString(offer.requestId)));
    // The reloaded list may be published after the task has finished.
    QTRY_COMPARE(published.size(), 1);

    const standin::AccountInfo info = f.region("dev").service().accounts().at(0);
    const Account &row = published[0];
    QCOMPARE(row.accountId, QString::fromStdString(info.accountId));
    QCOMPARE(row.key, QStringLiteral("dev"));
    QCOMPARE(stored(row.accountId.value()), QString::fromStdString(info.signingKey));
    QCOMPARE(stored(QStringLiteral("otpKey") + *row.accountId), QString::fromStdString(info.otpKey));
    // Here the region code is appended, giving deviceIddev.
    QCOMPARE(stored(QStringLiteral("deviceIddev")), QString::fromStdString(info.deviceId));
    QCOMPARE(stored(QStringLiteral("ClientTokenUpdated")), QStringLiteral("false"));
    const auto device = f.region("dev").service().device(info.deviceId);
    QVERIFY(device);
    // Token and push service come from the entries stored at the top, so the registration must
    // have read them from storage.
    QCOMPARE(device->clientToken, std::optional<std::string>("token-1"));
    QCOMPARE(device->service, std::optional<std::string>("pushed"));
    QCOMPARE(device->platform, std::optional<std::string>("android"));
    // These depend on the machine running the test, so they are checked for being present and not
    // for a value.
    QVERIFY(device->platformVersion && !device->platformVersion->empty());
    QVERIFY(device->deviceName && !device->deviceName->empty());
}

// With no accounts stored the regions are asked as ru, kz, dev. In the first row kz accepts and
// dev sees no call; in the second all three are asked and the caller gets dev's answer.
void TestAccountLogicEnrollment::codeEnrollment_data() {
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("devCalls");
    QTest::newRow("kz accepts, dev not asked") << true << true << "" << 0;
    QTest::newRow("all refuse: the last region's answer") << false << false << "dev refuses" << 1;
}

void TestAccountLogicEnrollment::codeEnrollment() {
    QFETCH(bool, offered);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(int, devCalls);
    // In the second row no region has offered anything, so ru and kz refuse this code by
    // themselves.
    const std::string code = offered ? f.region("kz").service().addEnrollment().code : "12345678";
    // The refusal comes with status 200 and success set to false. Its own message text lets the
    // test tell whose answer was returned.
    f.region("dev").setFault(
        "enrollment", standin::Fault{.status = 200, .body = R"({"success":false,"message":"dev refuses"})"});
    AccountBloc bloc;
    const auto answer =
        runTask(bloc.sendRegisterCode(QString::fromStdString(code), QStringLiteral("token-2")));
    QVERIFY(answer);
    QCOMPARE(answer->success, std::optional(success));
    // The accepting row leaves the message open and does not check it.
    if (!message.isEmpty())
        QCOMPARE(answer->message, std::optional(message));
    QCOMPARE(f.region("ru").calls("enrollment").size(), size_t(1));
    QCOMPARE(f.region("kz").calls("enrollment").size(), size_t(1));
    QCOMPARE(f.region("dev").calls("enrollment").size(), size_t(devCalls));
}

// Restoring takes two steps: getAccountsStatus gathers what the regions know, then getAccounts
// rebuilds the rows from that map. Of the three accounts the inactive one is left out, giving two
// rows.
void TestAccountLogicEnrollment::restoreFromStatusList() {
    // The database is lost but the storage still holds keys and device ids of ru and kz.
    const standin::AccountInfo active = f.seed("ru");
    const standin::AccountInfo pending = f.seed("kz");
    const standin::AccountInfo inactive = f.seed("kz");
    f.region("kz").service().setStatus(pending.accountId, "Pending");
    f.region("kz").service().setStatus(inactive.accountId, "Inactive");
    for (const Account &account : storedAccounts())
        runTask(DatabaseProvider::db().deleteAccount(*account.accountId));

    AccountBloc bloc;
    // The map is shared because getAccounts also writes to it: the pending entry reads Active
    // afterwards.
    auto statusMap = std::make_shared<Json>(runTask(bloc.getAccountsStatus()));
    QCOMPARE(statusMap->size(), size_t(3));
    // Entries are found by account id and carry the region code and device id, which a rebuilt row
    // needs once the database is gone.
    QCOMPARE((*statusMap)[pending.accountId]["key"], Json("kz"));
    QCOMPARE((*statusMap)[pending.accountId]["deviceId"], Json(pending.deviceId));

    const QList<Account> restored = runTask(bloc.getAccounts(statusMap));
    QCOMPARE(restored.size(), 2);
    QCOMPARE(restored[0].accountId, QString::fromStdString(active.accountId));
    QCOMPARE(restored[0].key, QStringLiteral("ru"));
    QCOMPARE(restored[0].identity, QString::fromStdString(active.identity));
    QCOMPARE(restored[1].accountId, QString::fromStdString(pending.accountId));
    QCOMPARE((*statusMap)[pending.accountId]["status"], Json("Active"));
    QCOMPARE(storedAccounts().size(), 2);

    // Active: keys fetched only. Pending: fetched and confirmed, so the service rotated.
    QCOMPARE(f.region("ru").calls("account").size(), size_t(1));
    QCOMPARE(f.region("ru").calls("confirm").size(), size_t(0));
    // One fetch for two kz accounts: the inactive one is not even asked for its keys.
    QCOMPARE(f.region("kz").calls("account").size(), size_t(1));
    QCOMPARE(f.region("kz").calls("confirm").size(), size_t(1));
    const auto rotated = f.region("kz").service().account(pending.accountId);
    QCOMPARE(rotated->status, std::string("Active"));
    // The stored key must be the one the service holds after the confirmation, not the one from
    // before the loss.
    QCOMPARE(stored(QString::fromStdString(pending.accountId)), QString::fromStdString(rotated->signingKey));
    QVERIFY(rotated->signingKey != pending.signingKey);

    // With rows stored, nothing more is restored.
    QCOMPARE(runTask(bloc.getAccounts(statusMap)).size(), 2);
    // The count is still one from the first restore, so the second call used the stored rows.
    QCOMPARE(f.region("ru").calls("account").size(), size_t(1));
}

// Covers two kinds of account: one held by a region, whose removal must reach the service, and an
// external one that exists on the phone alone.
void TestAccountLogicEnrollment::deletion() {
    const standin::AccountInfo service = f.seed("kz");
    Account external;
    external.accountId = QStringLiteral("SXNzdWVyOmJvYg==");
    external.identity = QStringLiteral("bob");
    external.scope = QStringLiteral("Issuer");
    external.key = QStringLiteral("otpauth");
    external.deviceId = QStringLiteral("SHA1:6:30");
    runTask(DatabaseProvider::db().addAccount(external));
    store(*external.accountId, QStringLiteral("JBFHX9CSUMMI2IFV"));

    AccountListScreen screen;
    // The unrelated id must survive: removing the account turns a set of two into the stored text
    // {other}.
    screen.deadAccountIds = QStringList{QString::fromStdString(service.accountId), QStringLiteral("other")};
    runTask(screen.removeAccount(*StandInFixture::storedAccount(service.accountId)));
    QCOMPARE(stored(QStringLiteral("deadAccounts")), QStringLiteral("{other}"));
    // The row may disappear only after the task has finished, hence the waiting check.
    QTRY_VERIFY(!StandInFixture::storedAccount(service.accountId));
    // The service verified the signature and forgot the account.
    const auto removals = f.region("kz").calls("remove");
    QCOMPARE(removals.size(), size_t(1));
    QCOMPARE(removals[0].status, 200);
    QVERIFY(!f.region("kz").service().account(service.accountId));

    runTask(screen.bloc->deleteAccount(external));
    QVERIFY(!StandInFixture::storedAccount(external.accountId->toStdString()));
    // Counts after both deletions. The one kz call belongs to the first, so deleting the external
    // account called no region. The std::string makes this a comparison of text, not of pointers.
    for (const char *code : {"ru", "kz", "dev"})
        QCOMPARE(f.region(code).calls("remove").size(), size_t(code == std::string("kz") ? 1 : 0));
}

// The macro defines main, so this test and the cycle test have to be built as separate programs.
QTEST_GUILESS_MAIN(TestAccountLogicEnrollment)
#include "tst_account_logic_enrollment.moc"
