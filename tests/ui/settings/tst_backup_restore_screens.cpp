// The backup and restore screens on the rendered views, driven by the keyboard and taps, on a
// real storage file and database.
#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "data/database/database.h"
#include "ui/bloc/account_bloc.h"
#include "ui/settings/backup_screen.h"
#include "ui/settings/restore_screen.h"
#include "ui/settings/settings_screen.h"
#include "ui/utils/customer_params.h"
#include "utils/account_files/backup_file.h"
#include "utils/storage/secure_keyvalue_storage.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace qv;
using test::UiHarness;

namespace {

const QString kPassword = QStringLiteral("horse battery");

SecureKeyValueStorage &storage() {
    return SecureKeyValueStorage::instance();
}

// Blocks until the query is done and returns a list read at that moment, so each call reflects
// what the database holds then.
QList<Account> externals() {
    return test::runTask(DatabaseProvider::db().getAccounts(QStringLiteral("otpauth")));
}

// The list is read once before the first deletion, so removing accounts does not disturb the loop.
// Every row must carry an accountId, as it is dereferenced here.
void removeExternalAccounts() {
    for (const Account &account : externals())
        test::runTask(DatabaseProvider::db().deleteAccount(*account.accountId));
}

// Two accounts that differ in more than name: the first link gives no parameters besides the
// secret, the second sets algorithm, digits and period. The tests count on exactly these two, and
// the restore test looks for the second one's secret.
void addExternalAccounts() {
    AccountBloc bloc;
    test::runTask(
        bloc.registerExternalAccount(QStringLiteral("otpauth://totp/ACME:alice?secret=JBFHX9CSUMMI2IFV")));
    test::runTask(bloc.registerExternalAccount(QStringLiteral(
        "otpauth://totp/Hooli:bob?secret=GEZDGNBVGY3TQOJQ&algorithm=SHA256&digits=8&period=60")));
}

// A missing or hidden item gives an empty string, just like an item without text. Waiting for a
// message with this therefore also waits until it is visible.
QString textOf(QQuickItem *page, const char *name) {
    QQuickItem *item = test::findItem(page, QString::fromLatin1(name));
    return item && item->isVisible() ? item->property("text").toString() : QString();
}

// Does not tap the field: it waits until the page itself has given it the focus, so a screen that
// fails to move the focus on fails here. The keys go to the window, which passes them to whatever
// has the focus.
void typeInto(QQuickItem *field, const QString &text) {
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());
    UiHarness::typeKeys(field->window(), text);
}

} // namespace

// The tests share one storage, database and folder, so init() brings all three back to a known
// state before each test. dirs is declared first, so it is constructed before the other members
// and destroyed after them.
class TestBackupRestoreScreens : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    UiHarness ui;
    // Belongs to the route opened last by openAbove; cleanup() drops it before the harness stops.
    std::optional<QCoro::Task<QVariant>> result;
    QString m_folder;

    // Puts the screen above a settings page, so the navigator has somewhere to return to when it
    // closes. The screen gets m_folder as its only folder, which is where backupPath() looks.
    QQuickItem *openBackup() {
        return ui.openAbove(
            QStringLiteral("SettingsScreen"),
            new Route(QStringLiteral("BackupScreen"), Route::Page, new BackupScreen({m_folder})),
            QStringLiteral("backupScreen"), result);
    }
    QQuickItem *openRestore() {
        return ui.openAbove(
            QStringLiteral("SettingsScreen"),
            new Route(QStringLiteral("RestoreScreen"), Route::Page, new RestoreScreen({m_folder})),
            QStringLiteral("restoreScreen"), result);
    }
    QString backupPath() const { return QDir(m_folder).filePath(BackupScreen::suggestedFileName()); }

private Q_SLOTS:
    void initTestCase() {
        test::runTask(CustomerParams::init());
        m_folder = dirs.root() + QStringLiteral("/Documents");
        QVERIFY(QDir().mkpath(m_folder));
    }
    // Clearing happens before a test rather than after it, so whatever an earlier test left behind
    // does not matter. That includes the PIN that entriesAreBehindThePin() sets and does not
    // remove. The English texts are loaded because the tests compare messages word for word.
    void init() {
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        test::runTask(storage().write(QStringLiteral("userPassword"), std::nullopt));
        removeExternalAccounts();
        // A leftover file would matter twice: a backup refuses a name already in use, and
        // restoreFile0 has to be the file the test itself wrote.
        for (const QString &name : QDir(m_folder).entryList(QDir::Files))
            QFile::remove(QDir(m_folder).filePath(name));
    }
    void cleanup() {
        result.reset();
        ui.stop();
    }

    // Typed on the keyboard: the passwords must match, then the file is written and opens
    // with the password.
    void backUpWithTheKeyboard() {
        addExternalAccounts();
        QQuickItem *page = openBackup();
        QVERIFY(page);
        QCOMPARE(textOf(page, "toolAppBarTitle"), QStringLiteral("Back up to a file"));
        typeInto(test::findItem(page, QStringLiteral("backupPasswordField")), kPassword);
        // Return in the first field moves on to the repeat field; the next typeInto() waits for
        // that focus.
        QTest::keyClick(page->window(), Qt::Key_Return);
        typeInto(test::findItem(page, QStringLiteral("backupRepeatField")), kPassword + QStringLiteral("x"));
        QTest::keyClick(page->window(), Qt::Key_Return);
        QTRY_COMPARE(textOf(page, "backupError"), QStringLiteral("The passwords do not match"));
        QVERIFY(!QFile::exists(backupPath()));

        // The focus is still in the repeat field, with the cursor at the end: one Backspace turns
        // "horse batteryx" into "horse battery", and the passwords match.
        QTest::keyClick(page->window(), Qt::Key_Backspace);
        QTest::keyClick(page->window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!textOf(page, "backupDone").isEmpty(), 20000);
        QVERIFY2(textOf(page, "backupDone").startsWith(QLatin1String("2 accounts backed up to ")),
                 qPrintable(textOf(page, "backupDone")));
        // The message alone does not prove the content, so the file is read from disk and opened
        // with the password. The result is a variant; checking it with get_if first keeps the
        // std::get below from throwing on an error.
        QFile file(backupPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const AccountsFileResult read = readBackupFile(file.readAll(), kPassword);
        QVERIFY(std::get_if<AccountsFile>(&read));
        QCOMPARE(std::get<AccountsFile>(read).accounts.size(), 2);

        // The same name again is not written over.
        auto *screen = qobject_cast<BackupScreen *>(ui.navigator()->top()->screen());
        // Called on the screen object instead of through the fields, while the file from the first
        // backup is still in the folder.
        screen->backUp(kPassword, kPassword);
        QTRY_COMPARE(textOf(page, "backupError"),
                     QStringLiteral("A file of this name is already there. Choose another name"));
    }

    // The file is chosen, a wrong password is asked again, the summary shows what is added, and
    // only the confirmation stores it.
    void restoreWithTheKeyboard() {
        addExternalAccounts();
        // The contents have to be collected while both accounts still exist; the file is then
        // written directly, without the backup screen.
        const AccountBloc::BackupContents contents = test::runTask(AccountBloc::backupContents());
        saveAccountsFile(backupPath(), writeBackup(contents.accounts, kPassword, BackupKdf{12, 8, 1}));
        // Both accounts go and only the first comes back, so the file holds two accounts of which
        // one is already there. Hence "To add: 1" below.
        removeExternalAccounts();
        test::runTask(AccountBloc().registerExternalAccount(
            QStringLiteral("otpauth://totp/ACME:alice?secret=JBFHX9CSUMMI2IFV")));

        QQuickItem *page = openRestore();
        QVERIFY(page);
        QVERIFY(UiHarness::tap(page, QStringLiteral("restoreFile0")));
        QQuickItem *field = test::waitForItem(page, QStringLiteral("restorePasswordField"));
        QTRY_VERIFY(field->isVisible());
        typeInto(field, QStringLiteral("not it at all"));
        QTest::keyClick(page->window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(page, "restoreError"), QStringLiteral("Wrong password. Try again"),
                                  20000);
        // Asked again in the same field: select what was typed and type over it.
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(page->window(), Qt::Key_A, Qt::ControlModifier);
        typeInto(field, kPassword);
        QTest::keyClick(page->window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(test::findItem(page, QStringLiteral("restoreConfirmButton"))->isVisible(),
                                 20000);
        QCOMPARE(textOf(page, "restoreToAddHeading"), QStringLiteral("To add: 1"));
        QVERIFY(test::findItem(page, QStringLiteral("restoreServiceNote"))->isVisible());
        // The summary is showing, but the database still holds just the account registered before
        // the restore.
        QCOMPARE(externals().size(), 1);

        QVERIFY(UiHarness::tap(page, QStringLiteral("restoreConfirmButton")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(page, "restoreDone"), QStringLiteral("Accounts added: 1"), 10000);
        // One account that was there plus one added makes two; a duplicate of the first would make
        // three.
        QCOMPARE(externals().size(), 2);
        // The account's row is not enough: its secret must be back in the secure storage too,
        // equal to the one in the second link of addExternalAccounts().
        QCOMPARE(test::runTask(storage().read(QStringLiteral("SG9vbGk6Ym9i"))),
                 QStringLiteral("GEZDGNBVGY3TQOJQ"));
        QVERIFY(UiHarness::tap(page, QStringLiteral("restoreFinishButton")));
        // The restore route was the second on the stack, so finishing leaves only the settings
        // page below it.
        QTRY_COMPARE(ui.navigator()->depth(), 1);
    }

    // A damaged file is refused on the list, and nothing is stored.
    void damagedFileChangesNothing() {
        addExternalAccounts();
        const AccountBloc::BackupContents contents = test::runTask(AccountBloc::backupContents());
        QByteArray bytes = writeBackup(contents.accounts, kPassword, BackupKdf{10, 8, 1});
        // XOR with 1 flips the lowest bit of the fifth byte from the end, for example 0x41 to
        // 0x40. The byte is sure to change while the file keeps its length.
        bytes[bytes.size() - 5] = char(bytes.at(bytes.size() - 5) ^ 1);
        saveAccountsFile(backupPath(), bytes);
        removeExternalAccounts();
        QQuickItem *page = openRestore();
        QVERIFY(page);
        QVERIFY(UiHarness::tap(page, QStringLiteral("restoreFile0")));
        QQuickItem *field = test::waitForItem(page, QStringLiteral("restorePasswordField"));
        QTRY_VERIFY(field->isVisible());
        // The password is the right one, so the refusal can come only from the changed byte, and
        // the message must differ from the one for a wrong password.
        typeInto(field, kPassword);
        QTest::keyClick(page->window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(page, "restoreError"),
                                  QStringLiteral("The file is damaged or incomplete. Nothing was changed"),
                                  20000);
        QVERIFY(test::findItem(page, QStringLiteral("restoreFile0"))->isVisible());
        QVERIFY(externals().isEmpty());
    }

    // With a PIN set, both entries open their screens only after the PIN.
    void entriesAreBehindThePin() {
        test::runTask(storage().write(QStringLiteral("userPassword"), QStringLiteral("4826")));
        QQuickItem *page = ui.openAbove(QStringLiteral("AccountListScreen"), SettingsScreen::newRoute(),
                                        QStringLiteral("settingsScreen"), result);
        QVERIFY(page);
        test::spin(std::chrono::milliseconds(150));
        // Each entry is tried twice: cancelling the PIN screen must lead back to the settings, and
        // only the correct PIN may open the screen behind the entry.
        for (const char *entry : {"settingsBackupEntry", "settingsRestoreEntry"}) {
            QVERIFY(UiHarness::tap(page, QString::fromLatin1(entry)));
            QQuickItem *check = ui.readyPasswordScreen();
            QVERIFY(check);
            QVERIFY(UiHarness::tap(check, QStringLiteral("keyCancel")));
            QVERIFY(ui.settledPage(QStringLiteral("settingsScreen")));
            QVERIFY(UiHarness::tap(page, QString::fromLatin1(entry)));
            // The second tap brings up a PIN screen anew, so the item is looked up again instead
            // of reusing the cancelled one.
            check = ui.readyPasswordScreen();
            QVERIFY(check);
            QVERIFY(UiHarness::typeDigits(check, QStringLiteral("4826")));
            const QString view = QString::fromLatin1(entry) == QLatin1String("settingsBackupEntry")
                                     ? QStringLiteral("backupScreen")
                                     : QStringLiteral("restoreScreen");
            QVERIFY(ui.settledPage(view));
            // Back to the settings page, where the next round taps its entry on the same page
            // item.
            QVERIFY(ui.navigator()->pop());
            QVERIFY(ui.settledPage(QStringLiteral("settingsScreen")));
        }
    }
};

// Supplies main(). The .moc include after it is needed because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_MAIN(TestBackupRestoreScreens)
#include "tst_backup_restore_screens.moc"
