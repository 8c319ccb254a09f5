/*
 * Builds the screens that the screenshot run draws, each put into a fixed state with invented
 * accounts, requests and keys. The table at the end pairs a picture name with a factory, and no
 * screen exists until that factory is called, so a sample can be made anew for each language and
 * look. A typical factory creates the screen, fills its fields and only then calls the method that
 * shows them. Two samples reach beyond their own object: one overrides the shared clock while its
 * page lives, another keeps a temporary folder until the process ends.
 */
#include "samples.h"

#include "domain/request_sheet.h"
#include "platform/plugins/camera/camera_controller.h"
#include "tests/support/sample_accounts.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/activity_screen.h"
#include "ui/accounts/add_external_account_screen.h"
#include "ui/accounts/enter_code_screen.h"
#include "ui/accounts/otp_screen.h"
#include "ui/accounts/qr_scanner/scan_qr_screen.h"
#include "ui/accounts/widgets/add_account_dialog.h"
#include "ui/accounts/widgets/confirm_link_dialog.h"
#include "ui/accounts/widgets/delete_account_sheet.h"
#include "ui/accounts/widgets/rename_account_dialog.h"
#include "ui/settings/auto_lock.h"
#include "ui/settings/backup_screen.h"
#include "ui/settings/export_screen.h"
#include "ui/settings/password/password_screen.h"
#include "ui/settings/password/password_set_screen.h"
#include "ui/settings/password/pin_text.h"
#include "ui/settings/restore_screen.h"
#include "ui/settings/settings_screen.h"
#include "ui/utils/customer_params.h"
#include "utils/otpauth_migration/otpauth_migration.h"
#include "utils/support/clock.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace qv::screenshots {

namespace {

// Shortens the calls below. The ID and the key are plain ASCII and read as Latin-1, while scope
// and identity go through UTF-8 so that they may hold any script.
Account account(const char *id, const char *scope, const char *identity, const char *key) {
    return test::sampleAccount(QString::fromLatin1(id), QString::fromUtf8(scope), QString::fromUtf8(identity),
                               QString::fromLatin1(key));
}

QString randomDigit() {
    // The upper bound is exclusive, so bounded(10) gives 0 to 9 and the sum stays within the
    // characters '0' to '9'.
    return QString(QChar(u'0' + QRandomGenerator::global()->bounded(10)));
}

// The list with each kind of row: two regions (flags), an external account, a dead one. Not
// started.
QObject *accountList() {
    auto *screen = new AccountListScreen;
    // Both lists name the ID of the fourth account below and are filled before showAccounts, so
    // the rows are shown with the marks already known.
    screen->deadAccountIds = QStringList{QStringLiteral("intranet")};
    screen->brokenAccountIds = QStringList{QStringLiteral("intranet")};
    screen->showAccounts({account("acme", "Acme Bank", "anna.petrova@acme.example", "ru"),
                          account("steppe", "Steppe Telecom", "a.petrova", "kz"),
                          account("github", "GitHub", "anna-p", "otpauth"),
                          account("intranet", "Intranet", "apetrova", "ru")},
                         true);
    return screen;
}

// More accounts than the page holds, searched for "bank". Not started.
QObject *searchedList() {
    auto *screen = new AccountListScreen;
    QList<Account> accounts;
    const char *issuers[] = {"Acme Bank", "Steppe Telecom",    "GitHub", "North Bank", "Mail",
                             "Cloud",     "Bank of the River", "Shop",   "Travel",     "Forum",
                             "Games",     "Insurance"};
    int n = 0;
    for (const char *issuer : issuers) {
        // The counter moves on here, before the key is chosen below: the first account sees n = 1
        // and becomes "otpauth", the third sees n = 3 and becomes "ru", and so on with every third
        // one. The ID is held in a named variable because constData() points into it during the
        // call on the next line.
        const QByteArray id = QByteArray("acc") + QByteArray::number(n++);
        accounts << account(id.constData(), issuer, "anna.petrova", n % 3 ? "otpauth" : "ru");
    }
    screen->showAccounts(accounts, false);
    // Three of the twelve issuers contain the word: Acme Bank, North Bank and Bank of the River.
    // It stands at the start of one name and at the end of the others, and it is typed here in
    // lower case.
    screen->setFilterText(QStringLiteral("bank"));
    return screen;
}

// External accounts with their codes in the rows, just after an import that left two out.
// Not started.
QObject *listWithCodes() {
    auto *screen = new AccountListScreen;
    screen->showAccounts({account("R2l0SHViOmFubmE=", "GitHub", "anna-p", "otpauth"),
                          account("acme", "Acme Bank", "anna.petrova@acme.example", "ru"),
                          account("TWFpbDphbm5h", "Example Mail", "anna@example.org", "otpauth")},
                         false);
    // The secrets are keyed by account ID and must repeat the IDs of the rows above exactly. The
    // Acme Bank row is given none, so the picture has rows of both sorts.
    screen->showCodesFrom({{QStringLiteral("R2l0SHViOmFubmE="), QStringLiteral("JBSWY3DPEHPK3PXP")},
                           {QStringLiteral("TWFpbDphbm5h"), QStringLiteral("KRSXG5CTMVRXEZLU")}});
    // The count agrees with the two external accounts in the list; the two refused entries have no
    // row and appear by label and reason only.
    ExternalAddSummary summary;
    summary.added = 2;
    summary.skipped = {{QStringLiteral("Legacy VPN:anna"), ExternalRefusal::Hotp},
                       {QStringLiteral("Steam:anna_p"), ExternalRefusal::Steam}};
    screen->showSummary(summary);
    return screen;
}

// The code in the last seconds of its period, with the next one beneath. The clock stands
// still at that moment while the page lives.
QObject *otpWithNextCode() {
    const QDateTime now = QDateTime::currentDateTime();
    // Keeps the present date, hour and minute but sets the seconds to 27.4. With a period of 30
    // seconds that leaves 2.6 seconds, whatever the time at which the tool is run.
    const QDateTime moment(now.date(), QTime(now.time().hour(), now.time().minute(), 27, 400));
    // Set before the screen is constructed, so even what the constructor reads from this clock is
    // the chosen moment. The moment is captured by value since the override outlives this
    // function.
    clock::setOverride([moment] { return moment; });
    auto *screen =
        new OtpScreen(account("R2l0SHViOmFubmFAZXhhbXBsZS5vcmc=", "GitHub", "anna@example.org", "otpauth"),
                      QStringLiteral("JBSWY3DPEHPK3PXP"), nullptr);
    // The override is global, so it has to be lifted when the page goes; otherwise later samples
    // that ask the clock, such as the activity list, would see the frozen time.
    QObject::connect(screen, &QObject::destroyed, [] { clock::setOverride({}); });
    return screen;
}

// The pending-request card's faces, on a short list. Not started.
QObject *requestCard(bool pending) {
    // One account serves both faces: with pending set, a request addressed to it is placed on the
    // screen, otherwise the account is marked dead. Either field is filled before showAccounts.
    auto *screen = new AccountListScreen;
    const Account acme = account("acme", "Acme Bank", "anna.petrova@acme.example", "ru");
    if (pending) {
        AccountRequest request;
        request.requestId = QStringLiteral("sample");
        request.accountId = acme.accountId;
        request.name = QStringLiteral("Acme portal");
        screen->pendingRequest = request;
    } else {
        // The account's ID is optional and is dereferenced without a check, which holds because
        // account() was given one just above.
        screen->deadAccountIds = QStringList{*acme.accountId};
    }
    screen->showAccounts({acme}, false);
    return screen;
}

// The start-up lock with two digits of a four-digit PIN typed. The PIN is made up at random and
// lives only in this object; nothing is read or stored.
QObject *pinLock() {
    // Uses the screen's own entry points: expectPin tells it what to compare with, and
    // keyboardClicked types as the on-screen keys would.
    auto *screen = new PasswordScreen(false);
    QString made = pin::newBuffer();
    for (int i = 0; i < 4; ++i)
        made.append(randomDigit());
    screen->expectPin(made);
    // The typed digits are the first two of the made-up PIN, so the entry is a correct beginning,
    // and it stops short of the four digits that would complete it.
    screen->keyboardClicked(BtnTypes::NUMBER, made.left(1));
    screen->keyboardClicked(BtnTypes::NUMBER, made.mid(1, 1));
    // Wiped only now, since the two key presses above still read from the buffer.
    pin::wipe(made);
    return screen;
}

// The start-up lock just after a wrong PIN: the PIN is made up at random without a 9, and 9999
// is typed.
QObject *wrongPin() {
    auto *screen = new PasswordScreen(false);
    QString made = pin::newBuffer();
    // bounded(9) gives 0 to 8, so the four nines typed below differ from the PIN in every
    // position. With the full range of digits, one run in 10000 would by chance show an unlocked
    // screen instead of the error.
    for (int i = 0; i < 4; ++i)
        made.append(QChar(u'0' + QRandomGenerator::global()->bounded(9)));
    screen->expectPin(made);
    // The buffer can go before the typing starts, unlike in pinLock, because the typed digits are
    // not taken from it.
    pin::wipe(made);
    for (int i = 0; i < 4; ++i)
        screen->keyboardClicked(BtnTypes::NUMBER, QStringLiteral("9"));
    return screen;
}

// Four digits in the first field, the second focused with two. There is no controller, so
// nothing can be stored.
QObject *pinSetup() {
    auto *screen = new PasswordSetScreen(nullptr);
    // Each press gets a new random digit, and the keys act on whichever field has the focus. Two
    // digits in the second field leave the repeat unfinished, so the two entries are not yet at a
    // stage where they could agree.
    auto type = [screen](int count) {
        for (int i = 0; i < count; ++i)
            screen->keyboardClicked(BtnTypes::NUMBER, randomDigit());
    };
    type(4);
    // Without this the next two digits would go to the first field as well.
    screen->focusField(PasswordSetScreen::RepeatField);
    type(2);
    return screen;
}

// Three pages of made-up links, two accounts each.
QObject *exportPages() {
    const OtpAuthMigration codec;
    QStringList records;
    for (const char *issuer : {"Example Mail", "Example Cloud", "Example Bank"}) {
        const QString name = QStringLiteral("alice@example.com");
        // Each call packs two accounts into one record, and the screen gets three records. The two
        // accounts differ in algorithm and in length, 6 and 8 digits, so the link carries more
        // than the usual settings.
        records << codec.encode({{QStringLiteral("JBSWY3DPEHPK3PXP"), name, QString::fromLatin1(issuer),
                                  QStringLiteral("SHA1"), 6, 30},
                                 {QStringLiteral("KRSXG5CTMVRXEZLU"), QStringLiteral("bob"),
                                  QString::fromLatin1(issuer), QStringLiteral("SHA256"), 8, 30}});
    }
    return new ExportScreen(records);
}

// An approval sheet with no push service behind it: its tiles do nothing.
QObject *sampleSheet(bool preDecided, bool longMessage = false) {
    AccountRequest request;
    request.requestId = QStringLiteral("sample");
    request.accountId = QStringLiteral("sample");
    request.message = QStringLiteral("Вход в личный кабинет · portal.acme.example");
    if (longMessage) {
        // As long as a notification body may be, with the line breaks it keeps.
        QStringList lines{QStringLiteral("Вход в личный кабинет Acme Bank с нового устройства: Firefox 128 "
                                         "на Linux, адрес 203.0.113.45, Москва, 17 декабря в 20:45")};
        // Adds 40 numbered lines to the opening one, 41 in all, so the sheet has to cope with a
        // text far taller than its usual single line.
        for (int i = 1; i <= 40; ++i)
            lines << QStringLiteral("Строка %1 сообщения о входе").arg(i);
        request.message = lines.join(QLatin1Char('\n'));
    }
    request.name = QStringLiteral("Acme portal");
    // The state is made first because the sheet's constructor takes it, so it has no parent yet.
    // Giving it the sheet as parent afterwards makes both go together, and callers need to keep
    // only the sheet.
    auto *state = new SheetState(nullptr, request, nullptr);
    // The answer is recorded before the sheet is built, so the sheet starts out from a decided
    // request. No answer is sent: the state is made with null in its other two places.
    if (preDecided)
        state->decidedAnswer = RequestAnswer::Approve;
    auto *sheet = new RequestSheet(state);
    state->setParent(sheet);
    return sheet;
}

// The fourth request in two minutes, on a phone without a PIN: warned, approved by holding.
QObject *burstSheet() {
    AccountRequest request;
    request.requestId = QStringLiteral("sample");
    request.accountId = QStringLiteral("sample");
    request.message = QStringLiteral("Вход в личный кабинет · portal.acme.example");
    request.name = QStringLiteral("Acme portal");
    auto *state = new SheetState(nullptr, request, nullptr);
    // The verdict and the approval step are filled in by hand instead of being worked out from
    // past requests, and before the sheet is constructed on top of them. The 4 is the number of
    // requests the warning speaks of.
    state->verdict = {true, 4};
    state->approvalStep = ApprovalStep::Hold;
    auto *sheet = new RequestSheet(state);
    state->setParent(sheet);
    return sheet;
}

// A few days of sign-in requests: a burst denied at once, ordinary ones, one while locked.
QObject *activitySample() {
    // Read each time the sample is made, so the texts follow the language loaded for the current
    // pass.
    const bool ru = CustomerParams::lang == QStringLiteral("ru");
    const QDateTime now = clock::now();
    const QDate today = now.date();
    // Turns a local date and time into milliseconds since the epoch, the form in which entries
    // keep their arrival.
    const auto at = [](QDate day, int hour, int minute, int second = 0) {
        return QDateTime(day, QTime(hour, minute, second)).toMSecsSinceEpoch();
    };
    const auto entry = [&](qint64 arrived, ActivityOutcome outcome, bool burst = false, bool locked = false) {
        ActivityEntry e;
        e.accountId = QStringLiteral("sample");
        // The arrival time doubles as the ID, which keeps the IDs distinct only as long as no two
        // entries below share the same second.
        e.requestId = QString::number(arrived);
        e.arrivedMs = arrived;
        e.scope = QStringLiteral("Acme Bank");
        e.identity = QStringLiteral("anna@example.org");
        e.service = QStringLiteral("Acme portal");
        e.message = ru ? QStringLiteral("Вход в личный кабинет · Firefox на Linux, 203.0.113.45")
                       : QStringLiteral("Sign-in to your account · Firefox on Linux, 203.0.113.45");
        e.source = QStringLiteral("push");
        e.outcome = outcome;
        e.inBurst = burst;
        e.whileLocked = locked;
        return e;
    };
    const QDate earlier = today.addDays(-4);
    // Ordered from the newest to the oldest. The first four lie within 80 seconds, from 9:41:10 to
    // 9:42:30, and only the latest two carry the burst flag. The times are fixed hours of today,
    // so on a morning run they may lie ahead of the clock.
    QList<ActivityEntry> entries{
        entry(at(today, 9, 42, 30), ActivityOutcome::Denied, true),
        entry(at(today, 9, 42, 5), ActivityOutcome::Denied, true),
        entry(at(today, 9, 41, 40), ActivityOutcome::Denied),
        entry(at(today, 9, 41, 10), ActivityOutcome::Expired),
        entry(at(today.addDays(-1), 18, 5), ActivityOutcome::Approved),
        entry(at(today.addDays(-1), 8, 30), ActivityOutcome::Approved, false, true),
        entry(at(earlier, 14, 12), ActivityOutcome::AnsweredElsewhere),
    };
    // Index 6 is the last entry, the one answered elsewhere. These edits go by position, so a row
    // added or removed above them would shift them to another entry.
    entries[6].scope = QStringLiteral("Acme Corp");
    entries[6].identity = QStringLiteral("a.ivanova");
    entries[6].service = QStringLiteral("VPN");
    entries[6].message = ru ? QStringLiteral("Подключение к VPN") : QStringLiteral("VPN connection");
    return ActivityScreen::showing(entries);
}

// The scanner without a camera, its picture chooser open on a folder of made-up pictures (empty
// files: only their names are listed).
QObject *scannerChoosing() {
    // Static because the screen goes on using the folder after this function returns. Later calls
    // reuse it and write the same three names again, and it is deleted when the process ends.
    static QTemporaryDir folder;
    const QDir dir(folder.path());
    dir.mkpath(QStringLiteral("Камера"));
    for (const char *name : {"qr-code.png", "Снимок экрана 2026-12-17 в 20.45.13.png", "export-page-2.jpg"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        // Opening for writing creates the file, or empties it on a later call; the QFile closes it
        // at the end of each turn.
        file.open(QIODevice::WriteOnly);
    }
    auto *screen = new ScanQrScreen(
        {QString::fromLatin1(camera::imageSourceName), QString(), QStringLiteral("external"), 0});
    // Opens the chooser on the prepared folder itself, so the picture does not depend on what the
    // user's own folders hold.
    screen->browse(dir.path());
    return screen;
}

// The summary of a file of another authenticator: one to add, one already here, one kept
// twice, two it cannot hold.
QObject *restoreSummary() {
    // Hides the namespace's account() within this function: the restore plan works with
    // ExternalAccount, not Account.
    const auto account = [](const char *issuer, const char *name) {
        return ExternalAccount{QString::fromUtf8(issuer), QString::fromUtf8(name),
                               QStringLiteral("JBSWY3DPEHPK3PXP"), QStringLiteral("sha1:6:30")};
    };
    AccountsFile file{
        QStringLiteral("aegis"),
        {account("GitHub", "anna-p"), account("Acme Bank", "anna.petrova"), account("Mail", "anna")},
        {{QStringLiteral("Steam: anna_p"), ExternalRefusal::Steam},
         {QStringLiteral("VPN: anna"), ExternalRefusal::Hotp}}};
    // The plan is written by hand and has to agree with the file above: its three accounts are
    // split into one to add, one to skip and one kept twice, and its two refused entries are
    // carried over as they are. Nothing checks this, so a change to one must be made in the other.
    RestorePlan plan;
    plan.toAdd = {account("GitHub", "anna-p")};
    plan.toSkip = QStringList{QStringLiteral("Acme Bank: anna.petrova")};
    // The new label and the label it came from stand in two lists that go in step: "anna (2)"
    // here, "anna" in the next.
    plan.keptTwice = {account("Mail", "anna (2)")};
    plan.keptTwiceFrom = QStringList{QStringLiteral("Mail: anna")};
    plan.cannotHold = file.skipped;
    return RestoreScreen::showing(QStringLiteral("aegis-export-20261201.json"), file, plan);
}

} // namespace

// The name becomes part of the file name and must be unique. Without a view it also selects the
// page, so a variant needs both. The renderer finds the sample for its wide-window picture by the
// exact name AccountListScreen; renaming that entry would silently drop the picture. Designated
// initializers must keep the order in which Sample declares its fields.
std::vector<Sample> appSamples() {
    return {
        {.name = QStringLiteral("AccountListScreen"), .make = accountList},
        {.name = QStringLiteral("AccountListScreenRequest"),
         .view = QStringLiteral("AccountListScreen"),
         .make = [] { return requestCard(true); }},
        {.name = QStringLiteral("AccountListScreenInactive"),
         .view = QStringLiteral("AccountListScreen"),
         .make = [] { return requestCard(false); }},
        {.name = QStringLiteral("OtpScreen"),
         .make = []() -> QObject * {
             // The same account and key as in otpWithNextCode, but with the running clock, so the
             // code and the time left differ from run to run.
             return new OtpScreen(
                 account("R2l0SHViOmFubmFAZXhhbXBsZS5vcmc=", "GitHub", "anna@example.org", "otpauth"),
                 QStringLiteral("JBSWY3DPEHPK3PXP"), nullptr);
         }},
        {.name = QStringLiteral("OtpScreenNextCode"),
         .view = QStringLiteral("OtpScreen"),
         .make = otpWithNextCode},
        {.name = QStringLiteral("AccountListScreenSearch"),
         .view = QStringLiteral("AccountListScreen"),
         .make = searchedList},
        {.name = QStringLiteral("AccountListScreenCodes"),
         .view = QStringLiteral("AccountListScreen"),
         .make = listWithCodes},
        {.name = QStringLiteral("RenameAccountDialog"),
         .kind = Route::Dialog,
         .make = []() -> QObject * {
             auto *dialog =
                 new RenameAccountDialog(account("R2l0SHViOmFubmE=", "GitHub", "anna-p", "otpauth"), nullptr);
             return dialog;
         }},
        {.name = QStringLiteral("PasswordScreenWrong"),
         .view = QStringLiteral("PasswordScreen"),
         .make = wrongPin},
        {.name = QStringLiteral("AddAccountDialog"),
         .kind = Route::Dialog,
         .make = []() -> QObject * { return new AddAccountDialog(true); }},
        {.name = QStringLiteral("DeleteAccountSheet"),
         .kind = Route::ActionSheet,
         .make = []() -> QObject * { return new DeleteAccountSheet; }},
        // As on a machine without a camera, before a picture is chosen.
        {.name = QStringLiteral("ScanQrScreen"),
         .make = []() -> QObject * {
             // Built with the same camera description as in scannerChoosing, only without the call
             // to browse, so the chooser stays closed.
             return new ScanQrScreen(
                 {QString::fromLatin1(camera::imageSourceName), QString(), QStringLiteral("external"), 0});
         }},
        {.name = QStringLiteral("ScanQrScreenPicker"),
         .view = QStringLiteral("ScanQrScreen"),
         .make = scannerChoosing},
        {.name = QStringLiteral("AddExternalAccountScreen"),
         .make = []() -> QObject * { return new AddExternalAccountScreen; }},
        // A form sent with a mistyped key and neither service nor name.
        {.name = QStringLiteral("AddExternalAccountScreenErrors"),
         .view = QStringLiteral("AddExternalAccountScreen"),
         .make = []() -> QObject * {
             auto *screen = new AddExternalAccountScreen;
             // The key contains a 0, which is not in the base32 alphabet of A to Z and 2 to 7, and
             // the first two fields are empty. Submitting the form is what brings the errors up; a
             // form merely filled in would not have been judged yet.
             screen->submitForm({}, {}, QStringLiteral("JBSW Y3DP 0HPK"), QStringLiteral("SHA1"), 6,
                                QStringLiteral("30"));
             return screen;
         }},
        // A migration link opened from the desktop: two accounts, one entry left out.
        {.name = QStringLiteral("ConfirmLinkDialog"),
         .kind = Route::Dialog,
         .make = []() -> QObject * {
             LinkPreview preview;
             preview.isMigration = true;
             // The last two fields of each account are left empty, since the preview is made only
             // to show whose accounts the link holds.
             preview.accounts = {{QStringLiteral("GitHub"), QStringLiteral("anna@example.org"), {}, {}},
                                 {QStringLiteral("Яндекс"), QStringLiteral("anna.petrova"), {}, {}}};
             preview.skipped = {
                 {QStringLiteral("Old VPN"), QStringLiteral("anna"), ExternalRefusal::Unsupported}};
             preview.handOver = QStringLiteral("otpauth-migration://offline?data=sample");
             return new ConfirmLinkDialog(preview);
         }},
        {.name = QStringLiteral("EnterCodeScreen"),
         .make = []() -> QObject * { return new EnterCodeScreen(std::nullopt); }},
        {.name = QStringLiteral("CodeConfirmDialog"),
         .kind = Route::Dialog,
         .make = []() -> QObject * {
             // The service answers in the language the request named.
             const bool ru = CustomerParams::lang == QStringLiteral("ru");
             // The message is chosen here by hand because it plays the service's reply, which does
             // not come from the app's own translations.
             return new CodeConfirmDialog(RegisterCodeStatusModel{
                 true, ru ? QStringLiteral("Код принят, подтвердите подключение в личном кабинете")
                          : QStringLiteral("Code accepted, confirm the enrollment in your account")});
         }},
        // A PIN set and something to export, without reading anything.
        {.name = QStringLiteral("SettingsScreen"),
         .make = []() -> QObject * {
             return SettingsScreen::showing(true, {QStringLiteral("quorvant://resolve?data=sample")});
         }},
        {.name = QStringLiteral("AutoLockSheet"),
         .kind = Route::ActionSheet,
         .make = []() -> QObject * { return new AutoLockSheet; }},
        {.name = QStringLiteral("PasswordScreen"), .make = pinLock},
        {.name = QStringLiteral("PasswordSetScreen"), .make = pinSetup},
        {.name = QStringLiteral("ExportScreen"), .make = exportPages},
        {.name = QStringLiteral("BackupScreen"),
         .make = []() -> QObject * {
             return new BackupScreen(
                 {QStringLiteral("/home/user/Documents"), QStringLiteral("/home/user/Downloads")});
         }},
        {.name = QStringLiteral("RestoreScreen"),
         .make = []() -> QObject * {
             return RestoreScreen::choosing(
                 {QStringLiteral("/home/user/Documents/quorvant-backup-2026-12-17.qvbackup"),
                  QStringLiteral("/home/user/Downloads/aegis-export-20261201.json"),
                  QStringLiteral("/home/user/Downloads/2fas-backup.2fas")});
         }},
        {.name = QStringLiteral("RestoreScreenSummary"),
         .view = QStringLiteral("RestoreScreen"),
         .make = restoreSummary},
        {.name = QStringLiteral("RequestSheet"),
         .kind = Route::BottomSheet,
         .make = [] { return sampleSheet(false); }},
        {.name = QStringLiteral("RequestSheetLongMessage"),
         .kind = Route::BottomSheet,
         .view = QStringLiteral("RequestSheet"),
         .make = [] { return sampleSheet(false, true); }},
        {.name = QStringLiteral("RequestSheetOutcome"),
         .kind = Route::BottomSheet,
         .view = QStringLiteral("RequestSheet"),
         .make = [] { return sampleSheet(true); }},
        {.name = QStringLiteral("RequestSheetBurst"),
         .kind = Route::BottomSheet,
         .view = QStringLiteral("RequestSheet"),
         .make = burstSheet},
        {.name = QStringLiteral("ActivityScreen"), .make = activitySample},
    };
}

} // namespace qv::screenshots
