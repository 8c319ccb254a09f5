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

QTEST_GUILESS_MAIN(TestAccountLogicRequests)
#include "tst_account_logic_requests.moc"
