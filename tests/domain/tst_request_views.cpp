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
    // The override must be a coroutine because it returns a task, so the bare co_return is what
    // makes it one. It keeps a copy of the request and opens nothing, which lets a test count the
    // taps that got through.
    QCoro::Task<void> settingModalBottomSheet(QObject *, AccountRequest request) override {
        opened << request;
        co_return;
    }
    bool isRequestShown() const override { return false; }
    bool isPreDecided() const override { return false; }
    QList<AccountRequest> opened;
};

// Requests differ only by id. The message and the name are fixed because cardFaces and sheetTiles
// compare the shown texts with these very words.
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

// The tests share one window, so each one that shows a page begins with replaceAll, which drops
// whatever routes an earlier test left behind.
class TestRequestViews : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    // Declared after the temporary directories, so it is built once they exist and destroyed
    // before they are.
    UiHarness ui;

    QQuickItem *root() const { return ui.window()->contentItem(); }

    // A sheet for `r` over a list page, risen; its view, or null.
    QQuickItem *openSheet(const AccountRequest &r, SheetState *&state) {
        // The list page is the bottom route: with the sheet over it the navigator's depth is 2,
        // and 1 once the sheet has closed. pullDown relies on these numbers.
        ui.navigator()->replaceAll(
            new Route(QStringLiteral("AccountListScreen"), Route::Page, new AccountListScreen));
        // Assigned before the wait below, so the caller's pointer is set even when the sheet never
        // shows and the function returns null.
        state = new SheetState(nullptr, r, nullptr);
        auto *sheet = new RequestSheet(state);
        // The sheet owns the state from here on, so closing the sheet can delete the state too. A
        // caller that reads it after a close needs a guarded pointer.
        state->setParent(sheet);
        ui.navigator()->open(new Route(QStringLiteral("RequestSheet"), Route::BottomSheet, sheet));
        if (!QTest::qWaitFor(
                [&] { return test::isShown(test::findItem(root(), QStringLiteral("requestSheet"))); }))
            return nullptr;
        // Positions read during the rise would be those of a moving sheet, and pullDown takes its
        // resting position straight after this call.
        test::spin(std::chrono::milliseconds(400)); // the rise of the sheet
        return test::findItem(root(), QStringLiteral("requestSheet"));
    }

private Q_SLOTS:
    void initTestCase() {
        test::runTask(CustomerParams::init());
        // The tests compare English texts such as "Sign-in request", so the language is fixed
        // here, before the window starts.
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
        // Account b is in both lists and a only in the first, yet the line is the one about
        // damage: a single broken account outranks the inactive ones.
        QTest::newRow("broken account")
            << false << QStringList{"a", "b"} << QStringList{"b"} << "accountRequestWarning"
            << "Some accounts are damaged. Delete them and add them again";
        // The account is dead and broken as well, so this row shows that a pending request
        // outranks both warnings. It also leaves a warning to fall back to once the request is
        // gone.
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
        // The assignment sits inside the macro so that each retry searches again and the item
        // found stays in card. The extra parentheses mark it as intended.
        QTRY_VERIFY((card = test::findItem(page, QStringLiteral("accountRequestCard"))));
        // Before any value of the request stream: the face for no request.
        QVERIFY(!test::isShown(card));

        screen->deadAccountIds = dead;
        screen->brokenAccountIds = broken;
        // The two lists are plain fields, and writing them notifies nobody, so the signal is sent
        // by hand after both are set.
        Q_EMIT screen->accountSetsChanged();
        // Both branches send a value. An explicit "no request" is a different state from the one
        // checked above, where nothing had been sent yet.
        if (pending)
            screen->bloc->setAuthRequest(request(QStringLiteral("r1")));
        else
            screen->bloc->setAuthRequest(std::nullopt);

        if (face.isEmpty()) {
            // The card is hidden already, so a retrying check would pass at once. The fixed wait
            // gives a wrong face time to appear.
            test::spin(std::chrono::milliseconds(100));
            QVERIFY(!test::isShown(card));
            // Being invisible is not enough: the card must also take up no room in the list.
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
        // That a warning ignores a tap cannot be waited for, so both faces get the same short time
        // before the count is read.
        test::spin(std::chrono::milliseconds(50));
        QCOMPARE(owner.opened.size(), pending ? 1 : 0);
        if (pending)
            QCOMPARE(owner.opened[0].requestId, std::optional<QString>("r1"));

        // The request answered: the card falls back to the dead accounts' warning.
        if (pending) {
            // The lists set earlier are still in place, so clearing the request alone must bring
            // the warning back.
            screen->bloc->setAuthRequest(std::nullopt);
            QTRY_VERIFY(!test::isShown(item));
            QTRY_VERIFY(test::isShown(test::findItem(card, QStringLiteral("accountRequestWarning"))));
        }
        screen->pushService = nullptr;
    }

    // Pulled down by the arrow: the sheet follows the finger; let go past a third of its height it
    // closes as a tap outside would (nothing answered), short of that it springs back.
    void pullDown_data() {
        // Both rows move 10 pixels every 40 ms, nominally 250 pixels a second, so the distance and
        // not the speed separates them.
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<bool>("closes");
        QTest::newRow("short pull") << 40 << 40 << false;
        QTest::newRow("long pull") << 260 << 40 << true;
    }
    void pullDown() {
        QFETCH(int, distance);
        QFETCH(int, stepMs);
        QFETCH(bool, closes);
        SheetState *state = nullptr;
        QQuickItem *view = openSheet(request(QStringLiteral("r3")), state);
        QVERIFY(view);
        // A long pull closes the sheet, which may delete the state with it. The guard turns null
        // then, where the plain pointer would dangle.
        QPointer<SheetState> guard(state);
        const qreal rest = view->mapToScene(QPointF()).y();
        QQuickItem *arrow = test::findItem(view, QStringLiteral("requestSheetArrow"));
        QPoint at = arrow->mapToScene(QPointF(arrow->width() / 2, arrow->height() / 2)).toPoint();
        QTest::mousePress(ui.window(), Qt::LeftButton, {}, at);
        // Both distances are multiples of 10, so the pointer travels exactly that far: 40 gives
        // four moves, 260 gives twenty-six. Small steps let the drag pass its start threshold and
        // then follow.
        for (int moved = 0; moved < distance; moved += 10) {
            at.ry() += 10;
            QTest::mouseMove(ui.window(), at, stepMs);
        }
        // It follows the finger (less the distance the drag needs to start).
        QVERIFY2(view->mapToScene(QPointF()).y() - rest > distance - 20,
                 qPrintable(QString::number(view->mapToScene(QPointF()).y() - rest)));
        QTest::mouseRelease(ui.window(), Qt::LeftButton, {}, at, stepMs);
        if (closes) {
            QTRY_COMPARE(ui.navigator()->depth(), 1);
            QTRY_VERIFY(!test::findItem(root(), QStringLiteral("requestSheet")));
        } else {
            // Time enough for a wrongly started close to show itself; only then does a depth of 2
            // prove that the sheet stayed.
            test::spin(std::chrono::milliseconds(400));
            QCOMPARE(ui.navigator()->depth(), 2);
            QTRY_COMPARE(view->mapToScene(QPointF()).y(), rest);
        }
        // If the state is already gone there is nothing left to read; if it lives, it must hold no
        // answer.
        QVERIFY(!guard || !guard->isAnswered);
    }

    // The decision at the release: distance against the sheet's height, or a flick downwards.
    void dragRelease_data() {
        // Offsets are judged against a height of 300, so a third is 100. At speed 100 an offset of
        // 120 closes and 60 does not. At speed 1500 an offset of 30 is enough but 5 is not, and
        // 100 with an upward speed stays open.
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<qreal>("velocity");
        QTest::addColumn<bool>("closes");
        QTest::newRow("slow, a third down") << 120.0 << 100.0 << true;
        QTest::newRow("slow, a little") << 60.0 << 100.0 << false;
        QTest::newRow("fast flick, short") << 30.0 << 1500.0 << true;
        QTest::newRow("fast tremble") << 5.0 << 1500.0 << false;
        QTest::newRow("pulled up") << -10.0 << 2000.0 << false;
        QTest::newRow("flicked back up") << 100.0 << -1500.0 << false;
    }
    void dragRelease() {
        QFETCH(qreal, offset);
        QFETCH(qreal, velocity);
        QFETCH(bool, closes);
        // The state is on the stack and is not made a child of the sheet, whose destructor would
        // otherwise delete it. Declared first, it also outlives the sheet.
        SheetState state(nullptr, request(QStringLiteral("r4")), nullptr);
        RequestSheet sheet(&state);
        QCOMPARE(sheet.dragDismisses(offset, 300, velocity), closes);
    }

    // A message as long as a notification body may be, line after line: the tiles stay on the
    // sheet and in the window, and the message scrolls to its end.
    void longMessageKeepsTheTiles() {
        AccountRequest r = request(QStringLiteral("r5"));
        QStringList lines;
        for (int i = 0; i < 60; ++i)
            lines << QStringLiteral("Line %1").arg(i);
        r.message = lines.join(QLatin1Char('\n'));
        SheetState *state = nullptr;
        QQuickItem *view = openSheet(r, state);
        QVERIFY(view);
        QQuickItem *approve = test::findItem(view, QStringLiteral("requestSheetApprove"));
        // Both rectangles are mapped to the scene, as items with different parents can be compared
        // only in shared coordinates.
        const QRectF tile = approve->mapRectToScene(QRectF(0, 0, approve->width(), approve->height()));
        const QRectF sheet = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        QVERIFY(tile.bottom() <= sheet.bottom());
        QVERIFY(tile.bottom() <= ui.window()->height());
        QQuickItem *area = test::findItem(view, QStringLiteral("requestSheetMessageArea"));
        QVERIFY(area);
        QQuickItem *message = test::findItem(view, QStringLiteral("requestSheetMessage"));
        // The message must really overflow its area, or the scrolling checks that follow would
        // prove nothing.
        QVERIFY(area->height() < message->height());
        QVERIFY(area->property("interactive").toBool());
        // Scrolling reaches the last line only if the content is as tall as the whole message.
        QCOMPARE(area->property("contentHeight").toReal(), message->height());
        QVERIFY(text(view, "requestSheetMessage").endsWith(QStringLiteral("Line 59")));
        // Waiting until the sheet has left the tree keeps the next test from finding this one by
        // the same object name.
        ui.navigator()->replaceAll(
            new Route(QStringLiteral("AccountListScreen"), Route::Page, new AccountListScreen));
        QTRY_VERIFY(!test::findItem(root(), QStringLiteral("requestSheet")));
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
        // The steps of openSheet are repeated here because an earlier decision has to be in the
        // state before the sheet is built from it.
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
        // The two answer tiles and the outcome tile exclude each other: one decision flips all
        // three checks.
        QCOMPARE(test::isShown(approve), !preDecided);
        QCOMPARE(test::isShown(test::findItem(view, QStringLiteral("requestSheetDeny"))), !preDecided);
        QCOMPARE(test::isShown(outcome), preDecided);
        // Tiles are half the width less 26 and 100 high.
        QQuickItem *tile = preDecided ? outcome : approve;
        QCOMPARE(tile->height(), 100.0);
        // A sheet 400 wide, for example, gives tiles of 174.
        QCOMPARE(tile->width(), view->width() / 2 - 26);

        // The check mark or cross is an image drawn white, not a character the fonts may lack.
        QQuickItem *icon = test::findItem(tile, QStringLiteral("requestSheetTileIcon"));
        QVERIFY(icon);
        QCOMPARE(icon->property("status").toInt(), 1);
        // An empty grab has no rows to scan, so the count stays 0 and the check below fails.
        const QImage drawn = test::grab(icon);
        int white = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb px = drawn.pixel(x, y);
                // The condition adds 1 or 0. Pixels must be nearly opaque and nearly white, so
                // faint edge pixels do not count.
                white += qAlpha(px) > 200 && qRed(px) > 230 && qGreen(px) > 230 && qBlue(px) > 230;
            }
        QVERIFY2(white > 40, qPrintable(QString::number(white)));

        QVERIFY(UiHarness::tap(tile));
        test::spin(std::chrono::milliseconds(50));
        // A tap on the approve tile answers the request, while one on the outcome tile must leave
        // it unanswered.
        QCOMPARE(state->isAnswered, !preDecided);
        ui.navigator()->replaceAll(
            new Route(QStringLiteral("AccountListScreen"), Route::Page, new AccountListScreen));
        QTRY_VERIFY(!test::findItem(root(), QStringLiteral("requestSheet")));
    }
};

// This main creates the GUI application the window needs. The moc file is included below because
// the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestRequestViews)
#include "tst_request_views.moc"
