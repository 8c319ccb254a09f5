// How the request cycle of the accounts list hands requests on: to the approval sheet, from a
// stored push request, and back to the list when nothing is pending.

#include "standin_fixture.h"

#include "navigation/navigator.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/bloc/account_bloc.h"

using namespace qv;
using namespace qv::test;

namespace {

QString qs(const std::string &text) {
    return QString::fromStdString(text);
}

// A region's /requests answer as it chooses to write it, served over its TLS front.
void answerRequests(standin::RegionServer &region, Json element) {
    Json body = Json::object();
    body["success"] = true;
    body["model"] = Json::array({std::move(element)});
    standin::Fault fault;
    fault.body = body.dump();
    region.setFault("requests", fault);
}

Json listedRequest(const std::string &requestId, const std::string &accountId, Json ttl) {
    Json element = Json::object();
    element["requestId"] = requestId;
    element["accountId"] = accountId;
    element["title"] = "Sign-in";
    element["message"] = "Sign in?";
    element["name"] = "Portal";
    element["ttl"] = std::move(ttl);
    return element;
}

// What one request cycle of a fresh list handed on: requests to the sheet, values to the card.
struct CycleOutcome {
    int opened = 0;
    QList<std::optional<AccountRequest>> published;
};

CycleOutcome runCycle() {
    AccountListScreen screen;
    RecordingSheet sheet;
    screen.pushService = &sheet;
    CycleOutcome outcome;
    auto subscription =
        screen.bloc->getAuthRequest().listen([&](const auto &r) { outcome.published.append(r); });
    runTask(screen.fetchRequests());
    spin(std::chrono::milliseconds(20));
    outcome.opened = sheet.opened.size();
    return outcome;
}

} // namespace

class TestAccountLogicRequests : public QObject {
    Q_OBJECT
    StandInFixture f;
    Navigator navigator;

private Q_SLOTS:
    void initTestCase() { Navigator::setInstance(&navigator); }
    void cleanupTestCase() { Navigator::setInstance(nullptr); }
    void init() {
        f.start();
        navigator.replaceAll(new Route(QStringLiteral("AccountListScreen"), Route::Page));
    }
    void cleanup() { f.stop(); }

    void requestFoundByPolling();
    void storedActiveRequest();
    void sheetClosedWhenNothingPending_data();
    void sheetClosedWhenNothingPending();
    void registrationMarkReturnsToList();
    void unopenableRequestIsNotPublished_data();
    void unopenableRequestIsNotPublished();
    void requestForAnotherAccountIsNotShown();
};

void TestAccountLogicRequests::requestFoundByPolling() {
    const auto account = f.seed("kz");
    standin::SignInOptions options;
    options.name = "Portal";
    const std::string requestId = f.region("kz").service().queueSignIn(account.accountId, options);
    AccountListScreen screen;
    RecordingSheet sheet;
    screen.pushService = &sheet;
    sheet.shown = true;
    QList<std::optional<AccountRequest>> shown;
    auto subscription = screen.bloc->getAuthRequest().listen([&](const auto &r) { shown.append(r); });
    navigator.open(new Route(QStringLiteral("Sheet"), Route::BottomSheet));

    runTask(screen.fetchRequests());
    QCOMPARE(sheet.opened.size(), 1);
    QCOMPARE(sheet.opened[0].requestId, qs(requestId));
    QCOMPARE(sheet.opened[0].name, QStringLiteral("Portal"));
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(shown[0]->requestId, qs(requestId));
    // A request is pending, so the open sheet stays.
    QCOMPARE(navigator.depth(), 2);

    // Once processed, the same request is not shown again.
    store(QStringLiteral("lastProcReq"), qs(requestId));
    runTask(screen.fetchRequests());
    QCOMPARE(sheet.opened.size(), 1);
}

void TestAccountLogicRequests::storedActiveRequest() {
    const auto account = f.seed("ru");
    const std::string requestId = f.region("ru").service().queueSignIn(account.accountId);
    AccountRequest pending;
    pending.requestId = qs(requestId);
    pending.accountId = qs(account.accountId);
    pending.message = QStringLiteral("Sign in?");
    pending.ttl = 60;
    store(QStringLiteral("activereq"), jsonCompact(accountRequestToJson(pending)));

    AccountListScreen screen;
    RecordingSheet sheet;
    screen.pushService = &sheet;
    runTask(screen.fetchRequests());
    QCOMPARE(stored(QStringLiteral("activereq")), std::nullopt);
    QCOMPARE(stored(QStringLiteral("lastactivereq")), qs(requestId));
    // Handed to the sheet once: the poll finds the same request and shows nothing more.
    QCOMPARE(sheet.opened.size(), 1);
    QCOMPARE(sheet.opened[0], pending);
    QCOMPARE(f.region("ru").calls("requests").size(), size_t(1));
    QCOMPARE(stored(QStringLiteral("ClientTokenUpdated")), QStringLiteral("false"));

    // A broken stored request ends that cycle and is gone for the next one.
    store(QStringLiteral("activereq"), QStringLiteral("{not json"));
    QVERIFY_EXCEPTION_THROWN(runTask(screen.fetchRequests()), std::exception);
    QCOMPARE(stored(QStringLiteral("activereq")), std::nullopt);
    QCOMPARE(runTask(screen.fetchRequests()), QStringList());
}

void TestAccountLogicRequests::sheetClosedWhenNothingPending_data() {
    QTest::addColumn<bool>("preDecided");
    QTest::addColumn<int>("depthAfter");
    QTest::addColumn<int>("clears");
    QTest::newRow("open sheet, nothing pending: closed") << false << 1 << 1;
    QTest::newRow("decided in advance: kept") << true << 2 << 0;
}

void TestAccountLogicRequests::sheetClosedWhenNothingPending() {
    QFETCH(bool, preDecided);
    QFETCH(int, depthAfter);
    QFETCH(int, clears);
    f.seed("ru");
    AccountListScreen screen;
    RecordingSheet sheet;
    sheet.shown = true;
    sheet.preDecided = preDecided;
    screen.pushService = &sheet;
    int published = 0;
    auto subscription = screen.bloc->getAuthRequest().listen([&](const auto &) { ++published; });
    navigator.open(new Route(QStringLiteral("Sheet"), Route::BottomSheet));

    runTask(screen.fetchRequests());
    spin(std::chrono::milliseconds(20));
    QCOMPARE(navigator.depth(), depthAfter);
    QCOMPARE(published, clears);
}

void TestAccountLogicRequests::registrationMarkReturnsToList() {
    f.seed("ru");
    store(QStringLiteral("regId"), QStringLiteral("anything"));
    navigator.open(new Route(QStringLiteral("Settings"), Route::Page));
    AccountListScreen screen;
    int lists = 0;
    auto subscription = screen.bloc->getAccount().listen([&](const auto &) { ++lists; });
    runTask(screen.fetchRequests());
    QCOMPARE(navigator.depth(), 1);
    QTRY_COMPARE(lists, 1);
    QTRY_COMPARE(stored(QStringLiteral("regId")), std::nullopt);
}

// A request the sheet would refuse to open goes neither to the sheet nor onto the card: a card
// that opens nothing would stay until the next pull.
void TestAccountLogicRequests::unopenableRequestIsNotPublished_data() {
    QTest::addColumn<int>("ttl");
    QTest::addColumn<bool>("withAccount");
    QTest::newRow("ttl 0") << 0 << true;
    QTest::newRow("negative ttl") << -30 << true;
    QTest::newRow("no accountId") << 60 << false;
}

void TestAccountLogicRequests::unopenableRequestIsNotPublished() {
    QFETCH(int, ttl);
    QFETCH(bool, withAccount);
    const auto account = f.seed("ru");
    Json element = listedRequest("req-over", account.accountId, Json(ttl));
    if (!withAccount)
        element.erase("accountId");
    answerRequests(f.region("ru"), element);
    const CycleOutcome outcome = runCycle();
    QCOMPARE(f.region("ru").calls("requests").size(), size_t(1));
    QCOMPARE(outcome.opened, 0);
    // Only the clearing of the card.
    QCOMPARE(outcome.published, (QList<std::optional<AccountRequest>>{std::nullopt}));
}

// A region answers for the account it was asked about. One that names another region's account
// would otherwise be approved with that account's key and the answer sent to its region.
void TestAccountLogicRequests::requestForAnotherAccountIsNotShown() {
    const auto ruAccount = f.seed("ru");
    const auto kzAccount = f.seed("kz");
    f.region("ru").service().setHasNotification(ruAccount.accountId, false);
    const std::string requestId = f.region("ru").service().queueSignIn(ruAccount.accountId);
    answerRequests(f.region("kz"), listedRequest(requestId, ruAccount.accountId, Json(60)));
    const CycleOutcome outcome = runCycle();
    QCOMPARE(f.region("kz").calls("requests").size(), size_t(1));
    QCOMPARE(f.region("ru").calls("requests").size(), size_t(0));
    QCOMPARE(outcome.opened, 0);
    QCOMPARE(outcome.published, (QList<std::optional<AccountRequest>>{std::nullopt}));
    // Not an answer: the token flag stays for the next cycle to try again.
    QVERIFY(stored(QStringLiteral("ClientTokenUpdated")) != QStringLiteral("false"));
    QCOMPARE(f.region("ru").calls("callback").size(), size_t(0));
    (void)kzAccount;
}

QTEST_GUILESS_MAIN(TestAccountLogicRequests)
#include "tst_account_logic_requests.moc"
