// The views of a pending request in the running app frame: the card on the accounts list in
// each of its faces, and the approval sheet's tiles, clicked as a user would.

#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "domain/request_sheet.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/utils/customer_params.h"

#include <QQuickItem>
#include <QtTest>

using namespace qv;
using test::UiHarness;

namespace {

// Records what a tap on the card asks of the push service.
class RecordingOwner : public RequestSheetOwner {
public:
    QCoro::Task<void> settingModalBottomSheet(QObject *, AccountRequest request) override {
        opened << request;
        co_return;
    }
    bool isRequestShown() const override { return false; }
    bool isPreDecided() const override { return false; }
    QList<AccountRequest> opened;
};

AccountRequest request(const QString &id) {
    AccountRequest r;
    r.requestId = id;
    r.accountId = QStringLiteral("acct-1");
    r.message = QStringLiteral("Sign-in to the portal");
    r.name = QStringLiteral("Acme portal");
    return r;
}

QString text(QQuickItem *root, const char *name) {
    QQuickItem *item = test::findItem(root, QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

} // namespace

class TestRequestViews : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    UiHarness ui;

    QQuickItem *root() const { return ui.window()->contentItem(); }

private Q_SLOTS:
    void initTestCase() {
        test::runTask(CustomerParams::init());
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        ui.start();
        QVERIFY(ui.window());
    }
    void cleanupTestCase() { ui.stop(); }

    void cardFaces_data() {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QStringList>("dead");
        QTest::addColumn<QStringList>("broken");
        QTest::addColumn<QString>("face"); // objectName of the face shown, empty: no card
        QTest::addColumn<QString>("line");
        QTest::newRow("nothing") << false << QStringList() << QStringList() << QString() << QString();
        QTest::newRow("inactive accounts")
            << false << QStringList{"a", "b"} << QStringList() << "accountRequestWarning"
            << "Some accounts are inactive. Contact your administrator";
        QTest::newRow("broken account")
            << false << QStringList{"a", "b"} << QStringList{"b"} << "accountRequestWarning"
            << "Some accounts are damaged. Delete them and add them again";
        QTest::newRow("request over dead accounts")
            << true << QStringList{"a"} << QStringList{"a"} << "accountRequestPending"
            << "Acme portal";
    }
    void cardFaces() {
        QFETCH(bool, pending);
        QFETCH(QStringList, dead);
        QFETCH(QStringList, broken);
        QFETCH(QString, face);
        QFETCH(QString, line);

        auto *screen = new AccountListScreen;
        RecordingOwner owner;
        screen->pushService = &owner;
        ui.navigator()->replaceAll(new Route(QStringLiteral("AccountListScreen"), Route::Page, screen));
        QQuickItem *page = ui.settledPage(QStringLiteral("accountListScreen"));
        QVERIFY(page);
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = test::findItem(page, QStringLiteral("accountRequestCard"))));
        // Before any value of the request stream: the face for no request.
        QVERIFY(!test::isShown(card));

        screen->deadAccountIds = dead;
        screen->brokenAccountIds = broken;
        Q_EMIT screen->accountSetsChanged();
        if (pending)
            screen->bloc->setAuthRequest(request(QStringLiteral("r1")));
        else
            screen->bloc->setAuthRequest(std::nullopt);

        if (face.isEmpty()) {
            test::spin(std::chrono::milliseconds(100));
            QVERIFY(!test::isShown(card));
            QCOMPARE(card->height(), 0.0);
            return;
        }
        QQuickItem *item = test::findItem(card, face);
        QTRY_VERIFY(test::isShown(item));
        QCOMPARE(item->height(), 96.0);
        const char *lineItem = pending ? "accountRequestName" : "accountRequestWarningText";
        QCOMPARE(text(card, lineItem), line);
        if (pending)
            QCOMPARE(text(card, "accountRequestTitle"), QStringLiteral("Sign-in request"));

        // Only the green face answers a tap, with the pending request.
        QVERIFY(UiHarness::tap(item));
        test::spin(std::chrono::milliseconds(50));
        QCOMPARE(owner.opened.size(), pending ? 1 : 0);
        if (pending)
            QCOMPARE(owner.opened[0].requestId, std::optional<QString>("r1"));

        // The request answered: the card falls back to the dead accounts' warning.
        if (pending) {
            screen->bloc->setAuthRequest(std::nullopt);
            QTRY_VERIFY(!test::isShown(item));
            QTRY_VERIFY(test::isShown(test::findItem(card, QStringLiteral("accountRequestWarning"))));
        }
        screen->pushService = nullptr;
    }

    void sheetTiles_data() {
        QTest::addColumn<bool>("preDecided");
        QTest::newRow("awaiting an answer") << false;
        QTest::newRow("decided beforehand") << true;
    }
    void sheetTiles() {
        QFETCH(bool, preDecided);
        ui.navigator()->replaceAll(
            new Route(QStringLiteral("AccountListScreen"), Route::Page, new AccountListScreen));
        auto *state = new SheetState(nullptr, request(QStringLiteral("r2")), nullptr);
        if (preDecided)
            state->decidedAnswer = RequestAnswer::Approve;
        auto *sheet = new RequestSheet(state);
        state->setParent(sheet);
        ui.navigator()->open(new Route(QStringLiteral("RequestSheet"), Route::BottomSheet, sheet));

        QQuickItem *view = nullptr;
        QTRY_VERIFY(test::isShown(test::findItem(root(), QStringLiteral("requestSheet"))));
        test::spin(std::chrono::milliseconds(400)); // the rise of the sheet
        QVERIFY(test::isShown(view = test::findItem(root(), QStringLiteral("requestSheet"))));
        QCOMPARE(text(view, "requestSheetMessage"), QStringLiteral("Sign-in to the portal"));
        auto *arrow = test::findItem(view, QStringLiteral("requestSheetArrow"));
        QVERIFY(arrow);
        QCOMPARE(arrow->property("status").toInt(), 1); // Image.Ready: the image is in the resources

        QQuickItem *approve = test::findItem(view, QStringLiteral("requestSheetApprove"));
        QQuickItem *outcome = test::findItem(view, QStringLiteral("requestSheetOutcome"));
        QCOMPARE(test::isShown(approve), !preDecided);
        QCOMPARE(test::isShown(test::findItem(view, QStringLiteral("requestSheetDeny"))), !preDecided);
        QCOMPARE(test::isShown(outcome), preDecided);
        // Tiles are half the width less 26 and 100 high.
        QQuickItem *tile = preDecided ? outcome : approve;
        QCOMPARE(tile->height(), 100.0);
        QCOMPARE(tile->width(), view->width() / 2 - 26);

        QVERIFY(UiHarness::tap(tile));
        test::spin(std::chrono::milliseconds(50));
        QCOMPARE(state->isAnswered, !preDecided);
        ui.navigator()->replaceAll(
            new Route(QStringLiteral("AccountListScreen"), Route::Page, new AccountListScreen));
        QTRY_VERIFY(!test::findItem(root(), QStringLiteral("requestSheet")));
    }
};

QTEST_MAIN(TestRequestViews)
#include "tst_request_views.moc"
