// Adding without a camera as the user meets it: the rendered add dialog, the key-or-link screen
// filled from the keyboard alone (Tab, Space, Enter, Esc) and with the pointer, the messages next
// to the fields; the scan screen without a camera, what it says, its paste button and a drop on
// the window; the confirmation of a link from outside. Codes of what the form adds are checked
// against oathtool.

#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "data/database/database.h"
#include "platform/embedder/application.h"
#include "platform/plugins/camera/camera_names.h"
#include "platform/plugins/camera/camera_plugin.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/add_external_account_screen.h"
#include "ui/accounts/qr_scanner/scan_qr_screen.h"
#include "ui/accounts/widgets/add_account_dialog.h"
#include "ui/accounts/widgets/confirm_link_dialog.h"
#include "ui/bloc/account_bloc.h"
#include "ui/utils/customer_params.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/otp_generator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace qv;
using test::UiHarness;

namespace {

QString textOf(QQuickItem *root, const QString &name) {
    QQuickItem *item = test::findItem(root, name);
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

// False for a hidden item and for a name that is not found alike, so a negated check alone does
// not prove that the item is there.
bool shownItem(QQuickItem *root, const QString &name) {
    QQuickItem *item = test::findItem(root, name);
    return item && test::isShown(item);
}

} // namespace

// Each test brings up its own window, through openForm() or ui.start(), and cleanup() takes it
// down. The window, the pending route result and the handed links are shared through the members,
// so a test must not rely on what another one left.
class TestAddExternalView : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    UiHarness ui;
    // openForm() fills this with the result of the opened route. It is kept as a member because it
    // must outlast that call, and cleanup() drops it before the window stops.
    std::optional<QCoro::Task<QVariant>> result;
    // The texts passed to the link hand-over, in order. An empty list proves that the form refused
    // to send.
    QStringList handed;

    // The short spin lets the event loop handle what the key set off, such as a focus change,
    // before the next key or check.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(ui.window(), k, modifiers);
        test::spin(std::chrono::milliseconds(20));
    }
    QQuickItem *focused() const { return ui.window()->activeFocusItem(); }
    // The focused item is the named one or inside it.
    bool focusIn(const QString &name) const {
        // The active focus may sit on an unnamed inner item of a control, so the walk goes up
        // through the parents. Without any focused item the loop does not run and the answer is
        // false.
        for (QQuickItem *i = focused(); i; i = i->parentItem())
            if (i->objectName() == name)
                return true;
        return false;
    }

    // Null when the page did not appear or its "screen" property holds another type, so callers
    // check the result before they go on.
    AddExternalAccountScreen *openForm() {
        QQuickItem *page =
            ui.openAbove(QStringLiteral("AccountListScreen"), AddExternalAccountScreen::newRoute(),
                         QStringLiteral("addExternalAccountScreen"), result);
        return page ? qobject_cast<AddExternalAccountScreen *>(page->property("screen").value<QObject *>())
                    : nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        platform::Application::RegisterPlugins({std::make_shared<plugins::CameraPlugin>()});
        test::runTask(CustomerParams::init());
    }
    void init() {
        // The tests compare drawn English words, so the texts are loaded as en_US before each of
        // them.
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        handed.clear();
        // The handler takes the place of what would normally receive the link and writes to a
        // member through this. For that reason cleanup() unsets it first.
        setLinkHandOver([this](const QString &text) { handed << text; });
    }
    void cleanup() {
        setLinkHandOver({});
        result.reset();
        ui.stop();
        // The database outlives a single test, and keyboardOnly() expects exactly one account
        // after its own registration, so rows are removed each time.
        for (const Account &a : test::runTask(DatabaseProvider::db().getAccounts()))
            test::runTask(DatabaseProvider::db().deleteAccount(a.accountId.value_or(QString())));
    }

    // The keyboard alone: the link field has the focus; Enter on an empty form names the missing
    // fields; Tab walks the fields, Space opens "Advanced" and takes a choice, Enter takes another
    // and sends the form. The account's codes are oathtool's (SHA256, 8 digits, 60 s).
    void keyboardOnly() {
        QVERIFY(openForm());
        QQuickItem *page = ui.settledPage(QStringLiteral("addExternalAccountScreen"));
        // The focus may arrive only after the page has settled, hence the retrying check. The
        // first Enter below depends on it.
        QTRY_VERIFY(focusIn(QStringLiteral("addTextLinkInput")));
        key(Qt::Key_Return);
        QVERIFY(handed.isEmpty());
        QVERIFY(shownItem(page, QStringLiteral("addTextSecretError")));
        QCOMPARE(textOf(page, QStringLiteral("addTextSecretError")), QStringLiteral("Enter the secret key"));
        QCOMPARE(textOf(page, QStringLiteral("addTextIssuerError")),
                 QStringLiteral("Enter the service, the account name or both"));

        key(Qt::Key_Tab);
        QVERIFY(focusIn(QStringLiteral("addTextIssuerInput")));
        UiHarness::typeKeys(ui.window(), QStringLiteral("ACME"));
        key(Qt::Key_Tab);
        UiHarness::typeKeys(ui.window(), QStringLiteral("alice"));
        key(Qt::Key_Tab);
        QVERIFY(focusIn(QStringLiteral("addTextSecretInput")));
        // Typed in lower case and with blanks on purpose: the stored secret is compared further
        // down with JBSWY3DPEHPK3PXP, in capitals and without blanks.
        UiHarness::typeKeys(ui.window(), QStringLiteral("jbsw y3dp ehpk 3pxp"));
        key(Qt::Key_Tab);
        QVERIFY(focusIn(QStringLiteral("addTextAdvanced")));
        // The fold has to be closed first, otherwise the check after Space would pass without
        // Space having done anything.
        QVERIFY(!shownItem(page, QStringLiteral("addTextAdvancedFold")));
        key(Qt::Key_Space);
        QTRY_VERIFY(shownItem(page, QStringLiteral("addTextAdvancedFold")));
        key(Qt::Key_Tab);
        QVERIFY(focusIn(QStringLiteral("addTextAlgorithm:SHA1")));
        // One Tab leads from SHA1 to the next algorithm and Space takes it. That this is SHA256
        // shows in the account's deviceId below.
        key(Qt::Key_Tab);
        key(Qt::Key_Space);
        // Four Tabs lead from the chosen algorithm to the choice of 8 digits. Adding, removing or
        // reordering a choice between them changes this count.
        for (int i = 0; i < 4; ++i)
            key(Qt::Key_Tab);
        QVERIFY(focusIn(QStringLiteral("addTextDigits:8")));
        key(Qt::Key_Return);
        key(Qt::Key_Tab);
        QVERIFY(focusIn(QStringLiteral("addTextPeriodInput")));
        // Selecting everything makes the typed 60 replace the content of the field instead of
        // being added to it.
        key(Qt::Key_A, Qt::ControlModifier);
        UiHarness::typeKeys(ui.window(), QStringLiteral("60"));
        key(Qt::Key_Return);
        // One entry in all: the Enter that chose 8 digits did not send the form as well, only the
        // Enter in the period field did.
        QCOMPARE(handed.size(), 1);
        QVERIFY(!shownItem(page, QStringLiteral("addTextSecretError")));

        AccountBloc bloc;
        // The hand-over only collected the link, so the test registers it itself and then looks at
        // what reached the database and the secure storage.
        test::runTask(bloc.registerExternalAccount(handed.first()));
        const QList<Account> accounts = test::runTask(DatabaseProvider::db().getAccounts());
        QCOMPARE(accounts.size(), 1);
        // The three choices are kept together in deviceId as algorithm:digits:period.
        QCOMPARE(accounts.first().deviceId, std::optional<QString>(QStringLiteral("SHA256:8:60")));
        const auto secret =
            test::runTask(SecureKeyValueStorage::instance().read(*accounts.first().accountId));
        QCOMPARE(secret, std::optional<QString>(QStringLiteral("JBFHX9CSUMMI2IFV")));
        QProcess oathtool;
        // Both sides compute for the same fixed second, so the wall clock plays no part. With a
        // period of 60, second 1700000000 lies in step 28333333, 20 seconds after its start.
        oathtool.start(QStringLiteral("oathtool"),
                       {QStringLiteral("--totp=SHA256"), QStringLiteral("-b"), QStringLiteral("-d"),
                        QStringLiteral("8"), QStringLiteral("-s"), QStringLiteral("60s"),
                        QStringLiteral("-N"), QStringLiteral("@1700000000"),
                        QStringLiteral("JBFHX9CSUMMI2IFV")});
        QVERIFY(oathtool.waitForFinished(10000));
        const auto inputs = otpInputs(accounts.first().key, accounts.first().deviceId);
        // Has to hold before *inputs is read below; QVERIFY leaves the test when it fails.
        QVERIFY(inputs);
        QCOMPARE(otpCodeAt(*inputs, *secret, QDateTime::fromSecsSinceEpoch(1700000000)).value_or(QString()),
                 QString::fromLatin1(oathtool.readAllStandardOutput()).trimmed());

        // Esc goes back to the page below.
        key(Qt::Key_Escape);
        QTRY_COMPARE(ui.navigator()->depth(), 1);
    }

    // The pointer: the add dialog's third entry opens the screen; a pasted link that is refused
    // says why under the link field, a good one is taken with the button.
    void pointerFromTheAddDialog() {
        ui.start();
        ui.navigator()->open(test::standInPage(QStringLiteral("AccountListScreen")));
        test::spin(std::chrono::milliseconds(400));
        AddAccountDialog::run({}, nullptr);
        QQuickItem *dialog = test::waitForItem(ui.window(), QStringLiteral("addAccountDialog"));
        QVERIFY(dialog);
        // Gives the dialog time to come to rest, so that the tap meets the entry where it is
        // drawn.
        test::spin(std::chrono::milliseconds(400));
        QVERIFY(UiHarness::tap(dialog, QStringLiteral("addAccountText")));
        QQuickItem *page = ui.settledPage(QStringLiteral("addExternalAccountScreen"));
        QVERIFY(page);

        QVERIFY(UiHarness::tap(page, QStringLiteral("addTextLinkInput")));
        // The link has an issuer, an account and a secret, so its hotp type is what the refusal
        // must name.
        UiHarness::typeKeys(ui.window(), QStringLiteral("otpauth://hotp/X:y?secret=JBSWY3DP"));
        QVERIFY(UiHarness::tap(page, QStringLiteral("addTextButton")));
        QCOMPARE(textOf(page, QStringLiteral("addTextLinkError")),
                 QStringLiteral(
                     "Counter-based (HOTP) accounts are not supported: the app makes time-based codes only"));
        QVERIFY(handed.isEmpty());

        QGuiApplication::clipboard()->setText(QStringLiteral("otpauth://totp/X:y?secret=JBSWY3DP"));
        QVERIFY(UiHarness::tap(page, QStringLiteral("addTextLinkInput")));
        // Without selecting first, the pasted link would be joined to the refused one that is
        // still in the field.
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(UiHarness::tap(page, QStringLiteral("addTextButton")));
        // The whole list is compared, so this also shows that the good link was passed on once and
        // unchanged.
        QCOMPARE(handed, QStringList{QStringLiteral("otpauth://totp/X:y?secret=JBSWY3DP")});
        QCOMPARE(textOf(page, QStringLiteral("addTextLinkError")), QString());
    }

    // Without a camera: the words say so, the middle offers the drop instead of a black picture,
    // and the paste button and a drop of text on the window answer.
    void scanScreenWithoutCamera() {
        ui.start();
        ui.navigator()->open(test::standInPage(QStringLiteral("AccountListScreen")));
        auto *screen = new ScanQrScreen(
            {QString::fromLatin1(camera::imageSourceName), QString(), QStringLiteral("external"), 0});
        // The route takes the screen along. The bare pointer is used below only while this route
        // is open.
        ui.navigator()->open(new Route(QStringLiteral("ScanQrScreen"), Route::Page, screen));
        QQuickItem *page = ui.settledPage(QStringLiteral("scanQrScreen"));
        QVERIFY(page);
        // The image source also has to report ready, and it may do so after the page is drawn, so
        // this waits before the words are read.
        QTRY_VERIFY(screen->cameraReady());
        QVERIFY(
            textOf(page, QStringLiteral("scanHint")).startsWith(QStringLiteral("This device has no camera")));
        QVERIFY(shownItem(page, QStringLiteral("scanNoCameraHint")));
        QVERIFY(!shownItem(page, QStringLiteral("cameraPreview")));
        QVERIFY(shownItem(page, QStringLiteral("scanPaste")));
        QVERIFY(shownItem(page, QStringLiteral("scanPickImage")));

        QGuiApplication::clipboard()->setText(QStringLiteral("no link here"));
        QVERIFY(UiHarness::tap(page, QStringLiteral("scanPaste")));
        QTRY_COMPARE(textOf(page, QStringLiteral("scanMessage")),
                     QStringLiteral("This text holds no account link"));

        // A drop of text on the window.
        QGuiApplication::clipboard()->clear();
        // The events keep only a pointer to the data, so mime must outlive both. The clipboard was
        // emptied just before, so the text can come only from the drop.
        QMimeData mime;
        mime.setText(QStringLiteral("still nothing"));
        const QPoint at(ui.window()->width() / 2, ui.window()->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The enter event has to come before the drop, because Qt Quick delivers a drop only to
        // items that accepted the drag when it entered.
        QGuiApplication::sendEvent(ui.window(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(ui.window(), &drop);
        // message() gives the key of the text, not the translated words that the paste check above
        // reads from the page.
        QTRY_COMPARE(screen->message(), QStringLiteral("main.camera.no_link"));
        QVERIFY(ui.navigator()->top()->screen() == screen);
    }

    // The confirmation of an outside link, as drawn: the account, the skipped entry with its
    // reason; Cancel from the keyboard adds nothing.
    void confirmationDialog() {
        ui.start();
        ui.navigator()->open(test::standInPage(QStringLiteral("AccountListScreen")));
        test::spin(std::chrono::milliseconds(400));
        LinkPreview preview;
        preview.accounts = {{QStringLiteral("ACME"), QStringLiteral("alice"), {}, {}}};
        preview.skipped = {{QStringLiteral("<b>Old</b>"), QStringLiteral("bob"), ExternalRefusal::Hotp}};
        preview.handOver = QStringLiteral("otpauth-migration://offline?data=x");
        // The task stays open while the dialog is shown and is finished only by the answer, so it
        // is kept here and awaited at the end.
        auto answer = ConfirmLinkDialog::ask(preview);
        QQuickItem *dialog = test::waitForItem(ui.window(), QStringLiteral("confirmLinkDialog"));
        QVERIFY(dialog);
        QQuickItem *account = test::findItem(dialog, QStringLiteral("confirmLinkAccount0"));
        QVERIFY(account);
        QQuickItem *skipped = test::findItem(dialog, QStringLiteral("confirmLinkSkipped0"));
        QVERIFY(skipped);
        QStringList texts;
        // Only visible children count, in their order in the entry: issuer, account, reason. The
        // markup in the issuer's name has to come through unchanged as text.
        for (QQuickItem *child : skipped->childItems())
            if (child->isVisible())
                texts << child->property("text").toString();
        QCOMPARE(texts,
                 (QStringList{"<b>Old</b>", "bob",
                              "Counter-based (HOTP) accounts are not supported: the app makes time-based "
                              "codes only"}));
        test::spin(std::chrono::milliseconds(400));
        QVERIFY(UiHarness::tap(dialog, QStringLiteral("confirmLinkCancel")));
        // Cancel ends the waiting task with false. The task is moved because it cannot be copied.
        QCOMPARE(test::runTask(std::move(answer)), false);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated .moc has to be included
// here, after the class.
QTEST_MAIN(TestAddExternalView)
#include "tst_add_external_view.moc"
