#pragma once

#include "ui/toolbar/tool_app_bar.h"
#include "utils/support/stream.h"

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qv {

class AccountBloc;
class Route;

// The settings screen: set or remove the app's PIN, and export the external accounts as QR
// codes. Its controller is its own and is handed to the PIN setup screen, whose store the PIN
// entry learns of from the controller's password stream.
class SettingsScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::ToolAppBar *appBar READ appBar CONSTANT)
    // Drawn as "no PIN" until the password stream has delivered.
    Q_PROPERTY(bool hasPassword READ hasPassword NOTIFY passwordChanged)
    // There is something to export (the export entry is shown).
    Q_PROPERTY(bool canExport READ canExport NOTIFY recordsChanged)
    // Localisation key of the last save that failed (the PIN could not be removed), or empty.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
    // Localisation key of the auto-lock time (the entry is shown while a PIN is set).
    Q_PROPERTY(QString autoLockText READ autoLockText NOTIFY autoLockChanged)
    // Localisation key of how the accounts are sorted.
    Q_PROPERTY(QString sortText READ sortText NOTIFY listSettingsChanged)
    // The list shows the external accounts' codes in their rows.
    Q_PROPERTY(bool codesInList READ codesInList NOTIFY listSettingsChanged)
public:
    // The name its view is registered under, and the only name a route of it carries.
    static constexpr const char *viewName = "SettingsScreen";
    // Subscribes to its controller's password stream and asks for the PIN and the export links.
    explicit SettingsScreen(QObject *parent = nullptr);
    // A page of a new settings screen.
    static Route *newRoute();
    ~SettingsScreen() override;

    // A screen that shows the given state and reads nothing (the screenshot tool's pictures).
    static SettingsScreen *showing(bool hasPassword, QStringList records);

    AccountBloc *bloc() const { return m_bloc; }
    ToolAppBar *appBar() const { return m_appBar; }

    bool hasPassword() const { return m_hasPassword; }
    bool canExport() const { return !m_records.isEmpty(); }
    QStringList records() const { return m_records; }
    QString saveError() const { return m_saveError; }
    QString autoLockText() const;

    // The PIN entry was tapped: opens the setup screen, or removes the PIN after the PIN check.
    Q_INVOKABLE void passwordTapped();
    // The export entry was tapped: opens the export screen, after the PIN check when a PIN is set.
    Q_INVOKABLE void exportTapped();
    // The auto-lock entry was tapped: offers the times.
    Q_INVOKABLE void autoLockTapped();
    // The backup and restore entries: their screens, after the PIN check when a PIN is set.
    Q_INVOKABLE void backupTapped();
    Q_INVOKABLE void restoreTapped();

    // --- How the accounts list shows the external accounts ---

    QString sortText() const;
    bool codesInList() const { return m_codesInList; }
    // Offers the sorts in a sheet; the choice is stored at once.
    Q_INVOKABLE void sortTapped();
    // Turns the codes in the list on or off.
    Q_INVOKABLE void codesTapped();
    QCoro::Task<void> loadListSettings();
    QCoro::Task<void> setSort(QString sort);
    QCoro::Task<void> setCodesInList(bool shown);

    // Asks the controller for the export links again (the entry follows).
    QCoro::Task<void> exportAccounts();
    // Removes the PIN once the PIN screen confirms it.
    QCoro::Task<void> deletePassword();
    // The export step: the PIN check when a PIN is set, then the export screen.
    QCoro::Task<void> exportStep();
    // The PIN check when a PIN is set, then the screen `route` makes.
    QCoro::Task<void> openGuarded(std::function<Route *()> route);

Q_SIGNALS:
    void passwordChanged();
    void recordsChanged();
    void saveErrorChanged();
    void autoLockChanged();
    void listSettingsChanged();

private:
    SettingsScreen(bool start, QObject *parent);
    // Opens the PIN screen above this one and waits for it: true only for the correct PIN.
    QCoro::Task<bool> confirmPassword();

    AccountBloc *m_bloc;
    ToolAppBar *m_appBar;
    QString m_saveError;
    Subscription m_passwordSubscription;
    bool m_hasPassword = false;
    QStringList m_records;
    QString m_sort = QStringLiteral("added");
    bool m_codesInList = false;
    // A PIN check or export step is under way: further taps wait for it.
    bool m_busy = false;
};

} // namespace qv
