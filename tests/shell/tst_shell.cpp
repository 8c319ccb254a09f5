/*
 * Builds the real application root inside the test process, drives it with clicks, keys and
 * navigator calls, and checks the window, the QML stack, the store and grabbed pixels. startApp()
 * makes a MyApp, builds it and returns the name of the screen the start routed to; tests then push
 * layers and await the tasks those pushes return. The navigator changes at once while the QML
 * stack follows through the event loop, so stack checks poll where they wait for it. Store, theme,
 * texts, start targets and plugins outlive each MyApp, so tests set or restore what they depend
 * on.
 */
#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "app_notifier.h"
#include "navigation/navigator.h"
#include "platform/embedder/application.h"
#include "platform/plugins/camera/camera_plugin.h"
#include "platform/plugins/package_info/package_info_plugin.h"
#include "platform/plugins/sqlite_native/sqlite_plugin.h"
#include "shell/main.h"
#include "shell/plugin_registrant.h"
#include "ui/intro/intro_screen.h"
#include "ui/theme/theme.h"
#include "ui/toolbar/tool_app_bar.h"
#include "ui/utils/customer_params.h"
#include "utils/storage/secure_keyvalue_storage.h"

#include <QFontInfo>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <vector>

using namespace qv;

namespace {

// Screen object of the test pages.
class TestScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *appBar READ appBar CONSTANT)
public:
    TestScreen()
        : m_appBar(new ToolAppBar(QStringLiteral("settings.title"), this)) {}
    QObject *appBar() const { return m_appBar; }
    // What a dialog's button does: closes the dialog with its answer.
    Q_INVOKABLE void choose(const QString &answer) { Navigator::instance()->pop(answer); }

private:
    ToolAppBar *m_appBar;
};

// Test pages are read from the source tree as local files, so a route's view here is a complete
// file URL and not a screen name.
QUrl page(const char *file) {
    return QUrl::fromLocalFile(test::sourcePath(QStringLiteral("tests/shell/pages/") + QLatin1String(file)));
}

// A layer showing one of the test pages, with a TestScreen behind it.
Route *testRoute(Route::Kind kind, const char *view, bool dismissible = true) {
    // Each call makes its own TestScreen, so the same QML file can be on the stack several times
    // with separate screens behind it.
    return new Route(page(view).toString(), kind, new TestScreen, {}, dismissible);
}
Route *testListPage() {
    return testRoute(Route::Page, "TestListPage.qml");
}
Route *testPasswordPage() {
    return testRoute(Route::Page, "TestPasswordPage.qml");
}

// The start leads to the test pages in place of the accounts list and the PIN lock.
void standInForStartTargets() {
    // Functions are handed over, not finished routes: the targets are set once for the whole run,
    // and each start needs a new route.
    IntroScreen::setTargets({.accountList = testListPage, .pinLock = testPasswordPage});
}

void registerNativeHalves() {
    platform::Application::RegisterPlugins({std::make_shared<plugins::CameraPlugin>(),
                                            std::make_shared<plugins::PackageInfoPlugin>(),
                                            std::make_shared<plugins::SqlitePlugin>()});
}

} // namespace

// The running shell in one process: the start routing as the user sees it, the QML stack
// following the navigator, the theme, the texts, and the plugin registration.
class TestShell : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    std::unique_ptr<MyApp> app;

    // Looks the item up anew on each call, because each MyApp brings its own window. Call it only
    // after startApp() has succeeded, as the helpers below use the result directly.
    QQuickItem *stack() { return test::findItem(app->window(), QStringLiteral("pageStack")); }
    int stackDepth() { return stack()->property("depth").toInt(); }
    QQuickItem *currentPage() { return stack()->property("currentItem").value<QQuickItem *>(); }
    // No page transition running.
    bool settled() { return !stack()->property("busy").toBool(); }

    // Starts the root as main does and waits until the start screen has routed.
    QString startApp() {
        // The spy is connected before build(), but wait() counts just the signals that arrive
        // while it runs, so the routing has to come from the event loop after build() returns.
        app = std::make_unique<MyApp>();
        QSignalSpy routed(app.get(), &MyApp::routed);
        app->build();
        // QVERIFY cannot be used here because it returns no value from the function. A text that
        // matches no screen name makes the caller's comparison fail and shows the reason.
        if (!app->window() || !routed.wait(5000))
            return QStringLiteral("<no routing>");
        return routed.first().first().toString();
    }

    // The task ends when the layer closes and yields the value it was closed with; an invalid
    // QVariant means that it closed without an answer.
    QCoro::Task<QVariant> pushScreen(Route *route) { return app->navigator()->push(route); }

private Q_SLOTS:
    void initTestCase() {
        registerNativeHalves();
        standInForStartTargets();
        test::runTask(CustomerParams::init());
    }

    void cleanup() {
        // The app goes first and pending events run before the key is cleared, so the next test
        // starts without a remembered placement. Other keys, such as the PIN, stay in the store.
        app.reset();
        test::spin(std::chrono::milliseconds(20));
        test::runTask(
            SecureKeyValueStorage::instance().write(QStringLiteral("windowGeometry"), std::nullopt));
    }

    // The desktop window comes back as it was closed, and a move or resize is kept even when the
    // window never closes (the process is killed).
    void windowPlacementIsRemembered() {
        auto &storage = SecureKeyValueStorage::instance();
        QCOMPARE(startApp(), QStringLiteral("AccountListScreen"));
        app->window()->setGeometry(QRect(30, 20, 700, 580));
        // The window system may apply a new geometry later, so the test waits for it before
        // closing the window.
        QTRY_COMPARE(app->window()->geometry(), QRect(30, 20, 700, 580));
        app->window()->close();
        // The stored text is x, y, width and height. It is read once without polling, so the value
        // must be there right after the close.
        QCOMPARE(test::runTask(storage.read(QStringLiteral("windowGeometry"))),
                 std::optional<QString>(QStringLiteral("30,20,700,580")));
        // Without this reset, the assignment in startApp() would construct the second MyApp while
        // the first one still existed.
        app.reset();

        QCOMPARE(startApp(), QStringLiteral("AccountListScreen"));
        QCOMPARE(app->window()->geometry(), QRect(30, 20, 700, 580));
        app->window()->setGeometry(QRect(40, 25, 500, 600));
        // The window stays open here, so the save may come some time after the resize. Each poll
        // reads the store again.
        QTRY_COMPARE_WITH_TIMEOUT(test::runTask(storage.read(QStringLiteral("windowGeometry"))),
                                  std::optional<QString>(QStringLiteral("40,25,500,600")), 3000);
    }

    // A stored placement that is damaged or smaller than the layout needs is ignored; one on a
    // screen that is gone keeps its size and lets the platform place the window.
    void windowPlacementFromBadStore_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("placedThere");
        // The size the window takes when nothing usable is stored.
        const QSize phone(390, 844);
        QTest::newRow("not a placement") << "wide" << phone << false;
        QTest::newRow("three numbers") << "1,2,400" << phone << false;
        QTest::newRow("below the minimum") << "0,0,100,100" << phone << false;
        // The height still fits an int, so this row tests the range check and not the parsing.
        QTest::newRow("beyond any screen size") << "0,0,400,99999999" << phone << false;
        // 4e2 would be 400 if read as a floating-point number; the expected fallback shows that
        // plain integers are required.
        QTest::newRow("not numbers") << "0,0,4e2,600" << phone << false;
        QTest::newRow("screen gone") << "-9000,-9000,400,600" << QSize(400, 600) << false;
        QTest::newRow("fine") << "10,12,400,600" << QSize(400, 600) << true;
    }
    void windowPlacementFromBadStore() {
        QFETCH(QString, stored);
        QFETCH(QSize, size);
        QFETCH(bool, placedThere);
        test::runTask(SecureKeyValueStorage::instance().write(QStringLiteral("windowGeometry"), stored));
        QCOMPARE(startApp(), QStringLiteral("AccountListScreen"));
        QCOMPARE(app->window()->size(), size);
        // value() gives an empty string past the end and toInt() gives 0 for text that is no
        // number, so "wide" counts as position (0, 0). In rows with placedThere false the window
        // must come up somewhere other than the point computed here.
        const QStringList parts = stored.split(QLatin1Char(','));
        const QPoint storedPosition(parts.value(0).toInt(), parts.value(1).toInt());
        QCOMPARE(app->window()->position() == storedPosition, placedThere);
    }

    // A wide desktop window shows the phone layout centred at its widest, the sides left empty,
    // and sheets over the same lane.
    void wideWindowCentresTheLayout() {
        QCOMPARE(startApp(), QStringLiteral("AccountListScreen"));
        app->window()->resize(1200, 700);
        QTRY_COMPARE(stack()->width(), qreal(Theme::instance()->maxContentWidth()));
        QTRY_VERIFY(settled());
        const QPointF lane = stack()->mapToScene(QPointF(0, 0));
        // Half of the width left over lies on each side of the lane.
        QCOMPARE(lane.x(), qreal(1200 - Theme::instance()->maxContentWidth()) / 2);
        QCOMPARE(currentPage()->width(), stack()->width());

        const QImage image = test::grab(app->window()->contentItem());
        // The image has one pixel per unit of window width, which the fixed pixel positions below
        // rely on.
        QCOMPARE(image.width(), 1200);
        // The sides hold nothing but the window's own colour (not part of the grab); the rows of
        // the test list fill the lane from edge to edge.
        const QColor side = image.pixelColor(2, 3), row = image.pixelColor(600, 3);
        QVERIFY(side != row);
        // The probes fit a lane 560 wide: (1200 − 560) / 2 = 320, so it runs from 320 to 880. 318
        // and 882 lie just outside, 322 and 878 just inside. Another maximum width needs other
        // probes.
        for (int x : {300, 318, 882, 1197})
            QCOMPARE(image.pixelColor(x, 3), side);
        for (int x : {322, 878})
            QCOMPARE(image.pixelColor(x, 3), row);
        // Setting this variable to a file path keeps the grabbed image for a look by eye; it does
        // not affect the result.
        if (const QByteArray out = qgetenv("QV_SHELL_GRAB"); !out.isEmpty())
            image.save(QString::fromLocal8Bit(out));

        // A sheet spans the lane, not the window.
        auto sheet = pushScreen(testRoute(Route::BottomSheet, "TestDialog.qml"));
        QQuickItem *dialog = nullptr;
        // The dialog item appears some time after the push, so the search is repeated and its
        // result assigned inside the polled condition.
        QTRY_VERIFY((dialog = test::findItem(app->window(), QStringLiteral("testDialog"))) &&
                    dialog->isVisible());
        QTRY_COMPARE(dialog->width(), qreal(Theme::instance()->maxContentWidth()));
        QCOMPARE(dialog->mapToScene(QPointF(0, 0)).x(), lane.x());
        app->navigator()->pop();
    }

    void startRoutesToOneScreen_data() {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("page");
        QTest::newRow("no PIN") << false << "AccountListScreen"
                                << "testListPage";
        QTest::newRow("PIN") << true << "PasswordScreen"
                             << "testPasswordPage";
    }
    void startRoutesToOneScreen() {
        QFETCH(bool, pin);
        QFETCH(QString, screen);
        QFETCH(QString, page);
        auto &storage = SecureKeyValueStorage::instance();
        // A stored PIN is what sends the start to the password screen; nullopt stands for no PIN.
        test::runTask(storage.write(QStringLiteral("userPassword"),
                                    pin ? std::optional<QString>(QStringLiteral("0000")) : std::nullopt));
        // An older version is stored first, so finding 1.4.1 afterwards proves that the start
        // wrote it.
        test::runTask(storage.write(QStringLiteral("ver"), QStringLiteral("0.9")));

        QCOMPARE(startApp(), screen);
        // The navigator is compared directly, but the QML stack gets a poll because it catches up
        // later.
        QCOMPARE(app->navigator()->depth(), 1);
        QTRY_COMPARE(stackDepth(), 1);
        QCOMPARE(currentPage()->objectName(), page);
        QCOMPARE(test::runTask(storage.read(QStringLiteral("ver"))),
                 std::optional<QString>(QStringLiteral("1.4.1")));
        // The start page and its screen are gone once its exit has played.
        QPointer<QObject> intro = app->introScreen();
        // The QPointer turns null when the screen object is destroyed, which happens after the
        // routing has already been reported.
        QTRY_VERIFY_WITH_TIMEOUT(intro.isNull(), 3000);
        // Portrait, phone-shaped.
        QCOMPARE(app->window()->contentOrientation(), Qt::PortraitOrientation);
        QCOMPARE(app->window()->size(), QSize(390, 844));
    }

    void themeChangeRepaintsAndKeepsTheStack() {
        // The last row of the previous test leaves a PIN in the store, and cleanup() does not
        // remove it. Without this write the start would lead to the password page.
        test::runTask(SecureKeyValueStorage::instance().write(QStringLiteral("userPassword"), std::nullopt));
        QCOMPARE(startApp(), QStringLiteral("AccountListScreen"));
        QTRY_COMPARE(stackDepth(), 1);
        QTRY_VERIFY(settled());
        auto *list = test::findItem(app->window(), QStringLiteral("testList"));
        QVERIFY(list);
        // A scrolled list serves as a marker: if the page were rebuilt, the new list would not
        // stand at 600.
        list->setProperty("contentY", 600);
        QQuickItem *pageBefore = currentPage();
        Route *routeBefore = app->navigator()->top();

        const Json colors = {{"backgroundColor", 0x203040},
                             {"cardColor", 0xFFE0B2},
                             {"fontColor", 0x3E2723},
                             {"iconColor", 0xE65100}};
        test::runTask(CustomerParams::setTheme(QStringLiteral("acme"), colors));
        // Read after setTheme(), so the single step counted below comes from invert() alone.
        const int revision = Theme::instance()->revision();
        appNotifier().invert();
        QCOMPARE(Theme::instance()->revision(), revision + 1);
        QCOMPARE(Theme::instance()->backgroundColor(), QColor(0x20, 0x30, 0x40));
        // The colour map above has no entry for the secondary colour, so this value does not come
        // from it.
        QCOMPARE(Theme::instance()->secondaryColor(), QColor(0x00, 0xAC, 0xC1));

        // A fixed wait, since polling would pass at once; it gives an unwanted rebuild time to
        // show itself.
        test::spin(std::chrono::milliseconds(300));
        QCOMPARE(currentPage(), pageBefore);
        QCOMPARE(app->navigator()->top(), routeBefore);
        QCOMPARE(app->navigator()->depth(), 1);
        QCOMPARE(list->property("contentY").toReal(), 600.0);
        // The rows are painted in the new card colour.
        const QImage image = test::grab(app->window()->contentItem());
        QCOMPARE(image.pixelColor(3, 3), QColor(0xFF, 0xE0, 0xB2));

        // The theme is shared by the process, so it is put back for the tests that follow.
        test::runTask(CustomerParams::setTheme(std::nullopt));
        appNotifier().invert();
        QCOMPARE(Theme::instance()->backgroundColor(), QColor(0xF0, 0xF4, 0xF7));
    }

    void stackFollowsTheNavigator() {
        QCOMPARE(startApp(), QStringLiteral("AccountListScreen"));
        QTRY_COMPARE(stackDepth(), 1);
        // Kept to show later that closing the upper page brings back this very item and not a new
        // one.
        QQuickItem *root = currentPage();

        // A page on top, closed by its tool bar's back arrow.
        auto barPage = pushScreen(testRoute(Route::Page, "TestBarPage.qml"));
        QTRY_COMPARE(stackDepth(), 2);
        QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("testBarPage"));
        auto *back = test::findItem(app->window(), QStringLiteral("toolAppBarBack"));
        QVERIFY(back);
        // mapToScene() gives the arrow's place at this moment, so a page still sliding in could
        // make the click miss.
        QTRY_VERIFY(settled());
        QTest::mouseClick(app->window(), Qt::LeftButton, {}, back->mapToScene(QPointF(24, 24)).toPoint());
        QVERIFY(!test::runTask(std::move(barPage)).isValid());
        QCOMPARE(app->navigator()->depth(), 1);
        QTRY_COMPARE(stackDepth(), 1);
        QCOMPARE(currentPage(), root);

        // A dialog answers through the navigator.
        auto dialog = pushScreen(testRoute(Route::Dialog, "TestDialog.qml"));
        QQuickItem *choice = nullptr;
        QTRY_VERIFY((choice = test::findItem(app->window(), QStringLiteral("testDialogChoice"))) &&
                    choice->isVisible());
        // The choice can be visible before the dialog has come to rest; the pause leaves time for
        // that before its position is taken.
        QTest::qWait(300);
        QTest::mouseClick(app->window(), Qt::LeftButton, {},
                          choice->mapToScene(QPointF(choice->width() / 2, choice->height() / 2)).toPoint());
        // The answer travels from the click through TestScreen::choose() and Navigator::pop() into
        // the result of the pushed task.
        QCOMPARE(test::runTask(std::move(dialog)).toString(), QStringLiteral("QR"));
        QTRY_VERIFY(!test::findItem(app->window(), QStringLiteral("testDialog")));

        // Tapping outside a dismissible dialog closes it without an answer; a modal one stays.
        auto dismissed = pushScreen(testRoute(Route::Dialog, "TestDialog.qml"));
        QTRY_VERIFY(test::findItem(app->window(), QStringLiteral("testDialog")));
        QTest::qWait(300);
        // A point near the window's corner, outside the dialog.
        QTest::mouseClick(app->window(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!test::runTask(std::move(dismissed)).isValid());
        QCOMPARE(app->navigator()->depth(), 1);

        auto modal = pushScreen(testRoute(Route::Dialog, "TestDialog.qml", false));
        QTRY_VERIFY(test::findItem(app->window(), QStringLiteral("testDialog")));
        QTest::qWait(300);
        QTest::mouseClick(app->window(), Qt::LeftButton, {}, QPoint(10, 10));
        // Nothing is expected to happen, so there is no change to poll for; the pause lets a wrong
        // close take effect. Depth 2 is then the start page plus the modal dialog.
        test::spin(std::chrono::milliseconds(200));
        QCOMPARE(app->navigator()->depth(), 2);
        QVERIFY(test::findItem(app->window(), QStringLiteral("testDialog")));
        // The back key closes the topmost layer whatever it is.
        QTest::keyClick(app->window(), Qt::Key_Escape);
        QVERIFY(!test::runTask(std::move(modal)).isValid());
        QTRY_VERIFY(!test::findItem(app->window(), QStringLiteral("testDialog")));

        // A page removed from under the top: the top stays, the stack below follows.
        auto first = pushScreen(testRoute(Route::Page, "TestBarPage.qml"));
        // Taken before the second push, after which top() would return the other route.
        Route *firstRoute = app->navigator()->top();
        auto second = pushScreen(testRoute(Route::Page, "TestBarPage.qml"));
        QTRY_COMPARE(stackDepth(), 3);
        QQuickItem *top = currentPage();
        // Goes from three pages to the bottom and top ones, like "abc" to "ac" in the page change
        // table. The value passed here becomes the result of the removed page's task.
        app->navigator()->remove(firstRoute, QStringLiteral("gone"));
        QCOMPARE(test::runTask(std::move(first)).toString(), QStringLiteral("gone"));
        QTRY_COMPARE(stackDepth(), 2);
        QCOMPARE(currentPage(), top);

        // Replacing the whole stack closes overlays too.
        auto overlay = pushScreen(testRoute(Route::Dialog, "TestDialog.qml"));
        QTRY_VERIFY(test::findItem(app->window(), QStringLiteral("testDialog")));
        // The second bar page is still open from the step above, so this closes a page and a
        // dialog together, and both tasks must end without an answer.
        app->navigator()->replaceAll(testPasswordPage());
        QVERIFY(!test::runTask(std::move(second)).isValid());
        QVERIFY(!test::runTask(std::move(overlay)).isValid());
        QTRY_COMPARE(stackDepth(), 1);
        QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("testPasswordPage"));
        QTRY_VERIFY(!test::findItem(app->window(), QStringLiteral("testDialog")));
    }

    // Replacing a stack of several pages: each old screen stays until its view has animated
    // out, then goes with it.
    void replacedScreensOutliveTheirViews() {
        QCOMPARE(startApp(), QStringLiteral("AccountListScreen"));
        Navigator *navigator = app->navigator();
        for (int i = 0; i < 3; ++i)
            navigator->open(testRoute(Route::Page, "TestBarPage.qml"));
        // The start page plus the three pages opened above it.
        QTRY_COMPARE(stackDepth(), 4);
        QTRY_VERIFY(settled());
        std::vector<QPointer<QObject>> screens;
        // The screens are collected while their routes exist; the QPointers then report each
        // screen's end without keeping it alive.
        for (Route *route : navigator->routes())
            screens.emplace_back(route->screen());
        navigator->replaceAll(testPasswordPage());
        // The routes themselves are gone by now.
        test::spin(std::chrono::milliseconds(100));
        // Checked while the old views are still animating out, so the exit has to last longer than
        // the 100 ms just waited. A screen destroyed earlier would leave its view without the
        // object behind it.
        for (const QPointer<QObject> &screen : screens)
            QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(screens.begin(), screens.end(),
                                              [](const QPointer<QObject> &s) { return !s.isNull(); }),
                                 5000);
        QCOMPARE(currentPage()->objectName(), QStringLiteral("testPasswordPage"));
    }

    void backAtTheRootLeaves() {
        QCOMPARE(startApp(), QStringLiteral("AccountListScreen"));
        QTRY_COMPARE(stackDepth(), 1);
        // Escape closes a layer above the root, as the modal dialog test shows, but with just the
        // start page left it must not close the window. The Back key does.
        QTest::keyClick(app->window(), Qt::Key_Escape);
        QVERIFY(app->window()->isVisible());
        QTest::keyClick(app->window(), Qt::Key_Back);
        QTRY_VERIFY(!app->window()->isVisible());
    }

    void toolAppBarLook() {
        QCOMPARE(startApp(), QStringLiteral("AccountListScreen"));
        QCOMPARE(test::findItem(app->window(), QStringLiteral("testListPage"))
                     ->property("header")
                     .value<QQuickItem *>()
                     ->height(),
                 0.0);
        // The English texts are loaded before the page is pushed, so that the key settings.title
        // has a known wording.
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        auto task = pushScreen(testRoute(Route::Page, "TestBarPage.qml"));
        QQuickItem *title = nullptr;
        QTRY_VERIFY((title = test::findItem(app->window(), QStringLiteral("toolAppBarTitle"))));
        QTRY_COMPARE(title->property("text").toString(), QStringLiteral("Settings"));
        const QFont font = title->property("font").value<QFont>();
        // QFontInfo reports the font really used and not the one asked for, so a fallback for a
        // missing Roboto would show here.
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Roboto"));
        QCOMPARE(font.weight(), int(QFont::Black));
        QCOMPARE(title->property("color").value<QColor>(), QColor(0x32, 0x45, 0x4D));
        auto *bar = test::findItem(app->window(), QStringLiteral("testToolAppBar"));
        QCOMPARE(bar->height(), 76.0);
        QVERIFY(test::findItem(app->window(), QStringLiteral("testAction")));
        // The language changes while the page is open, and the same title item is read again, so
        // the text must update in place.
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("ru_RU")));
        QTRY_COMPARE(title->property("text").toString(), tr("settings.title"));
        QVERIFY(title->property("text").toString() != QStringLiteral("Settings"));
    }

    void localeTexts_data() {
        QTest::addColumn<QString>("uiLanguage");
        QTest::addColumn<QString>("localeText");
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru-RU") << "ru-RU"
                               << "ru_RU"
                               << "ru";
        // The script part is dropped; language and region remain.
        QTest::newRow("ru with script") << "ru-Cyrl-RU"
                                        << "ru_RU"
                                        << "ru";
        // Among these rows only those giving ru_RU end in Russian: a bare ru and ru_KZ get
        // English.
        QTest::newRow("bare ru") << "ru"
                                 << "ru"
                                 << "en";
        QTest::newRow("en-US") << "en-US"
                               << "en_US"
                               << "en";
        QTest::newRow("de-DE") << "de-DE"
                               << "de_DE"
                               << "en";
        QTest::newRow("ru-KZ") << "ru-KZ"
                               << "ru_KZ"
                               << "en";
        QTest::newRow("C") << "C"
                           << "C"
                           << "en";
    }
    void localeTexts() {
        QFETCH(QString, uiLanguage);
        QFETCH(QString, localeText);
        QFETCH(QString, lang);
        QCOMPARE(MyApp::localeText(uiLanguage), localeText);
        // Cleared so that the poll below cannot pass on the value left by the previous row.
        CustomerParams::lang.reset();
        MyApp::localeResolved(localeText);
        QTRY_COMPARE(CustomerParams::lang.value_or(QString()), lang);
        QTRY_COMPARE(test::runTask(SecureKeyValueStorage::instance().read(QStringLiteral("lang"))),
                     std::optional<QString>(lang));
    }

    void failedPluginRegistrationIsLoggedAndStartGoesOn() {
        // The return value is the number of plugins that failed to register, 0 while the native
        // halves are present.
        QCOMPARE(registerPlugins(), 0);
        platform::Application::unregisterPlugins();
        // The expected warnings must be announced before the call that logs them, and the test
        // also fails if one of them never comes.
        for (const char *name : {"package_info", "camera", "sqlite"})
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(QStringLiteral("^Plugin registration failed: %1: .+").arg(name)));
        QCOMPARE(registerPlugins(), 3);
        QCOMPARE(startApp(), QStringLiteral("AccountListScreen"));
        QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("testListPage"));
        // The plugin registry is shared by the process, so the halves removed above are put back.
        registerNativeHalves();
    }
};

// Windows, fonts and mouse events need a GUI application, unlike the page change test.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
