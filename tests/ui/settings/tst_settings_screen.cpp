/*
 * Walks the real settings screen through its PIN and export entries and checks each step twice: by
 * the label or page on show, and by the value left in the storage. A test first puts storage and
 * database into the state it needs and then calls open(), because the screen reads both while
 * opening. From there taps push further screens, and the test follows by waiting for each page by
 * name. Storage and database outlive a single test, so init() clears them before each one and
 * cleanup() stops the harness after it.
 */
#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "data/database/database.h"
#include "ui/bloc/account_bloc.h"
#include "ui/settings/password/password_screen.h"
#include "ui/settings/settings_screen.h"
#include "ui/utils/customer_params.h"
#include "utils/storage/secure_keyvalue_storage.h"

#include <QtTest>

using namespace qv;
using test::UiHarness;

namespace {

const QString kPin = QStringLiteral("4826");

SecureKeyValueStorage &storage() {
    return SecureKeyValueStorage::instance();
}

// Blocks until the read has ended. An empty optional is what the tests take for a removed value.
std::optional<QString> stored(const char *key) {
    return test::runTask(storage().read(QString::fromLatin1(key)));
}

// A missing item gives a text that matches no expected label, so the comparison fails with a
// readable message instead of dereferencing null.
QString entryText(QQuickItem *page, const char *entry) {
    QQuickItem *item = test::findItem(page, QString::fromLatin1(entry));
    return item ? item->property("label").toString() : QStringLiteral("<no entry>");
}

void removeExternalAccounts() {
    // The list is fetched once, before the first delete, so the loop does not walk a result that
    // its own deletions change.
    for (const Account &account :
         test::runTask(DatabaseProvider::db().getAccounts(QStringLiteral("otpauth"))))
        test::runTask(DatabaseProvider::db().deleteAccount(*account.accountId));
}

void addExternalAccount() {
    AccountBloc bloc;
    test::runTask(bloc.registerExternalAccount(
        QStringLiteral("otpauth://totp/ACME:alice?secret=JBFHX9CSUMMI2IFV&issuer=ACME")));
}

} // namespace

// The settings screen with the real PIN screens and export screen above it: setting and
// removing the PIN, and the export entry with its PIN check.
class TestSettingsScreen : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    // Declared after dirs and therefore destroyed before it.
    UiHarness ui;
    // Filled by openAbove() and held for one test; cleanup() releases it before the harness stops.
    std::optional<QCoro::Task<QVariant>> result;

    // The settings screen above a stand-in accounts list, once it has read the PIN and the
    // export links.
    QQuickItem *open() {
        // The list is the bottom route, so the settings screen is routes()[1], an index
        // exportEntry() relies on.
        QQuickItem *page = ui.openAbove(QStringLiteral("AccountListScreen"), SettingsScreen::newRoute(),
                                        QStringLiteral("settingsScreen"), result);
        // The page can be there before its reads have ended. setPin() compares the label without
        // retrying, so it depends on this wait.
        test::spin(std::chrono::milliseconds(150));
        return page;
    }

private Q_SLOTS:
    void initTestCase() { test::runTask(CustomerParams::init()); }
    void init() {
        // The expected labels are English, while CustomerParams::init() loads Russian texts.
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        // Writing an empty optional removes the entry. A PIN left by an earlier test would turn
        // "Set PIN" into "Remove PIN".
        test::runTask(storage().write(QStringLiteral("userPassword"), std::nullopt));
        test::runTask(storage().write(QStringLiteral("biometricsPermission"), std::nullopt));
        removeExternalAccounts();
    }
    void cleanup() {
        result.reset();
        ui.stop();
    }

    // With no PIN the entry offers to set one; after the setup screen stores it, the entry
    // offers to remove it.
    void setPin() {
        QQuickItem *page = open();
        QVERIFY(page);
        QCOMPARE(entryText(page, "settingsPasswordEntry"), QStringLiteral("Set PIN"));
        QCOMPARE(test::findItem(page, QStringLiteral("toolAppBarTitle"))->property("text").toString(),
                 QStringLiteral("Settings"));
        QVERIFY(UiHarness::tap(page, QStringLiteral("settingsPasswordEntry")));
        QQuickItem *setup = ui.settledPage(QStringLiteral("passwordSetScreen"));
        QVERIFY(setup);
        // The first field takes digits without a tap; the repeat needs its own field tapped first.
        QVERIFY(UiHarness::typeDigits(setup, kPin));
        QVERIFY(UiHarness::tap(setup, QStringLiteral("repeatField")));
        QVERIFY(UiHarness::typeDigits(setup, kPin));
        QVERIFY(UiHarness::tap(setup, QStringLiteral("keyNext")));
        QVERIFY(ui.settledPage(QStringLiteral("settingsScreen")));
        // The settings page stayed below the setup screen, so the same item has to update in
        // place, some time after the return.
        QTRY_COMPARE(entryText(page, "settingsPasswordEntry"), QStringLiteral("Remove PIN"));
        QVERIFY(stored("userPassword") == kPin);
    }

    // Removing the PIN needs the PIN: going back keeps it, the correct PIN removes it and sets
    // "biometricsPermission" to "false".
    void removePin() {
        test::runTask(storage().write(QStringLiteral("userPassword"), kPin));
        QQuickItem *page = open();
        QVERIFY(page);
        QTRY_COMPARE(entryText(page, "settingsPasswordEntry"), QStringLiteral("Remove PIN"));

        QVERIFY(UiHarness::tap(page, QStringLiteral("settingsPasswordEntry")));
        QQuickItem *check = ui.readyPasswordScreen();
        QVERIFY(check);
        QVERIFY(UiHarness::tap(check, QStringLiteral("keyCancel")));
        QVERIFY(ui.settledPage(QStringLiteral("settingsScreen")));
        // Gives a wrong removal time to show up before the checks that nothing changed.
        test::spin(std::chrono::milliseconds(100));
        QCOMPARE(entryText(page, "settingsPasswordEntry"), QStringLiteral("Remove PIN"));
        QVERIFY(stored("userPassword") == kPin);
        QVERIFY(!stored("biometricsPermission"));

        QVERIFY(UiHarness::tap(page, QStringLiteral("settingsPasswordEntry")));
        check = ui.readyPasswordScreen();
        QVERIFY(check);
        // No key follows the last digit: the complete PIN submits itself, unlike on the setup
        // screen, which needs keyNext.
        QVERIFY(UiHarness::typeDigits(check, kPin));
        QVERIFY(ui.settledPage(QStringLiteral("settingsScreen")));
        QTRY_COMPARE(entryText(page, "settingsPasswordEntry"), QStringLiteral("Set PIN"));
        QTRY_VERIFY(!stored("userPassword"));
        QTRY_VERIFY(stored("biometricsPermission") == QStringLiteral("false"));
    }

    // The export entry shows only when there is something to export; with a PIN set, the export
    // screen opens only after the correct PIN.
    void exportEntry_data() {
        QTest::addColumn<bool>("accounts");
        QTest::addColumn<bool>("pin");
        QTest::newRow("no external accounts") << false << false;
        QTest::newRow("accounts, no PIN") << true << false;
        QTest::newRow("accounts and a PIN") << true << true;
    }
    void exportEntry() {
        QFETCH(bool, accounts);
        QFETCH(bool, pin);
        // Accounts and PIN must both be in place before open().
        if (accounts)
            addExternalAccount();
        if (pin)
            test::runTask(storage().write(QStringLiteral("userPassword"), kPin));
        QQuickItem *page = open();
        QVERIFY(page);
        // The item exists even when there is nothing to export; only its visibility differs.
        QQuickItem *entry = test::findItem(page, QStringLiteral("settingsExportEntry"));
        QVERIFY(entry);
        if (!accounts) {
            test::spin(std::chrono::milliseconds(200));
            QVERIFY(!entry->isVisible());
            return;
        }
        QTRY_VERIFY(entry->isVisible());
        QCOMPARE(entryText(page, "settingsExportEntry"), QStringLiteral("Export accounts"));
        QVERIFY(UiHarness::tap(entry));
        if (pin) {
            QQuickItem *check = ui.readyPasswordScreen();
            QVERIFY(check);
            QVERIFY(UiHarness::tap(check, QStringLiteral("keyCancel")));
            QVERIFY(ui.settledPage(QStringLiteral("settingsScreen")));
            test::spin(std::chrono::milliseconds(100));
            QCOMPARE(ui.navigator()->top()->view(), QStringLiteral("SettingsScreen"));

            QVERIFY(UiHarness::tap(entry));
            check = ui.readyPasswordScreen();
            QVERIFY(check);
            QVERIFY(UiHarness::typeDigits(check, kPin));
        }
        QQuickItem *exportPage = ui.settledPage(QStringLiteral("exportScreen"));
        QVERIFY(exportPage);
        // List, settings and export make three; a PIN screen left underneath would make four.
        QCOMPARE(ui.navigator()->depth(), 3);
        auto *screen = qobject_cast<SettingsScreen *>(ui.navigator()->routes()[1]->screen());
        QCOMPARE(exportPage->property("screen").value<QObject *>()->property("records").toStringList(),
                 screen->records());
        // The PIN stays as it was.
        QVERIFY(stored("userPassword") == (pin ? std::optional<QString>(kPin) : std::nullopt));
    }
};

QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
