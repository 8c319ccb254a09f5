#include "samples.h"

#include "navigation/screen_registry.h"
#include "platform/plugins/camera/camera_controller.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/enter_code_screen.h"
#include "ui/accounts/otp_screen.h"
#include "ui/accounts/qr_scanner/scan_qr_screen.h"
#include "ui/accounts/widgets/add_account_dialog.h"
#include "ui/accounts/widgets/delete_account_sheet.h"
#include "ui/settings/auto_lock.h"
#include "ui/settings/export_screen.h"
#include "ui/settings/password/password_screen.h"
#include "ui/settings/password/password_set_screen.h"
#include "ui/settings/password/pin_text.h"
#include "ui/settings/settings_screen.h"
#include "ui/utils/customer_params.h"
#include "utils/otpauth_migration/otpauth_migration.h"

#include <QRandomGenerator>

namespace qv::screenshots {

namespace {

Account account(const char *id, const char *scope, const char *identity, const char *key) {
    Account a;
    a.accountId = QString::fromLatin1(id);
    a.scope = QString::fromUtf8(scope);
    a.identity = QString::fromUtf8(identity);
    a.key = QString::fromLatin1(key);
    a.deviceId = QStringLiteral("SHA1:6:30");
    return a;
}

QString randomDigit() {
    return QString(QChar(u'0' + QRandomGenerator::global()->bounded(10)));
}

// The list with each kind of row: two regions (flags), an external account, a dead one. Not
// started.
QObject *accountList() {
    auto *screen = new AccountListScreen;
    screen->deadAccountIds = QStringList{QStringLiteral("intranet")};
    screen->brokenAccountIds = QStringList{QStringLiteral("intranet")};
    screen->showAccounts({account("acme", "Acme Bank", "anna.petrova@acme.example", "ru"),
                          account("steppe", "Steppe Telecom", "a.petrova", "kz"),
                          account("github", "GitHub", "anna-p", "otpauth"),
                          account("intranet", "Intranet", "apetrova", "ru")},
                         true);
    return screen;
}

// The pending-request card's faces, on a short list. Not started.
QObject *requestCard(bool pending) {
    auto *screen = new AccountListScreen;
    const Account acme = account("acme", "Acme Bank", "anna.petrova@acme.example", "ru");
    if (pending) {
        AccountRequest request;
        request.requestId = QStringLiteral("sample");
        request.accountId = acme.accountId;
        request.name = QStringLiteral("Acme portal");
        screen->pendingRequest = request;
    } else {
        screen->deadAccountIds = QStringList{*acme.accountId};
    }
    screen->showAccounts({acme}, false);
    return screen;
}

// The start-up lock with two digits of a four-digit PIN typed. The PIN is made up at random and
// lives only in this object; nothing is read or stored.
QObject *pinLock() {
    auto *screen = new PasswordScreen(false);
    QString made = pin::newBuffer();
    for (int i = 0; i < 4; ++i)
        made.append(randomDigit());
    screen->expectPin(made);
    screen->keyboardClicked(BtnTypes::NUMBER, made.left(1));
    screen->keyboardClicked(BtnTypes::NUMBER, made.mid(1, 1));
    pin::wipe(made);
    return screen;
}

// Four digits in the first field, the second focused with two. There is no controller, so
// nothing can be stored.
QObject *pinSetup() {
    auto *screen = new PasswordSetScreen(nullptr);
    auto type = [screen](int count) {
        for (int i = 0; i < count; ++i)
            screen->keyboardClicked(BtnTypes::NUMBER, randomDigit());
    };
    type(4);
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
        records << codec.encode({{QStringLiteral("JBSWY3DPEHPK3PXP"), name, QString::fromLatin1(issuer),
                                  QStringLiteral("SHA1"), 6, 30},
                                 {QStringLiteral("KRSXG5CTMVRXEZLU"), QStringLiteral("bob"),
                                  QString::fromLatin1(issuer), QStringLiteral("SHA256"), 8, 30}});
    }
    return new ExportScreen(records);
}

} // namespace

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
             return new OtpScreen(
                 account("R2l0SHViOmFubmFAZXhhbXBsZS5vcmc=", "GitHub", "anna@example.org", "otpauth"),
                 QStringLiteral("JBSWY3DPEHPK3PXP"), nullptr);
         }},
        {.name = QStringLiteral("AddAccountDialog"),
         .kind = Route::Dialog,
         .make = []() -> QObject * { return new AddAccountDialog(true); }},
        {.name = QStringLiteral("DeleteAccountSheet"),
         .kind = Route::ActionSheet,
         .make = []() -> QObject * { return new DeleteAccountSheet; }},
        // As on a machine without a camera, before a picture is chosen.
        {.name = QStringLiteral("ScanQrScreen"),
         .make = []() -> QObject * {
             return new ScanQrScreen(
                 {QString::fromLatin1(camera::imageSourceName), QString(), QStringLiteral("external"), 0});
         }},
        {.name = QStringLiteral("EnterCodeScreen"),
         .make = []() -> QObject * { return new EnterCodeScreen(std::nullopt); }},
        {.name = QStringLiteral("CodeConfirmDialog"),
         .kind = Route::Dialog,
         .make = []() -> QObject * {
             // The service answers in the language the request named.
             const bool ru = CustomerParams::lang == QStringLiteral("ru");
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
    };
}

std::vector<Sample> registeredSamples() {
    std::vector<Sample> list;
    for (const QString &name : ScreenRegistry::names()) {
        const ScreenEntry *entry = ScreenRegistry::find(name);
        list.push_back({.name = name,
                        .kind = entry->kind,
                        .view = entry->view.isEmpty() ? QString() : entry->view.toString(),
                        .dismissible = entry->dismissible,
                        .make = entry->sample});
    }
    return list;
}

} // namespace qv::screenshots
