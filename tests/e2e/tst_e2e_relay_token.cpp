// The app started again against a relay that has restarted since it issued the stored token, as
// a second local demo run meets it: nothing but the environment names the stand-in's CA, the
// relay refuses the old token, and a code typed on the enter-code screen must still enroll.
//
// The first case must run first: nothing in this process may have trusted the stand-in's CA yet.

#include "push_fixture.h"

#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/enter_code_screen.h"

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

class TestE2eRelayToken : public QObject {
    Q_OBJECT
    PushFixture f;

    // As PushFixture::startAll, but leaving the CA to the app.
    void startStandIn() {
        PushFixture::dataDirs();
        f.clear();
        f.standIn = std::make_unique<standin::StandIn>();
        f.standIn->exportEnvironment();
        f.relay = std::make_unique<standin::Relay>(f.standIn->certificates());
        f.relay->attach(*f.standIn);
        f.relay->exportEnvironment();
        f.navigator = std::make_unique<Navigator>();
        Navigator::setInstance(f.navigator.get());
        f.navigator->open(new Route(QStringLiteral("AccountListScreen"), Route::Page));
    }

    AccountListScreen *openList() {
        Route *route = AccountListScreen::newRoute();
        f.navigator->replaceAll(route);
        return qobject_cast<AccountListScreen *>(route->screen());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(f.startBus(), qPrintable(f.bus.error())); }
    void init() { startStandIn(); }
    void cleanup() { f.stopAll(); }

    // A start with a stored token makes no token request, and the relay's certificate is checked
    // against the CA the environment names all the same.
    void storedTokenConnectsAtStart() {
        store(QStringLiteral("androidPushClientToken"), f.token);
        PushService &s = f.makeService();
        QVERIFY(runTask(s.initialise(nullptr)));
        QTRY_VERIFY_WITH_TIMEOUT(s.isConnected, 5000);
        QCOMPARE(f.relay->tokenRequests(), 0);
        QCOMPARE(f.relay->acceptedPaths(), QStringList{QStringLiteral("/v1/") + f.token});
    }

    void restartedRelayRefusesTheOldToken() {
        f.relay->refuseUnknownTokens = true;
        const standin::AccountInfo account = f.seed("ru");
        auto &service = f.region("ru").service();
        store(QStringLiteral("androidPushClientToken"), QStringLiteral("token-of-the-last-run"));
        store(QStringLiteral("ClientTokenUpdated"), QStringLiteral("false"));

        AccountListScreen *screen = openList();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(f.relay->issuedTokens().size(), 1, 10000);
        const QString fresh = f.relay->issuedTokens().at(0);
        QTRY_COMPARE_WITH_TIMEOUT(f.relay->connectionCount(fresh), 1, 5000);
        QCOMPARE(f.relay->refusedUpgrades(), 1);
        QTRY_COMPARE(stored(QStringLiteral("androidPushClientToken")), std::optional<QString>(fresh));

        // The next poll tells the service (pulling the list down runs one).
        screen->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(service.device(account.deviceId)->clientToken,
                                  std::optional<std::string>(fresh.toStdString()), 5000);

        // A code typed now reaches the app as an "Enroll" push under the new token and enrolls.
        const standin::Enrollment offer = service.addEnrollment();
        auto *codeScreen = new EnterCodeScreen(QStringLiteral("token-of-the-last-run"));
        f.navigator->open(new Route(QStringLiteral("EnterCodeScreen"), Route::Page, codeScreen));
        QVERIFY(codeScreen->submit(QString::fromStdString(offer.code)));
        QTRY_COMPARE_WITH_TIMEOUT(storedAccounts().size(), 2, 10000);
        QTRY_COMPARE(f.navigator->depth(), 1);
    }
};

QTEST_GUILESS_MAIN(TestE2eRelayToken)
#include "tst_e2e_relay_token.moc"
