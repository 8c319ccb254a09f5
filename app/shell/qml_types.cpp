/*
 * Makes the app's C++ classes known to QML in the module Quorvant 1.0. Most are uncreatable: a
 * view can use them as property types and read their enumerations, but the objects come from C++.
 * Two can be created in markup, and three are singletons that QML reaches by name. It has to run
 * before an engine loads a view that imports the module; initToolkit sees to that ahead of
 * MyApp::build.
 */
#include "shell/qml_types.h"

#include "domain/request_sheet.h"
#include "navigation/navigator.h"
#include "shell/page_change.h"
#include "shell/text_breaks.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/activity_screen.h"
#include "ui/accounts/add_external_account_screen.h"
#include "ui/accounts/enter_code_screen.h"
#include "ui/accounts/otp_screen.h"
#include "ui/accounts/qr_scanner/scan_qr_screen.h"
#include "ui/accounts/widgets/account_list_model.h"
#include "ui/accounts/widgets/add_account_dialog.h"
#include "ui/accounts/widgets/confirm_link_dialog.h"
#include "ui/accounts/widgets/delete_account_sheet.h"
#include "ui/accounts/widgets/rename_account_dialog.h"
#include "ui/intro/intro_screen.h"
#include "ui/settings/auto_lock.h"
#include "ui/settings/backup_screen.h"
#include "ui/settings/export_screen.h"
#include "ui/settings/password/password_screen.h"
#include "ui/settings/password/password_set_screen.h"
#include "ui/settings/pin_to_approve_setting.h"
#include "ui/settings/restore_screen.h"
#include "ui/settings/settings_screen.h"
#include "ui/toolbar/tool_app_bar.h"
#include "ui/widgets/key_activation.h"
#include "ui/widgets/password_board.h"
#include "ui/widgets/password_dots_widget.h"
#include "ui/widgets/qr_code_widget.h"

#include <QQmlEngine>

#include <mutex>

namespace qv {

void registerQmlTypes() {
    // The flag keeps a second call, from initToolkit or directly, from registering the types
    // again.
    static std::once_flag once;
    std::call_once(once, [] {
        // The text QML reports when markup tries to create one of these types.
        const QString madeByCpp = QStringLiteral("made by C++");
        const char *module = "Quorvant";
        qmlRegisterUncreatableType<Route>(module, 1, 0, "Route", madeByCpp);
        qmlRegisterUncreatableType<Navigator>(module, 1, 0, "Navigator", madeByCpp);
        // A namespace has no class to register, so its meta object is registered instead; views
        // can then write PageChange.PushTop. The values come from Q_ENUM_NS in page_change.h.
        qmlRegisterUncreatableMetaObject(page_change::staticMetaObject, module, 1, 0, "PageChange",
                                         QStringLiteral("an enumeration"));
        qmlRegisterUncreatableType<ToolAppBar>(module, 1, 0, "ToolAppBarModel", madeByCpp);
        // Each view names its screen's class as the type of its `screen`: "<view>Model".
        qmlRegisterUncreatableType<IntroScreen>(module, 1, 0, "IntroScreenModel", madeByCpp);
        qmlRegisterUncreatableType<AccountListScreen>(module, 1, 0, "AccountListScreenModel", madeByCpp);
        qmlRegisterUncreatableType<OtpScreen>(module, 1, 0, "OtpScreenModel", madeByCpp);
        qmlRegisterUncreatableType<EnterCodeScreen>(module, 1, 0, "EnterCodeScreenModel", madeByCpp);
        qmlRegisterUncreatableType<CodeConfirmDialog>(module, 1, 0, "CodeConfirmDialogModel", madeByCpp);
        qmlRegisterUncreatableType<ScanQrScreen>(module, 1, 0, "ScanQrScreenModel", madeByCpp);
        // Not a screen, so it goes by its class name without the Model ending.
        qmlRegisterUncreatableType<camera::CameraController>(module, 1, 0, "CameraController", madeByCpp);
        qmlRegisterUncreatableType<AddAccountDialog>(module, 1, 0, "AddAccountDialogModel", madeByCpp);
        qmlRegisterUncreatableType<DeleteAccountSheet>(module, 1, 0, "DeleteAccountSheetModel", madeByCpp);
        qmlRegisterUncreatableType<RenameAccountDialog>(module, 1, 0, "RenameAccountDialogModel", madeByCpp);
        qmlRegisterUncreatableType<SettingsScreen>(module, 1, 0, "SettingsScreenModel", madeByCpp);
        qmlRegisterUncreatableType<ExportScreen>(module, 1, 0, "ExportScreenModel", madeByCpp);
        qmlRegisterUncreatableType<BackupScreen>(module, 1, 0, "BackupScreenModel", madeByCpp);
        qmlRegisterUncreatableType<RestoreScreen>(module, 1, 0, "RestoreScreenModel", madeByCpp);
        qmlRegisterUncreatableType<PasswordScreen>(module, 1, 0, "PasswordScreenModel", madeByCpp);
        qmlRegisterUncreatableType<PasswordSetScreen>(module, 1, 0, "PasswordSetScreenModel", madeByCpp);
        qmlRegisterUncreatableType<RequestSheet>(module, 1, 0, "RequestSheetModel", madeByCpp);
        qmlRegisterUncreatableType<AddExternalAccountScreen>(module, 1, 0, "AddExternalAccountScreenModel",
                                                             madeByCpp);
        qmlRegisterUncreatableType<ConfirmLinkDialog>(module, 1, 0, "ConfirmLinkDialogModel", madeByCpp);
        // The rows' status role is compared with the enumeration's names.
        qmlRegisterUncreatableType<AccountListModel>(module, 1, 0, "AccountListModel", madeByCpp);
        // The QML name differs from the C++ namespace: a change to the enumeration in
        // password_board has to be followed up in views under BtnTypes.
        qmlRegisterUncreatableMetaObject(password_board::staticMetaObject, module, 1, 0, "BtnTypes",
                                         QStringLiteral("an enumeration"));
        qmlRegisterUncreatableType<PasswordKeyboard>(module, 1, 0, "PasswordKeyboardModel", madeByCpp);
        // The QML name drops the Widget of the class name.
        qmlRegisterUncreatableType<PasswordDotsWidget>(module, 1, 0, "PasswordDotsModel", madeByCpp);
        // Markup creates this one itself, so the class has to stay default-constructible.
        qmlRegisterType<QrCodeWidget>(module, 1, 0, "QrCode");
        qmlRegisterUncreatableType<AutoLockSheet>(module, 1, 0, "AutoLockSheetModel", madeByCpp);
        // The app's one lock, whichever engine asks (tests make several in turn).
        qmlRegisterSingletonType<AutoLock>(module, 1, 0, "AppLock",
                                           [](QQmlEngine *, QJSEngine *) -> QObject * {
                                               AutoLock *lock = AutoLock::instance();
                                               // An engine owns what a singleton callback returns
                                               // unless told otherwise. Without this line the
                                               // app-wide lock would be deleted with the first
                                               // engine that used it.
                                               QQmlEngine::setObjectOwnership(lock, QQmlEngine::CppOwnership);
                                               return lock;
                                           });
        // Here the engine does own the object: each engine that uses Texts gets a new one and
        // deletes it at its end.
        qmlRegisterSingletonType<TextBreaks>(
            module, 1, 0, "Texts", [](QQmlEngine *, QJSEngine *) -> QObject * { return new TextBreaks; });
        qmlRegisterUncreatableType<ActivityScreen>(module, 1, 0, "ActivityScreenModel", madeByCpp);
        // Also one object per engine, so state kept in the object itself would not be shared
        // between engines.
        qmlRegisterSingletonType<ActivityEntryPoint>(
            module, 1, 0, "Activity",
            [](QQmlEngine *, QJSEngine *) -> QObject * { return new ActivityEntryPoint; });
        // Each use in markup makes its own object, unlike the singletons above.
        qmlRegisterType<PinToApproveSetting>(module, 1, 0, "PinToApproveSetting");
        // Not a type registration, but inside the guarded block so that it too runs once per
        // process.
        KeyActivation::install();
    });
}

} // namespace qv
