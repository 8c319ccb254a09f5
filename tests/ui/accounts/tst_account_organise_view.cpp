// Organising the accounts on the rendered views, by keyboard and by pointer: moving and renaming
// external accounts (codes checked with oathtool), codes in the rows, what an add or import did,
// a search without result; the sort and code settings; the wrong-PIN text.
#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "data/database/database.h"
#include "navigation/navigator.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/otp_screen.h"
#include "ui/accounts/widgets/account_list_model.h"
#include "ui/bloc/account_bloc.h"
#include "ui/settings/auto_lock.h"
#include "ui/settings/password/password_screen.h"
#include "ui/settings/settings_screen.h"
#include "ui/utils/customer_params.h"
#include "utils/otpauth_migration/external_account.h"
#include "utils/otpauth_migration/otpauth_migration.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace qv;
using test::findItem;
using test::UiHarness;

namespace {

// Base32 secret given to every external account made here, so one oathtool call yields the
// expected code for whichever account a test opens.
const QString kSecret = QStringLiteral("JBFHX9CSUMMI2IFV");

// Fills in only issuer and name and leaves the other fields empty. Comparing the result with
// stored ids works because those two alone decide the id, not the secret.
QString idOf(const char *issuer, const char *name) {
    return ExternalAccount{QString::fromUtf8(issuer), QString::fromUtf8(name), {}, {}}.accountId();
}

// Lists ids in the order the database returns the accounts. An account without an id appears as an
// empty string instead of being dropped.
QStringList storedIds() {
    QStringList ids;
    for (const Account &a : test::runTask(DatabaseProvider::db().getAccounts()))
        ids.append(a.accountId.value_or(QString()));
    return ids;
}

// Passes the moment in as `--now=@seconds`, so the code belongs to `at` however long the process
// takes to start. If the program cannot be run, the output is empty and the result is an empty
// string, which matches no code.
QString oathtool(const QString &base32, qint64 at) {
    QProcess p;
    p.start(QStringLiteral("oathtool"), {QStringLiteral("--totp"), QStringLiteral("--base32"),
                                         QStringLiteral("--now=@") + QString::number(at), base32});
    p.waitForFinished(10000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

QString text(QQuickItem *item) {
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

} // namespace

// The tests share one data directory and one harness. `init` empties the stored state, the test
// then writes what it needs and starts the UI, through `openList` or by itself, and `cleanup`
// stops it. Data has to be stored before the screen that reads it is opened.
class TestAccountOrganiseView : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    UiHarness ui;
    // Set by `openList` and handed to the route; this class never deletes it. It is null in a test
    // that does not open the list.
    AccountListScreen *screen = nullptr;

    QQuickWindow *window() const { return ui.window(); }
    // The tests take a null result as "not on view", both when waiting for a dialog to appear and
    // when checking that one has gone.
    QQuickItem *shown(const QString &name) const { return findItem(window(), name, true); }
    // Rows count from 0 by their position on screen, so the same account answers to another index
    // after a move or a sort.
    QQuickItem *row(int i) const { return shown(QStringLiteral("accountRow%1").arg(i)); }
    QString rowScope(int i) const { return text(findItem(row(i), QStringLiteral("accountScope"))); }
    // The key goes to the window, which hands it to whatever has the focus, so a caller has to
    // focus the right row or field first.
    void key(int k, Qt::KeyboardModifiers mods = {}) const { QTest::keyClick(window(), Qt::Key(k), mods); }

    // The list (not started: no service is asked) with three external accounts around a
    // service account, in that order.
    QQuickItem *openList() {
        // This bloc only fills the database before the UI starts; the list later reads the same
        // data through its own bloc. With the order and sort cleared by `init`, the rows come out
        // as added: 0 Alpha, 1 Beta, 2 Corp, 3 Gamma.
        AccountBloc bloc;
        for (const char *label : {"Alpha:zoe", "Beta:bob"})
            test::runTask(bloc.registerExternalAccount(
                QStringLiteral("otpauth://totp/%1?secret=%2").arg(QString::fromLatin1(label), kSecret)));
        Account service;
        service.accountId = QStringLiteral("svc-1");
        service.scope = QStringLiteral("Corp");
        service.identity = QStringLiteral("anna");
        service.key = QStringLiteral("ru");
        test::runTask(DatabaseProvider::db().addAccount(service));
        test::runTask(
            bloc.registerExternalAccount(QStringLiteral("otpauth://totp/Gamma:ann?secret=%1").arg(kSecret)));
        ui.start();
        screen = new AccountListScreen;
        ui.navigator()->open(new Route(QStringLiteral("AccountListScreen"), Route::Page, screen));
        screen->bloc->fetchAccounts();
        QQuickItem *page = ui.settledPage(QStringLiteral("accountListScreen"));
        // Row 3 is the last of the four, so once it exists a test may use rows 0 to 3 without
        // waiting again. A null result makes the caller's QVERIFY end the test.
        if (!page || !QTest::qWaitFor([this] { return row(3) != nullptr; }, 3000))
            return nullptr;
        return page;
    }

private Q_SLOTS:
    void initTestCase() {
        // Qt has to know the type before it can carry it in a queued signal or a QVariant.
        qRegisterMetaType<ExternalAddSummary>();
        test::runTask(CustomerParams::init());
    }
    void init() {
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        // The accounts of the previous test are still in the shared directory. Each has a database
        // record and may have a value in secure storage under the same id, so both are cleared.
        for (const QString &id : storedIds()) {
            test::runTask(DatabaseProvider::db().deleteAccount(id));
            test::runTask(SecureKeyValueStorage::instance().write(id, std::nullopt));
        }
        // A leftover order would rearrange the rows that `openList` promises, and the settings
        // cleared below would change the sort, show codes or leave a PIN set.
        test::runTask(DatabaseProvider::db().setAccountOrder({}));
        for (auto key : {storage_key::accountSort, storage_key::codesInList, storage_key::userPassword})
            test::runTask(SecureKeyValueStorage::instance().write(key, std::nullopt));
    }
    void cleanup() {
        // Dropped before the UI stops, so the next test cannot reach a screen that belonged to
        // this one. QtTest runs `cleanup` after a failed test as well.
        screen = nullptr;
        ui.stop();
    }

    // Ctrl+Down on a focused row moves the account past the service account to below the next
    // external one, the focus follows it, and the order is stored apart from the accounts; the
    // row's menu moves it back with the pointer.
    void moveByKeyboardAndMenu() {
        QVERIFY(openList());
        QCOMPARE(rowScope(0), QStringLiteral("Alpha"));
        QCOMPARE(rowScope(2), QStringLiteral("Corp"));
        // External accounts trade places only among the slots they hold, here rows 0, 1 and 3.
        // Moving Beta down turns zoe, bob, ann into zoe, ann, bob, which fills those slots as
        // Alpha, Gamma, Beta while Corp stays in row 2.
        row(1)->forceActiveFocus();
        key(Qt::Key_Down, Qt::ControlModifier);
        QTRY_COMPARE(rowScope(3), QStringLiteral("Beta"));
        QCOMPARE(rowScope(1), QStringLiteral("Gamma"));
        QCOMPARE(rowScope(2), QStringLiteral("Corp"));
        // The focus has to travel with the account: the next Ctrl+Down is sent without focusing
        // anything and must act on Beta in row 3.
        QTRY_VERIFY(row(3)->hasActiveFocus());
        // The stored order lists external ids only; the service account has no entry in it.
        QTRY_COMPARE(test::runTask(DatabaseProvider::db().accountOrder()),
                     (QStringList{idOf("Alpha", "zoe"), idOf("Gamma", "ann"), idOf("Beta", "bob")}));
        // A move at the end goes nowhere.
        key(Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(rowScope(3), QStringLiteral("Beta"));

        QVERIFY(UiHarness::tap(findItem(row(3), QStringLiteral("accountMore"))));
        QQuickItem *up = nullptr;
        QTRY_VERIFY((up = shown(QStringLiteral("accountMenuUp"))) != nullptr);
        // The entry can be found while the menu is still opening; the pause lets it come to rest
        // before the tap is aimed at it.
        QTest::qWait(300);
        QVERIFY(UiHarness::tap(up));
        QTRY_COMPARE(rowScope(1), QStringLiteral("Beta"));
        QTRY_COMPARE(test::runTask(DatabaseProvider::db().accountOrder()),
                     (QStringList{idOf("Alpha", "zoe"), idOf("Beta", "bob"), idOf("Gamma", "ann")}));
    }

    // Dragging an external account's avatar onto the next row swaps the two.
    void moveByDrag() {
        QVERIFY(openList());
        QQuickItem *avatar = findItem(row(0), QStringLiteral("accountAvatar"));
        // The scene positions used below are only meaningful once the rows have been laid out and
        // drawn.
        QVERIFY(test::nextFrame(window()));
        const QPoint from = avatar->mapToScene(QPointF(avatar->width() / 2, avatar->height() / 2)).toPoint();
        // One row pitch plus 10 pixels, so the pointer ends clearly beyond the next row's matching
        // point. It is measured before the press because rows may shift during the drag.
        const int distance = int(row(1)->y() - row(0)->y()) + 10;
        QTest::mousePress(window(), Qt::LeftButton, {}, from);
        // The pointer travels in small timed steps, as a hand would, because a drag is recognised
        // from successive moves. With rows 60 pixels apart the distance is 70: the loop stops at
        // 64 and the move after it lands on exactly 70.
        for (int dy = 8; dy < distance; dy += 8) {
            QTest::mouseMove(window(), from + QPoint(0, dy), 16);
        }
        QTest::mouseMove(window(), from + QPoint(0, distance), 16);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, from + QPoint(0, distance), 16);
        QTRY_COMPARE(rowScope(0), QStringLiteral("Beta"));
        QCOMPARE(rowScope(1), QStringLiteral("Alpha"));
        QTRY_COMPARE(test::runTask(DatabaseProvider::db().accountOrder()),
                     (QStringList{idOf("Beta", "bob"), idOf("Alpha", "zoe"), idOf("Gamma", "ann")}));
    }

    // F2 on a row opens the rename dialog; a label another account has is refused in the dialog,
    // a new one is saved and the row, the database and the code follow.
    void renameFromTheRow() {
        QVERIFY(openList());
        row(0)->forceActiveFocus();
        key(Qt::Key_F2);
        QQuickItem *issuer = nullptr;
        QTRY_VERIFY((issuer = shown(QStringLiteral("renameIssuerField"))) != nullptr);
        // The dialog must focus this field by itself, as the keys below go to the focused item.
        QTRY_VERIFY(issuer->hasActiveFocus());
        // Selects the old issuer so that typing replaces "Alpha" instead of adding to it.
        key(Qt::Key_A, Qt::ControlModifier);
        UiHarness::typeKeys(window(), QStringLiteral("Beta"));
        QCOMPARE(issuer->property("text").toString(), QStringLiteral("Beta"));
        key(Qt::Key_Tab);
        QQuickItem *name = shown(QStringLiteral("renameNameField"));
        QTRY_VERIFY(name->hasActiveFocus());
        // Beta with bob is the label of row 1, so saving it would give two accounts the same id.
        name->setProperty("text", QStringLiteral("bob"));
        key(Qt::Key_Return);
        QTRY_COMPARE(text(shown(QStringLiteral("renameError"))),
                     QStringLiteral("An account with this service and name already exists"));
        // The refusal leaves the dialog open with its fields, so the same field can be corrected
        // and saved.
        name->setProperty("text", QStringLiteral("carol"));
        QVERIFY(UiHarness::tap(shown(QStringLiteral("renameSave"))));
        QTRY_VERIFY(!shown(QStringLiteral("renameAccountDialog")));
        QTRY_COMPARE(text(findItem(row(0), QStringLiteral("accountIdentity"))), QStringLiteral("carol"));
        QCOMPARE(rowScope(0), QStringLiteral("Beta"));
        // The id is derived from the label, so a rename swaps the old id for a new one. The
        // account still keeps its place in row 0.
        QVERIFY(!storedIds().contains(idOf("Alpha", "zoe")));
        QVERIFY(storedIds().contains(idOf("Beta", "carol")));

        // The renamed account's code page shows oathtool's code.
        QTest::qWait(400);
        QVERIFY(UiHarness::tap(row(0)));
        QQuickItem *page = ui.settledPage(QStringLiteral("otpScreen"));
        QVERIFY(page);
        auto *otp = qobject_cast<OtpScreen *>(ui.navigator()->topPage()->screen());
        const qint64 at = QDateTime::currentSecsSinceEpoch();
        // A matching code shows that the secret is still found under the new id.
        QCOMPARE(otp->otp(), oathtool(kSecret, at));
    }

    // The rename button of the code page: the page follows the new label.
    void renameFromTheCodePage() {
        QVERIFY(openList());
        QVERIFY(UiHarness::tap(row(1)));
        QVERIFY(ui.settledPage(QStringLiteral("otpScreen")));
        auto *otp = qobject_cast<OtpScreen *>(ui.navigator()->topPage()->screen());
        const QString code = otp->otp();
        QVERIFY(UiHarness::tap(shown(QStringLiteral("otpRenameButton"))));
        QQuickItem *issuer = nullptr;
        QTRY_VERIFY((issuer = shown(QStringLiteral("renameIssuerField"))) != nullptr);
        // Only the issuer changes and the name stays bob, hence the expected id of "Gamma Mail"
        // and "bob". It does not clash with Gamma:ann.
        issuer->setProperty("text", QStringLiteral("Gamma Mail"));
        QVERIFY(UiHarness::tap(shown(QStringLiteral("renameSave"))));
        QTRY_COMPARE(otp->scope(), QStringLiteral("Gamma Mail"));
        QCOMPARE(otp->account().accountId, idOf("Gamma Mail", "bob"));
        QCOMPARE(otp->otp(), code);
        QVERIFY(storedIds().contains(idOf("Gamma Mail", "bob")));
    }

    // With the setting on, each external row shows oathtool's code and its seconds; a tap and
    // Enter copy it, the arrow opens the code page. Service rows show none.
    void codesAtAGlance() {
        QVERIFY(openList());
        QVERIFY(!shown(QStringLiteral("accountCode")));
        test::runTask(screen->bloc->setCodesInList(true));
        // The setting was stored behind the screen's back, so the list is told to read it again.
        screen->reloadArrangement();
        QTRY_VERIFY(findItem(row(0), QStringLiteral("accountCode"), true));
        QVERIFY(!findItem(row(2), QStringLiteral("accountCode"), true));
        const qint64 at = QDateTime::currentSecsSinceEpoch();
        auto *model = static_cast<AccountListModel *>(screen->accountsModel());
        const QString shownCode = model->data(model->index(0), AccountListModel::CodeRole).toString();
        const QString expected = oathtool(kSecret, at);
        // The row shows the code in groups, so spaces are removed first. The second before is
        // accepted too, since a row may lag when a period ends: with `at` at second 60 it may
        // still show the code of seconds 30 to 59, which `at - 1` gives.
        QVERIFY2(QString(shownCode).remove(QLatin1Char(' ')) == expected ||
                     QString(shownCode).remove(QLatin1Char(' ')) == oathtool(kSecret, at - 1),
                 qPrintable(shownCode + " vs " + expected));

        // Emptied before each copy, so the six characters found afterwards can only come from that
        // tap or key. Six also means that the grouping space is not copied.
        QGuiApplication::clipboard()->clear();
        QTest::qWait(300);
        QVERIFY(UiHarness::tap(findItem(row(0), QStringLiteral("accountIdentity"))));
        QTRY_VERIFY2(screen->noticeText().contains(QLatin1String("copied")),
                     qPrintable(screen->noticeText()));
        QTRY_COMPARE(QGuiApplication::clipboard()->text().size(), 6);
        // Still on the list: with codes shown, a tap on the row copies and does not open the code
        // page.
        QCOMPARE(ui.navigator()->depth(), 1);

        QGuiApplication::clipboard()->clear();
        row(1)->forceActiveFocus();
        key(Qt::Key_Return);
        QTRY_COMPARE(QGuiApplication::clipboard()->text().size(), 6);

        QVERIFY(UiHarness::tap(findItem(row(0), QStringLiteral("accountOpen"))));
        QVERIFY(ui.settledPage(QStringLiteral("otpScreen")));
    }

    // An import names what it left out and why and brings the new row into sight; a search that
    // finds nothing says so.
    void summaryAndEmptySearch() {
        QVERIFY(openList());
        // The spy has to exist before the import, or the signal would be missed.
        QSignalSpy scrolled(screen, &AccountListScreen::scrollToRow);
        const QList<MigrationEntry> entries{
            {kSecret, QStringLiteral("zed"), QStringLiteral("Zulu"), QStringLiteral("SHA1"), 6, 30},
            {kSecret, QStringLiteral("old"), QStringLiteral("Legacy"), QStringLiteral("MD5"), 6, 30}};
        const QString link = OtpAuthMigration().encode(entries);
        test::runTask(screen->registerAccount(link));
        QTRY_VERIFY(shown(QStringLiteral("failureBanner")));
        const QString banner = text(shown(QStringLiteral("failureText")));
        QVERIFY2(banner.contains(QLatin1String("Accounts added: 1")) &&
                     banner.contains(QLatin1String("Legacy:old")) &&
                     banner.contains(QLatin1String("unsupported algorithm")),
                 qPrintable(banner));
        QTRY_COMPARE(scrolled.count(), 1);
        // The list already fills rows 0 to 3, so the one account that was added lands in row 4.
        // The refused entry causes no scroll of its own.
        QCOMPARE(scrolled.first().first().toInt(), 4);

        test::runTask(screen->registerAccount(
            QStringLiteral("otpauth://hotp/ACME:hot?secret=%1&counter=3").arg(kSecret)));
        QTRY_VERIFY(text(shown(QStringLiteral("failureText"))).contains(QLatin1String("HOTP")));

        screen->setFilterText(QStringLiteral("nothing like it"));
        QTRY_COMPARE(text(shown(QStringLiteral("noSearchResults"))),
                     QStringLiteral("Nothing found for “nothing like it”"));
        // Lower case on purpose: the search has to find "Gamma" regardless of case.
        screen->setFilterText(QStringLiteral("gamma"));
        QTRY_VERIFY(!shown(QStringLiteral("noSearchResults")));
    }

    // The settings: the sort sheet stores the choice, which the list follows when it comes back;
    // the codes entry turns codes on; "Lock after" shows the time in force, the default too.
    void settingsEntries() {
        QVERIFY(openList());
        test::runTask(
            SecureKeyValueStorage::instance().write(storage_key::userPassword, QStringLiteral("4826")));
        ui.navigator()->open(SettingsScreen::newRoute());
        QQuickItem *page = ui.settledPage(QStringLiteral("settingsScreen"));
        QVERIFY(page);
        // No test here stores a lock time, so this is the default.
        QTRY_COMPARE(findItem(page, QStringLiteral("settingsAutoLockEntry"))->property("value").toString(),
                     QStringLiteral("2 minutes"));
        QQuickItem *sort = findItem(page, QStringLiteral("settingsSortEntry"));
        QCOMPARE(sort->property("value").toString(), QStringLiteral("As added"));
        QVERIFY(UiHarness::tap(sort));
        QQuickItem *byName = nullptr;
        QTRY_VERIFY((byName = shown(QStringLiteral("sortChoice2"))) != nullptr);
        QTest::qWait(300);
        QVERIFY(UiHarness::tap(byName));
        QTRY_COMPARE(sort->property("value").toString(), QStringLiteral("By name"));
        // The stored value is a fixed word, not the translated label shown in the entry.
        QCOMPARE(test::runTask(SecureKeyValueStorage::instance().read(storage_key::accountSort)),
                 QStringLiteral("name"));
        QTest::qWait(400);
        QQuickItem *codes = findItem(page, QStringLiteral("settingsCodesEntry"));
        QCOMPARE(codes->property("value").toString(), QStringLiteral("Off"));
        QVERIFY(UiHarness::tap(codes));
        QTRY_COMPARE(codes->property("value").toString(), QStringLiteral("On"));

        // Unlike in `codesAtAGlance`, nothing asks the list to reload; coming back to it has to be
        // enough for both the new sort and the codes.
        ui.navigator()->pop();
        QVERIFY(ui.settledPage(QStringLiteral("accountListScreen")));
        // By name: ann, bob, zoe, with the service account where it was.
        QTRY_COMPARE(rowScope(0), QStringLiteral("Gamma"));
        QCOMPARE(rowScope(1), QStringLiteral("Beta"));
        QCOMPARE(rowScope(2), QStringLiteral("Corp"));
        QCOMPARE(rowScope(3), QStringLiteral("Alpha"));
        QTRY_VERIFY(findItem(row(0), QStringLiteral("accountCode"), true));
    }

    // A wrong PIN is said until the next digit.
    void wrongPinIsSaid() {
        test::runTask(
            SecureKeyValueStorage::instance().write(storage_key::userPassword, QStringLiteral("4826")));
        // This test needs no accounts, so it starts the UI itself, after the PIN is stored.
        ui.start();
        auto *pin = new PasswordScreen(true);
        ui.navigator()->open(new Route(QStringLiteral("PasswordScreen"), Route::Page, pin));
        QQuickItem *page = ui.readyPasswordScreen();
        QVERIFY(page);
        QQuickItem *wrong = findItem(page, QStringLiteral("passwordWrong"));
        // The text item is there from the start and is hidden by its opacity, so the opacity is
        // checked instead of whether the item can be found.
        QCOMPARE(wrong->opacity(), 0.0);
        // The fourth digit completes the entry and sets off the check; there is no confirm key to
        // press.
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("1111")));
        QTRY_COMPARE(wrong->opacity(), 1.0);
        QCOMPARE(text(wrong), QStringLiteral("Wrong PIN. Try again"));
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("4")));
        QTRY_COMPARE(wrong->opacity(), 0.0);
    }
};

QTEST_MAIN(TestAccountOrganiseView)
#include "tst_account_organise_view.moc"
