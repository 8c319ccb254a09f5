/*
 * Runs the settings page: each tap either starts a coroutine on the screen's own AccountBloc or
 * opens another route through the Navigator. The export, backup and restore taps share one path,
 * openGuarded(), which asks for the PIN when one is set and only then builds the target screen.
 * m_busy is raised while such a check runs, so a second tap cannot stack another PIN screen.
 * Coroutines that touch members after a wait hold a QPointer to the screen and stop once it is
 * gone. The list settings are read back from the controller after a save instead of being set
 * directly.
 */
#include "ui/settings/settings_screen.h"

#include "navigation/navigator.h"
#include "ui/bloc/account_bloc.h"
#include "ui/settings/auto_lock.h"
#include "ui/settings/backup_screen.h"
#include "ui/settings/export_screen.h"
#include "ui/settings/password/password_screen.h"
#include "ui/settings/password/password_set_screen.h"
#include "ui/settings/restore_screen.h"
#include "ui/toolbar/tool_app_bar.h"

#include <QDebug>
#include <QPointer>

#include <functional>

namespace qv {

Route *SettingsScreen::newRoute() {
    return new Route(QString::fromLatin1(viewName), Route::Page, new SettingsScreen);
}

SettingsScreen::SettingsScreen(QObject *parent)
    : SettingsScreen(true, parent) {}

SettingsScreen *SettingsScreen::showing(bool hasPassword, QStringList records) {
    auto *screen = new SettingsScreen(false, nullptr);
    screen->m_hasPassword = hasPassword;
    screen->m_records = std::move(records);
    return screen;
}

SettingsScreen::SettingsScreen(bool start, QObject *parent)
    : QObject(parent)
    , m_bloc(new AccountBloc(this))
    , m_appBar(new ToolAppBar(QStringLiteral("settings.title"), this)) {
    // Connected before the `start` test, so a screen made by showing() follows the auto-lock time
    // too.
    connect(AutoLock::instance(), &AutoLock::timeoutChanged, this, &SettingsScreen::autoLockChanged);
    if (!start)
        return;
    // Subscribed before the PIN is requested below, so that a value published in answer finds its
    // listener. Only the presence of a PIN is compared: replacing one PIN with another emits
    // nothing.
    m_passwordSubscription = m_bloc->getPassword().listen([this](const std::optional<QString> &pin) {
        if (pin.has_value() != m_hasPassword) {
            m_hasPassword = pin.has_value();
            Q_EMIT passwordChanged();
        }
    });
    m_bloc->getUserPassword();
    exportAccounts();
    loadListSettings();
}

SettingsScreen::~SettingsScreen() = default;

QCoro::Task<void> SettingsScreen::exportAccounts() {
    QPointer<SettingsScreen> self = this;
    QStringList records;
    try {
        records = co_await m_bloc->exportExternalAccounts();
    } catch (const std::exception &e) {
        // The entry stays away; there is nothing the user could do about it here.
        qDebug().noquote() << "Export links not made:" << e.what();
    }
    // `self` is tested first because m_records belongs to the screen. After a failure `records` is
    // empty, so links from an earlier call are dropped and canExport turns false.
    if (!self || records == m_records)
        co_return;
    m_records = records;
    Q_EMIT recordsChanged();
}

void SettingsScreen::passwordTapped() {
    if (m_busy)
        return;
    if (!m_hasPassword) {
        // Not waited for: the entry changes when the controller publishes the new PIN.
        if (Navigator *navigator = Navigator::instance())
            navigator->open(PasswordSetScreen::newRoute(m_bloc));
        return;
    }
    deletePassword();
}

QString SettingsScreen::autoLockText() const {
    return AutoLock::instance()->timeoutText();
}

void SettingsScreen::autoLockTapped() {
    if (!m_busy && m_hasPassword)
        AutoLockSheet::open();
}

void SettingsScreen::exportTapped() {
    if (m_busy || m_records.isEmpty())
        return;
    exportStep();
}

QCoro::Task<bool> SettingsScreen::confirmPassword() {
    Navigator *navigator = Navigator::instance();
    if (!navigator)
        co_return false;
    // The type is tested as well as the value, since QVariant::toBool() would also turn a string
    // such as "true" into a yes. A page closed without a bool result counts as not confirmed.
    const QVariant result = co_await navigator->push(PasswordScreen::newRoute(true));
    co_return result.userType() == QMetaType::Bool &&result.toBool();
}

QCoro::Task<void> SettingsScreen::deletePassword() {
    QPointer<SettingsScreen> self = this;
    m_busy = true;
    const bool confirmed = co_await confirmPassword();
    if (!self)
        co_return;
    // Released before the answer is looked at, so a cancelled check leaves the entries usable.
    m_busy = false;
    if (!confirmed)
        co_return;
    // Waited for: a PIN still on the disk (a full one) must not look removed. The controller
    // publishes that no PIN is set.
    try {
        co_await m_bloc->deleteUserPassword();
    } catch (const std::exception &e) {
        qWarning().noquote() << "The PIN was not removed:" << e.what();
        if (self) {
            m_saveError = QStringLiteral("settings.password.remove_failed");
            Q_EMIT saveErrorChanged();
        }
        co_return;
    }
    // Comes before the `self` test: the PIN is gone even if the screen was closed meanwhile, and
    // the auto-lock has to learn of it.
    AutoLock::pinChanged();
    if (!self)
        co_return;
    // An earlier failure message stays until a removal succeeds.
    if (!m_saveError.isEmpty()) {
        m_saveError.clear();
        Q_EMIT saveErrorChanged();
    }
    m_bloc->biometricsSetPermission();
}

QCoro::Task<void> SettingsScreen::exportStep() {
    // Not a coroutine itself: g++ 12 miscompiles temporaries made inside a co_await.
    return openGuarded([records = m_records] { return ExportScreen::newRoute(records); });
}

void SettingsScreen::backupTapped() {
    if (!m_busy)
        openGuarded(&BackupScreen::newRoute);
}

void SettingsScreen::restoreTapped() {
    if (!m_busy)
        openGuarded(&RestoreScreen::newRoute);
}

QCoro::Task<void> SettingsScreen::openGuarded(std::function<Route *()> route) {
    QPointer<SettingsScreen> self = this;
    m_busy = true;
    // Asks the controller instead of reading m_hasPassword, which is false until the stream
    // delivers; an early tap would otherwise skip the check.
    const std::optional<QString> pin = co_await m_bloc->getUserPassword();
    if (!self)
        co_return;
    bool confirmed = !pin.has_value();
    if (!confirmed) {
        confirmed = co_await confirmPassword();
        if (!self)
            co_return;
    }
    m_busy = false;
    Navigator *navigator = Navigator::instance();
    // `route` is called only here, so no screen is built for a refused PIN or without a navigator
    // to take it.
    if (confirmed && navigator)
        navigator->open(route());
}

namespace {

// The sorts of the accounts list, offered in the auto-lock sheet's view.
class SortSheet : public AutoLockSheet {
public:
    SortSheet(QPointer<SettingsScreen> settings, QString current)
        : m_settings(std::move(settings))
        , m_current(std::move(current)) {}

    QVariantList choices() const override {
        // The row's index travels under "seconds", the key of the auto-lock choices, and comes
        // back in choose(). Row 1 gets the text key "settings.sort.issuer".
        QVariantList list;
        for (int i = 0; i < int(kSorts.size()); ++i)
            list.append(QVariantMap{{QStringLiteral("seconds"), i},
                                    {QStringLiteral("text"), QStringLiteral("settings.sort.") + kSorts[i]}});
        return list;
    }
    // indexOf() gives -1 for a sort not in the list; max() turns that into row 0, "added".
    int current() const override { return std::max(0, int(kSorts.indexOf(m_current))); }
    QString title() const override { return QStringLiteral("settings.sort.title"); }
    QString choicePrefix() const override { return QStringLiteral("sortChoice"); }
    void choose(int index) override {
        // The settings screen may be gone while the sheet is open, hence the QPointer. setSort()
        // takes its string by value, so its coroutine does not depend on the sheet.
        if (m_settings && index >= 0 && index < kSorts.size())
            m_settings->setSort(kSorts[index]);
        cancel();
    }

private:
    // The order here is the order of the rows. The word is saved, not the index, so reordering
    // leaves a stored choice intact.
    inline static const QStringList kSorts{QStringLiteral("added"), QStringLiteral("issuer"),
                                           QStringLiteral("name")};
    QPointer<SettingsScreen> m_settings;
    QString m_current;
};

} // namespace

QString SettingsScreen::sortText() const {
    return QStringLiteral("settings.sort.") + m_sort;
}

QCoro::Task<void> SettingsScreen::loadListSettings() {
    QPointer<SettingsScreen> self = this;
    const QString sort = co_await m_bloc->accountSortChoice();
    if (!self)
        co_return;
    const bool codes = co_await m_bloc->codesInList();
    if (!self)
        co_return;
    // Assigned only after both reads, so one signal announces a matching pair.
    m_sort = sort;
    m_codesInList = codes;
    Q_EMIT listSettingsChanged();
}

void SettingsScreen::sortTapped() {
    if (Navigator *navigator = Navigator::instance())
        navigator->open(new Route(QString::fromLatin1(AutoLockSheet::viewName), Route::ActionSheet,
                                  new SortSheet(this, m_sort)));
}

void SettingsScreen::codesTapped() {
    // Passes the opposite of what is shown; m_codesInList itself changes only when
    // loadListSettings() has read the setting back.
    setCodesInList(!m_codesInList);
}

QCoro::Task<void> SettingsScreen::setSort(QString sort) {
    QPointer<SettingsScreen> self = this;
    try {
        co_await m_bloc->setAccountSortChoice(sort);
    } catch (const std::exception &e) {
        qWarning().noquote() << "The sort was not saved:" << e.what();
        // Nothing was assigned yet, so the entry goes on showing the previous sort.
        co_return;
    }
    if (self)
        co_await loadListSettings();
}

QCoro::Task<void> SettingsScreen::setCodesInList(bool shown) {
    QPointer<SettingsScreen> self = this;
    try {
        co_await m_bloc->setCodesInList(shown);
    } catch (const std::exception &e) {
        qWarning().noquote() << "The setting was not saved:" << e.what();
        co_return;
    }
    if (self)
        co_await loadListSettings();
}

} // namespace qv
