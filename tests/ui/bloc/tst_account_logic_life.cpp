// One account's whole life on the phone, against the stand-in service: enrolled from a scanned
// link, its key rotated, a sign-in request found by polling and answered on the approval sheet,
// then deleted. The push service runs for real, with the stand-in's relay for its token and a
// private bus with a recording notification service. Every log line of every category and level
// is kept, and none may hold a key, the PIN or a token the life used.

#include "private_bus.h"
#include "recording_notifications.h"
#include "standin_fixture.h"

#include "domain/push_service.h"
#include "domain/request_sheet.h"
#include "navigation/navigator.h"
#include "tools/standin/relay.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/bloc/account_bloc.h"

#include <QLoggingCategory>

using namespace qv;
using namespace qv::test;

namespace {
// Every message of the process, whatever its level or category, with its category.
QStringList &loggedLines() {
    static QStringList lines;
    return lines;
}
void keepLine(QtMsgType, const QMessageLogContext &context, const QString &text) {
    loggedLines().append(QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') +
                         text);
}
} // namespace

class TestAccountLogicLife : public QObject {
    Q_OBJECT
    StandInFixture f;
    PrivateBus bus;
    std::unique_ptr<RecordingNotifications> notifications;
    std::unique_ptr<standin::Relay> relay;
    Navigator navigator;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        notifications = std::make_unique<RecordingNotifications>(bus.address());
        QVERIFY(notifications->isRegistered());
        Navigator::setInstance(&navigator);
        // The most verbose logging there is.
        QLoggingCategory::setFilterRules(QStringLiteral("*=true"));
        qInstallMessageHandler(keepLine);
    }
    void cleanupTestCase() { Navigator::setInstance(nullptr); }
    void init() {
        f.start();
        // The relay only hands out the token here: requests must be found by polling.
        relay = std::make_unique<standin::Relay>(f.standIn->certificates());
        relay->exportEnvironment();
        navigator.replaceAll(new Route(QStringLiteral("AccountListScreen"), Route::Page));
    }
    void cleanup() {
        relay.reset();
        f.stop();
    }
    void wholeLife();
};

void TestAccountLogicLife::wholeLife() {
    auto &service = f.region("kz").service();
    const standin::Enrollment offer =
        service.addEnrollment({.identity = "anna@example.org", .scope = "Acme"});

    // Enroll: the scan screen reopens the list with the link.
    AccountListScreen screen(QString::fromStdString(offer.link));
    PushService push(screen.bloc);
    QVERIFY(runTask(push.initialise(&screen)));
    screen.pushService = &push;
    QList<QList<Account>> lists;
    auto listed = screen.bloc->getAccount().listen([&](const QList<Account> &list) { lists.append(list); });
    runTask(screen.initSubSystems());
    QTRY_COMPARE(storedAccounts().size(), 1);
    const Account account = storedAccounts().at(0);
    const QString id = account.accountId.value();
    QCOMPARE(account.key, QStringLiteral("kz"));
    QCOMPARE(account.identity, QStringLiteral("anna@example.org"));
    // The service learnt the relay token with the enrollment.
    QCOMPARE(service.device(account.deviceId->toStdString())->clientToken,
             push.pushToken.value().toStdString());
    const standin::AccountInfo enrolled = *service.account(id.toStdString());
    QCOMPARE(stored(id), QString::fromStdString(enrolled.signingKey));
    QTRY_VERIFY(!lists.isEmpty() && lists.last().size() == 1);
    // Enrollment by link does not run the request cycle.
    QCOMPARE(service.decisions().size(), size_t(0));
    QCOMPARE(f.region("kz").calls("requests").size(), size_t(0));

    // Rotate: the service asks for new keys; one pull renews them.
    service.orderRotation(id.toStdString());
    QSignalSpy completed(&screen, &AccountListScreen::refreshCompleted);
    runTask(screen.refreshList());
    QCOMPARE(completed.size(), 1);
    const standin::AccountInfo rotated = *service.account(id.toStdString());
    QCOMPARE(rotated.status, std::string("Active"));
    QVERIFY(rotated.signingKey != enrolled.signingKey);
    QCOMPARE(stored(id), QString::fromStdString(rotated.signingKey));
    QCOMPARE(screen.deadAccountIds, QStringList());

    // Poll: a sign-in request waits at the service; the sheet opens with its notification and
    // the card shows it.
    QList<std::optional<AccountRequest>> card;
    auto shown = screen.bloc->getAuthRequest().listen([&](const auto &r) { card.append(r); });
    const std::string requestId = service.queueSignIn(id.toStdString());
    runTask(screen.refreshList());
    QTRY_VERIFY(push.isRequestShown() && push.notificationId);
    QCOMPARE(push.shownRequestId, QString::fromStdString(requestId));
    QTRY_VERIFY(!card.isEmpty() && card.last() &&
                card.last()->requestId == QString::fromStdString(requestId));
    QCOMPARE(notifications->notifyCalls.size(), 1);
    auto *sheet = qobject_cast<RequestSheet *>(navigator.top()->screen());
    QVERIFY(sheet);

    // Approve on the sheet, signed with the rotated key; the service verifies it.
    sheet->approve();
    QTRY_COMPARE(service.decisions().size(), size_t(1));
    QTRY_COMPARE(navigator.depth(), 1);
    QTRY_VERIFY(!card.last());
    QCOMPARE(notifications->closedIds.size(), 1);
    standin::Decision decision = service.decisions().at(0);
    QCOMPARE(decision.action, std::string("Approve"));
    QVERIFY(decision.signatureValid);
    QVERIFY(decision.accepted);

    // A second request, denied.
    const std::string second = service.queueSignIn(id.toStdString());
    runTask(screen.bloc->rejectAuthRequest(id, QString::fromStdString(second)));
    QTRY_COMPARE(service.decisions().size(), size_t(2));
    decision = service.decisions().at(1);
    QCOMPARE(decision.requestId, second);
    QCOMPARE(decision.action, std::string("Reject"));
    QVERIFY(decision.signatureValid && decision.accepted);

    // Delete: unregistered at the service, gone from the phone, the card cleared.
    runTask(screen.removeAccount(account));
    QTRY_COMPARE(storedAccounts().size(), 0);
    QTRY_VERIFY(!service.account(id.toStdString()));
    QTRY_VERIFY(!lists.isEmpty() && lists.last().isEmpty());

    // Set and removed along the way, so that it could show up in the logs too.
    const QString pin = QStringLiteral("480317");
    runTask(screen.bloc->setUserPassword(pin));
    runTask(screen.bloc->deleteUserPassword());

    const QStringList secrets = {
        QString::fromStdString(enrolled.signingKey), QString::fromStdString(enrolled.otpKey),
        QString::fromStdString(rotated.signingKey),  QString::fromStdString(rotated.otpKey),
        push.pushToken.value_or(QString()),          pin};
    QVERIFY(QLoggingCategory("qv.api").isDebugEnabled());
    QVERIFY(!loggedLines().isEmpty());
    for (const QString &secret : secrets) {
        QVERIFY(secret.size() >= 6);
        for (const QString &line : loggedLines())
            QVERIFY2(!line.contains(secret),
                     qPrintable(QStringLiteral("a secret in the log: ") + line.left(200)));
    }
}

QTEST_GUILESS_MAIN(TestAccountLogicLife)
#include "tst_account_logic_life.moc"
