// The account screens as the user meets them: the real shell and views, clicked with the
// mouse, against the stand-in service over TLS and the real camera plugin's picture-file source.
// The main paths: add dialog -> typed code -> answer dialog; row -> code -> copy; a QR picture
// -> a new list with the account; the rows' flags and dead states; pull-to-refresh.

#include "large_pictures.h"
#include "sample_accounts.h"
#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "data/database/database.h"
#include "navigation/navigator.h"
#include "platform/embedder/application.h"
#include "platform/plugins/camera/camera_plugin.h"
#include "platform/plugins/package_info/package_info_plugin.h"
#include "platform/plugins/sqlite_native/sqlite_plugin.h"
#include "shell/main.h"
#include "shell/plugin_registrant.h"
#include "tools/standin/relay.h"
#include "tools/standin/standin.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/otp_screen.h"
#include "ui/accounts/qr_scanner/scan_qr_screen.h"
#include "ui/theme/theme.h"
#include "ui/utils/customer_params.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/app_config.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace qv;

namespace {

const QString base32Secret = QStringLiteral("JBSWY3DPEHPK3PXP");

void store(const QString &key, std::optional<QString> value) {
    test::runTask(SecureKeyValueStorage::instance().write(key, std::move(value)));
}

QList<Account> storedAccounts() {
    return test::runTask(DatabaseProvider::db().getAccounts());
}

// What the tests leave on screen between cases: a page with no behaviour.
Route *blankPage() {
    return new Route(
        QUrl::fromLocalFile(test::sourcePath(QStringLiteral("tools/screenshots/pages/BlankPage.qml")))
            .toString(),
        Route::Page);
}

} // namespace

class TestAccountScreensView : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    QTemporaryDir pictures;
    std::unique_ptr<standin::StandIn> standIn;
    std::unique_ptr<standin::Relay> relay;
    std::unique_ptr<MyApp> app;
    QStringList keysWritten;

    QQuickWindow *window() const { return app->window(); }
    Navigator *navigator() const { return app->navigator(); }

    // The shown item of that name (pages on their way out are skipped).
    QQuickItem *shown(const QString &name) const { return test::findItem(window(), name, true); }
    QQuickItem *waitShown(const QString &name) const { return test::waitForItem(window(), name); }
    void click(QQuickItem *item, QPointF at = {-1, -1}) const {
        QVERIFY(item);
        QVERIFY(test::nextFrame(window()));
        if (at.x() < 0)
            at = QPointF(item->width() / 2, item->height() / 2);
        QTest::mouseClick(window(), Qt::LeftButton, {}, item->mapToScene(at).toPoint());
    }
    // Typing on the keyboard (Qt 5's QTest types into widgets only; windows get single keys).
    void type(const QString &text) const { test::UiHarness::typeKeys(window(), text); }
    // Lets push and popup animations end before the next click.
    void settle() const { QVERIFY(test::waitSettled(window())); }

    AccountListScreen *listScreen() const {
        Route *page = navigator()->topPage();
        return page ? qobject_cast<AccountListScreen *>(page->screen()) : nullptr;
    }

    void openList() {
        navigator()->replaceAll(AccountListScreen::newRoute());
        QVERIFY(waitShown(QStringLiteral("accountListScreen")));
        settle();
    }

    // The plus button opens the add dialog. Under a heavily loaded machine a synthetic click
    // is now and then lost in the headless window, so it is given one more try.
    void openAddDialog() const {
        for (int attempt = 0; attempt < 2 && !shown(QStringLiteral("addAccountDialog")); ++attempt) {
            click(waitShown(QStringLiteral("addAccountButton")));
            test::waitForItem(window(), QStringLiteral("addAccountDialog"), 2000);
        }
        QVERIFY(shown(QStringLiteral("addAccountDialog")));
    }

    QString encode(const QString &name, const QString &text) {
        const QString path = pictures.filePath(name);
        QProcess qrencode;
        qrencode.start(QStringLiteral("qrencode"),
                       {QStringLiteral("-o"), path, QStringLiteral("-s"), QStringLiteral("6"), text});
        qrencode.waitForFinished(10000);
        return qrencode.exitCode() == 0 ? path : QString();
    }

    Account addExternal(const QString &issuer, const QString &name) {
        Account a = test::sampleExternalAccount(issuer, name);
        a.creationDate = QDateTime::currentDateTime();
        test::runTask(DatabaseProvider::db().addAccount(a));
        store(*a.accountId, base32Secret);
        keysWritten << *a.accountId;
        return a;
    }

    // A service account known to the service and the phone, as enrollment leaves it.
    Account addService(const std::string &region, const std::string &scope) {
        const QString deviceKey =
            QStringLiteral("deviceId") + (region == "ru" ? QString() : QString::fromStdString(region));
        std::optional<std::string> device;
        if (const auto id = test::runTask(SecureKeyValueStorage::instance().read(deviceKey)))
            device = id->toStdString();
        const standin::AccountInfo info = standIn->region(region).service().enrollDirect(
            {.identity = "anna@corp.example", .scope = scope}, device);
        const QString id = QString::fromStdString(info.accountId);
        store(id, QString::fromStdString(info.signingKey));
        store(QStringLiteral("otpKey") + id, QString::fromStdString(info.otpKey));
        store(deviceKey, QString::fromStdString(info.deviceId));
        keysWritten << id << QStringLiteral("otpKey") + id << deviceKey;
        Account a;
        a.accountId = id;
        a.identity = QString::fromStdString(info.identity);
        a.scope = QString::fromStdString(scope);
        a.key = QString::fromStdString(region);
        a.deviceId = QString::fromStdString(info.deviceId);
        a.creationDate = QDateTime::currentDateTime().addDays(-1);
        test::runTask(DatabaseProvider::db().addAccount(a));
        return a;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(pictures.isValid());
        standIn = std::make_unique<standin::StandIn>();
        standIn->exportEnvironment();
        QVERIFY(config::installExtraCa());
        platform::Application::RegisterPlugins({std::make_shared<plugins::CameraPlugin>(),
                                                std::make_shared<plugins::PackageInfoPlugin>(),
                                                std::make_shared<plugins::SqlitePlugin>()});
        QCOMPARE(registerPlugins(), 0);
        test::runTask(CustomerParams::init());
        app = std::make_unique<MyApp>();
        app->build(false);
        QVERIFY(window());
        test::spin(std::chrono::milliseconds(100));
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
    }

    void cleanupTestCase() {
        navigator()->replaceAll(blankPage());
        test::spin(std::chrono::milliseconds(100));
        app.reset();
        test::spin(std::chrono::milliseconds(50));
    }

    void cleanup() {
        for (const Account &a : storedAccounts())
            test::runTask(DatabaseProvider::db().deleteAccount(a.accountId.value_or(QString())));
        for (const QString &key : std::as_const(keysWritten))
            store(key, std::nullopt);
        keysWritten.clear();
        navigator()->replaceAll(blankPage());
        test::spin(std::chrono::milliseconds(100));
    }

    // Settings and back. Empty list -> plus -> "enter code" -> a short code is refused by the form -> the
    // right code is refused by ru and taken by kz -> the answer dialog, which only its button closes.
    void addDialogThenTypedCode() {
        openList();
        // The header's settings button opens the settings above the list.
        click(waitShown(QStringLiteral("settingsButton")));
        QVERIFY(waitShown(QStringLiteral("settingsScreen")));
        QCOMPARE(navigator()->depth(), 2);
        navigator()->pop();
        QTRY_COMPARE(navigator()->depth(), 1);
        settle();

        QVERIFY(shown(QStringLiteral("addAccountCard")));
        QVERIFY(shown(QStringLiteral("mainAddAccountButton")));
        QVERIFY(!shown(QStringLiteral("accountsList")));
        QCOMPARE(shown(QStringLiteral("accountsTitle"))->property("text").toString(),
                 QStringLiteral("My accounts"));

        openAddDialog();
        settle();
        click(shown(QStringLiteral("addAccountEnter")));
        QVERIFY(waitShown(QStringLiteral("enterCodeScreen")));
        settle();
        QVERIFY(!shown(QStringLiteral("addAccountDialog")));
        QCOMPARE(navigator()->depth(), 2);

        QQuickItem *field = shown(QStringLiteral("enrollmentCodeField"));
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("inputMethodHints").toInt() & Qt::ImhDialableCharactersOnly,
                 int(Qt::ImhDialableCharactersOnly));
        type(QStringLiteral("12345"));
        click(shown(QStringLiteral("enrollmentCodeButton")));
        QVERIFY(waitShown(QStringLiteral("enrollmentCodeError")));
        QCOMPARE(standIn->ru().calls("enrollment").size(), size_t(0));

        const standin::Enrollment offer = standIn->kz().service().addEnrollment();
        field->setProperty("text", QString());
        type(QString::fromStdString(offer.code));
        click(shown(QStringLiteral("enrollmentCodeButton")));
        QVERIFY(waitShown(QStringLiteral("codeConfirmDialog")));
        QVERIFY(!shown(QStringLiteral("enrollmentCodeError")));
        settle();
        QCOMPARE(shown(QStringLiteral("codeConfirmMessage"))->property("text").toString(),
                 QStringLiteral("Код принят, подтвердите подключение"));
        QVERIFY(shown(QStringLiteral("codeConfirmProgress")));
        QCOMPARE(shown(QStringLiteral("codeConfirmButton"))->property("text").toString(),
                 QStringLiteral("Cancel"));

        // A tap outside does not close it while the enrollment is awaited.
        QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(8, window()->height() - 8));
        settle();
        QVERIFY(shown(QStringLiteral("codeConfirmDialog")));
        click(shown(QStringLiteral("codeConfirmButton")));
        QTRY_VERIFY(!shown(QStringLiteral("codeConfirmDialog")));
        QCOMPARE(navigator()->depth(), 2);
        QVERIFY(shown(QStringLiteral("enterCodeScreen")));
    }

    // The "Enroll" push overtakes the service's answer to a typed code (the service pushes before
    // it answers): the push enrolls and brings the list back, and the late answer opens no dialog
    // over it.
    void enrollPushOvertakesTheAnswer() {
        // Here the list's push service listens on the stand-in's relay, as in the demo.
        relay = std::make_unique<standin::Relay>(standIn->certificates());
        relay->attach(*standIn);
        const QByteArray relayHost = qgetenv("QUORVANT_RELAY_HOST");
        relay->exportEnvironment();
        const auto restore = qScopeGuard([&] {
            navigator()->replaceAll(blankPage());
            test::spin(std::chrono::milliseconds(100));
            relay.reset();
            if (relayHost.isNull())
                qunsetenv("QUORVANT_RELAY_HOST");
            else
                qputenv("QUORVANT_RELAY_HOST", relayHost);
            store(QStringLiteral("androidPushClientToken"), std::nullopt);
        });
        openList();
        QTRY_VERIFY_WITH_TIMEOUT(!relay->issuedTokens().isEmpty() &&
                                     relay->connectionCount(relay->issuedTokens().constLast()) == 1,
                                 10000);
        const standin::Enrollment offer =
            standIn->ru().service().addEnrollment({.identity = "anna@corp.example", .scope = "Acme"});
        standIn->ru().setFault("enrollment",
                               standin::Fault{.delayAfter = std::chrono::milliseconds(500), .times = 1});
        openAddDialog();
        settle();
        click(shown(QStringLiteral("addAccountEnter")));
        QVERIFY(waitShown(QStringLiteral("enterCodeScreen")));
        settle();
        QTRY_VERIFY(shown(QStringLiteral("enrollmentCodeField"))->hasActiveFocus());
        type(QString::fromStdString(offer.code));
        click(shown(QStringLiteral("enrollmentCodeButton")));

        QTRY_COMPARE_WITH_TIMEOUT(storedAccounts().size(), 1, 10000);
        const QString id = *storedAccounts().at(0).accountId;
        keysWritten << id << QStringLiteral("otpKey") + id << QStringLiteral("deviceId");
        QTRY_COMPARE(navigator()->depth(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(standIn->ru().calls("enrollment").at(0).status, 200, 10000);
        // The answer has reached the app by now; give it time to (not) open its dialog.
        test::spin(std::chrono::milliseconds(800));
        QCOMPARE(navigator()->depth(), 1);
        QVERIFY(!shown(QStringLiteral("codeConfirmDialog")));
        QVERIFY(waitShown(QStringLiteral("accountRow0")));
    }

    // Tap on a row -> the code -> tap on the code: the digits are on the clipboard; then the bin.
    void rowCodeCopyAndDelete() {
        addExternal(QStringLiteral("GitHub"), QStringLiteral("alice"));
        openList();
        QQuickItem *row = waitShown(QStringLiteral("accountRow0"));
        QVERIFY(row);
        QCOMPARE(row->findChild<QQuickItem *>(QStringLiteral("accountStatus"))->property("text").toString(),
                 QStringLiteral("External account"));
        QVERIFY(!row->findChild<QQuickItem *>(QStringLiteral("accountFlag"))->isVisible());

        click(row);
        QVERIFY(waitShown(QStringLiteral("otpScreen")));
        settle();
        auto *otp = qobject_cast<OtpScreen *>(navigator()->top()->screen());
        QVERIFY(otp);
        QCOMPARE(shown(QStringLiteral("otpScope"))->property("text").toString(), QStringLiteral("GitHub"));
        const QString code = shown(QStringLiteral("otpCode"))->property("text").toString();
        QCOMPARE(code.size(), 7);
        QCOMPARE(code, otp->displayOtp());
        QVERIFY(!shown(QStringLiteral("otpCopied")));

        QGuiApplication::clipboard()->clear();
        click(shown(QStringLiteral("otpCodeArea")));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), otp->otp());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString(code).remove(QLatin1Char(' ')));
        QVERIFY(waitShown(QStringLiteral("otpCopied")));

        click(shown(QStringLiteral("otpDeleteButton")));
        QVERIFY(waitShown(QStringLiteral("deleteAccountSheet")));
        settle();
        click(shown(QStringLiteral("deleteAccountAction")));
        QVERIFY(waitShown(QStringLiteral("addAccountCard")));
        QCOMPARE(navigator()->depth(), 1);
        QTRY_VERIFY(storedAccounts().isEmpty());
    }

    // Plus -> "scan" -> pictures chosen in the picker: hello and OTPAUTH are passed over; the
    // otpauth link, recognised three times, opens one new list that shows the new account.
    void scanPictureWithLink() {
        const QString hello = encode(QStringLiteral("hello.png"), QStringLiteral("hello"));
        const QString caps = encode(QStringLiteral("caps.png"),
                                    QStringLiteral("OTPAUTH://totp/ACME:bob?secret=JBSWY3DPEHPK3PXP"));
        const QString link =
            encode(QStringLiteral("link.png"),
                   QStringLiteral("otpauth://totp/ACME:bob?secret=JBSWY3DPEHPK3PXP&issuer=ACME"));
        openList();
        AccountListScreen *first = listScreen();
        // The camera library is not loaded for the list: the dialog asks for the cameras.
        test::spin(std::chrono::milliseconds(100));
        QVERIFY(first->cameras.isEmpty());
        openAddDialog();
        settle();
        QVERIFY(!first->cameras.isEmpty());
        click(shown(QStringLiteral("addAccountScan")));
        QVERIFY(waitShown(QStringLiteral("scanQrScreen")));
        settle();
        auto *scanner = qobject_cast<ScanQrScreen *>(navigator()->top()->screen());
        QVERIFY(scanner);
        QTRY_VERIFY(scanner->cameraReady());
        QCOMPARE(shown(QStringLiteral("scanTitle"))->property("text").toString(),
                 QStringLiteral("Add account"));

        for (const QString &picture : {hello, caps}) {
            click(waitShown(QStringLiteral("scanPickImage")));
            QVERIFY(waitShown(QStringLiteral("imagePicker")));
            scanner->browse(pictures.path());
            test::spin(std::chrono::milliseconds(100));
            click(waitShown(QStringLiteral("pickerEntry:") + QFileInfo(picture).fileName()));
            QTRY_VERIFY(!shown(QStringLiteral("imagePicker")));
            QTRY_VERIFY(shown(QStringLiteral("cameraPreview"))->property("hasPicture").toBool());
        }
        test::spin(std::chrono::milliseconds(200));
        QCOMPARE(navigator()->top()->screen(), scanner);

        QPointer<ScanQrScreen> guard = scanner;
        for (int i = 0; i < 3; ++i)
            scanner->scanImageFile(link);
        QTRY_VERIFY(listScreen() && listScreen() != first);
        QCOMPARE(navigator()->depth(), 1);
        QCOMPARE(listScreen()->scannedText,
                 std::optional<QString>(
                     QStringLiteral("otpauth://totp/ACME:bob?secret=JBSWY3DPEHPK3PXP&issuer=ACME")));
        QTRY_COMPARE(storedAccounts().size(), 1);
        keysWritten << *storedAccounts().at(0).accountId;
        QCOMPARE(storedAccounts().at(0).scope, QStringLiteral("ACME"));
        QQuickItem *row = waitShown(QStringLiteral("accountRow0"));
        QVERIFY(row);
        QTRY_COMPARE(
            row->findChild<QQuickItem *>(QStringLiteral("accountScope"))->property("text").toString(),
            QStringLiteral("ACME"));
        QTRY_VERIFY(!guard);
    }

    // Accounts of two regions: flags on the service accounts only. A dead account: its status
    // line, faded texts, and a tap offers deletion.
    void regionFlagsAndDeadRows() {
        addService("ru", "Alpha");
        addService("kz", "Beta");
        addExternal(QStringLiteral("GitHub"), QStringLiteral("alice"));
        const Account gone = addService("kz", "Gamma");
        standIn->kz().service().forgetAccount(gone.accountId->toStdString());
        openList();
        AccountListScreen *screen = listScreen();
        // The start's request cycle finds the account the service forgot.
        QTRY_VERIFY_WITH_TIMEOUT(screen->deadAccountIds.contains(*gone.accountId), 15000);
        QTRY_VERIFY(waitShown(QStringLiteral("accountRow3")));
        test::spin(std::chrono::milliseconds(200));

        QMap<QString, QQuickItem *> rows;
        for (int i = 0; i < 4; ++i) {
            QQuickItem *row = shown(QStringLiteral("accountRow%1").arg(i));
            QVERIFY(row);
            rows.insert(
                row->findChild<QQuickItem *>(QStringLiteral("accountScope"))->property("text").toString(),
                row);
        }
        const auto flag = [&](const char *scope) {
            return rows.value(QString::fromLatin1(scope))
                ->findChild<QQuickItem *>(QStringLiteral("accountFlag"));
        };
        QVERIFY(flag("Alpha")->isVisible());
        // Drawn by the asset provider: a file URL would load every image-format plugin.
        QCOMPARE(flag("Alpha")->property("source").toString(),
                 QStringLiteral("image://icon/asis/assets/images/ru.png"));
        QCOMPARE(flag("Beta")->property("source").toString(),
                 QStringLiteral("image://icon/asis/assets/images/kz.png"));
        QCOMPARE(flag("Alpha")->property("status").toInt(), 1); // Image.Ready
        QVERIFY(!flag("GitHub")->isVisible());

        QQuickItem *dead = rows.value(QStringLiteral("Gamma"));
        QCOMPARE(dead->findChild<QQuickItem *>(QStringLiteral("accountStatus"))->property("text").toString(),
                 screen->brokenAccountIds.contains(*gone.accountId) ? QStringLiteral("Account damaged")
                                                                    : QStringLiteral("Account inactive"));
        QCOMPARE(dead->findChild<QQuickItem *>(QStringLiteral("accountIdentity"))->opacity(), 0.1);
        QCOMPARE(rows.value(QStringLiteral("Beta"))
                     ->findChild<QQuickItem *>(QStringLiteral("accountIdentity"))
                     ->opacity(),
                 1.0);

        click(dead);
        QVERIFY(waitShown(QStringLiteral("deleteAccountSheet")));
        settle();
        QCOMPARE(navigator()->top()->kind(), Route::ActionSheet);
        click(shown(QStringLiteral("deleteAccountAction")));
        QTRY_COMPARE(storedAccounts().size(), 3);
        QTRY_VERIFY(!shown(QStringLiteral("accountRow3")));
        QCOMPARE(navigator()->depth(), 1);
    }

    // The header shows the customer's logo that the start's refresh fetched. A logo declaring more
    // pixels than a logo may have is not decoded: its 256 kB would fill 256 MB, at every start
    // again from the stored logo; the header keeps its place without it.
    void customerLogo_data() {
        QTest::addColumn<quint32>("side");
        QTest::addColumn<bool>("inIcon");
        QTest::addColumn<bool>("shownLogo");
        QTest::newRow("ordinary") << quint32(600) << false << true;
        QTest::newRow("declares 8192 x 8192") << quint32(8192) << false << false;
        QTest::newRow("ordinary in an icon file") << quint32(600) << true << true;
        QTest::newRow("8192 x 8192 in an icon file") << quint32(8192) << true << false;
    }
    void customerLogo() {
        QFETCH(quint32, side);
        QFETCH(bool, inIcon);
        QFETCH(bool, shownLogo);
        const auto unbrand = qScopeGuard([] { test::runTask(CustomerParams::setTheme(std::nullopt)); });
        addService("ru", "acme");
        standin::Customization branding;
        branding.timestamp = "2026-03-01T10:00:00Z";
        const QByteArray png = test::blackPng(side);
        branding.logoPng = (inIcon ? test::iconHolding(png) : png).toStdString();
        QVERIFY(branding.logoPng.size() < 2 * 1024 * 1024);
        standIn->ru().service().setCustomization("acme", branding);

        // Where the kernel does not let the peak be reset, the picture's outcome is checked alone.
        const bool peakReset = test::resetMemoryPeak();
        const qint64 before = test::memoryKb("VmRSS");

        openList();
        // A logo over the limit is dropped as it arrives, and the app's own logo stays.
        QTRY_VERIFY_WITH_TIMEOUT(CustomerParams::scope == QStringLiteral("acme"), 15000);
        QTRY_COMPARE(Theme::instance()->logoSource().scheme() == QLatin1String("image"), shownLogo);
        QQuickItem *logo = waitShown(QStringLiteral("customerLogo"));
        QVERIFY(logo);
        if (shownLogo)
            QTRY_COMPARE(logo->property("source").toUrl(), Theme::instance()->logoSource());
        // Image.Ready
        QTRY_COMPARE_WITH_TIMEOUT(logo->property("status").toInt(), 1, 15000);
        QVERIFY(shown(QStringLiteral("addAccountButton")));
        const qint64 rise = test::memoryKb("VmHWM") - before;
        if (peakReset)
            QVERIFY2(rise < 64 * 1024, qPrintable(QStringLiteral("peak rose by %1 kB").arg(rise)));
    }

    // The search: no field while the accounts fit on the page; with more than fit, the field
    // shows, typing on the list starts it, the rows follow, and a tap opens the account found.
    void searchOverManyAccounts() {
        addExternal(QStringLiteral("GitHub"), QStringLiteral("alice"));
        openList();
        QVERIFY(waitShown(QStringLiteral("accountRow0")));
        test::spin(std::chrono::milliseconds(200));
        QVERIFY(!shown(QStringLiteral("accountSearchBar")));

        for (int i = 0; i < 10; ++i)
            addExternal(QStringLiteral("Service %1").arg(i), QStringLiteral("user%1").arg(i));
        openList();
        QVERIFY(waitShown(QStringLiteral("accountRow0")));
        QVERIFY(waitShown(QStringLiteral("accountSearchBar")));
        // The list page opened before may still be leaving, its list of one row still shown.
        const auto rowsShown = [this] {
            QQuickItem *shownList = shown(QStringLiteral("accountsList"));
            return shownList ? shownList->property("count").toInt() : -1;
        };
        QTRY_COMPARE(rowsShown(), 11);
        QQuickItem *list = shown(QStringLiteral("accountsList"));

        type(QStringLiteral("github"));
        QTRY_COMPARE(listScreen()->filterText(), QStringLiteral("github"));
        QCOMPARE(shown(QStringLiteral("accountSearchField"))->property("text").toString(),
                 QStringLiteral("github"));
        QTRY_COMPARE(list->property("count").toInt(), 1);
        QQuickItem *row = waitShown(QStringLiteral("accountRow0"));
        QCOMPARE(row->findChild<QQuickItem *>(QStringLiteral("accountScope"))->property("text").toString(),
                 QStringLiteral("GitHub"));

        // By name, in another letter case.
        shown(QStringLiteral("accountSearchField"))->setProperty("text", QStringLiteral("USER7"));
        QTRY_COMPARE(list->property("count").toInt(), 1);
        row = waitShown(QStringLiteral("accountRow0"));
        QTRY_COMPARE(
            row->findChild<QQuickItem *>(QStringLiteral("accountScope"))->property("text").toString(),
            QStringLiteral("Service 7"));
        click(row);
        QVERIFY(waitShown(QStringLiteral("otpScreen")));
        QCOMPARE(qobject_cast<OtpScreen *>(navigator()->top()->screen())->scope(),
                 QStringLiteral("Service 7"));
    }

    // Pulling the list down with the mouse runs the cycle once and the indicator goes away.
    void pullToRefreshWithTheMouse() {
        addExternal(QStringLiteral("GitHub"), QStringLiteral("alice"));
        openList();
        QQuickItem *row = waitShown(QStringLiteral("accountRow0"));
        QVERIFY(row);
        AccountListScreen *screen = listScreen();
        QSignalSpy completed(screen, &AccountListScreen::refreshCompleted);
        test::spin(std::chrono::milliseconds(300));
        completed.clear();

        QPoint at = row->mapToScene(QPointF(row->width() / 2, 20)).toPoint();
        QTest::mousePress(window(), Qt::LeftButton, {}, at);
        for (int i = 0; i < 20; ++i) {
            at.ry() += 10;
            QTest::mouseMove(window(), at, 16);
        }
        QVERIFY(shown(QStringLiteral("pullIndicator")));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, at, 16);
        QTRY_VERIFY(screen->property("refreshing").toBool() || completed.size() == 1);
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 15000);
        QTRY_VERIFY(!screen->property("refreshing").toBool());
        QTRY_VERIFY(!shown(QStringLiteral("pullIndicator")));

        // A short pull does nothing.
        at = row->mapToScene(QPointF(row->width() / 2, 20)).toPoint();
        QTest::mousePress(window(), Qt::LeftButton, {}, at);
        for (int i = 0; i < 4; ++i) {
            at.ry() += 10;
            QTest::mouseMove(window(), at, 16);
        }
        QTest::mouseRelease(window(), Qt::LeftButton, {}, at, 16);
        test::spin(std::chrono::milliseconds(300));
        QCOMPARE(completed.size(), 1);

        // The mouse wheel turned up at the top pulls too.
        QQuickItem *list = shown(QStringLiteral("accountsList"));
        const QPointF centre = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        for (int i = 0; i < 3; ++i) {
            QWheelEvent wheel(centre, centre, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(window(), &wheel);
        }
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 2, 15000);
    }
};

QTEST_MAIN(TestAccountScreensView)
#include "tst_account_screens_view.moc"
