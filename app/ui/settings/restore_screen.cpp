/*
 * Restores accounts from a file in stages: pick a file, give a password if it needs one, look over
 * the plan, store. choosePath() loads the bytes and read() turns them into m_file and m_plan;
 * confirm() hands the file to store(), which ends in the Done stage. setStage() moves between
 * stages and tells the views. The coroutines hold a QPointer to the screen, since it may be
 * destroyed while they wait.
 */
#include "ui/settings/restore_screen.h"

#include "navigation/navigator.h"
#include "ui/bloc/account_bloc.h"
#include "ui/settings/backup_screen.h"
#include "ui/toolbar/tool_app_bar.h"
#include "utils/account_files/backup_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace qv {

namespace {

// A folder of downloads can hold anything; the list stays short enough to scroll.
constexpr int kMaxListedFiles = 200;

// Compared with the format of the file that was read; isBackup() is true for this exact text only.
const QString kBackupFormat = QStringLiteral("quorvant-backup");

} // namespace

QString accountsFileProblemKey(AccountsFileProblem problem) {
    switch (problem) {
    case AccountsFileProblem::NotRecognised:
        break;
    case AccountsFileProblem::NeedsPassword:
        return QStringLiteral("settings.restore.needs_password");
    case AccountsFileProblem::WrongPassword:
        return QStringLiteral("settings.restore.wrong_password");
    case AccountsFileProblem::Damaged:
        return QStringLiteral("settings.restore.damaged");
    case AccountsFileProblem::NewerVersion:
        return QStringLiteral("settings.restore.newer_version");
    case AccountsFileProblem::TooLarge:
        return QStringLiteral("settings.restore.too_large");
    }
    // Reached by NotRecognised and by a value outside the enumeration, so there is a message in
    // either case.
    return QStringLiteral("settings.restore.not_recognised");
}

QString externalRefusalKey(ExternalRefusal reason) {
    switch (reason) {
    case ExternalRefusal::Unreadable:
        break;
    case ExternalRefusal::NoSecret:
    case ExternalRefusal::BadSecret:
        return QStringLiteral("settings.restore.reason_secret");
    case ExternalRefusal::Unsupported:
        return QStringLiteral("settings.restore.reason_algorithm");
    case ExternalRefusal::OutOfRange:
        return QStringLiteral("settings.restore.reason_range");
    case ExternalRefusal::Hotp:
        return QStringLiteral("settings.restore.reason_hotp");
    case ExternalRefusal::Steam:
        return QStringLiteral("settings.restore.reason_steam");
    }
    return QStringLiteral("settings.restore.reason_unreadable");
}

Route *RestoreScreen::newRoute() {
    return new Route(QString::fromLatin1(viewName), Route::Page,
                     new RestoreScreen(BackupScreen::standardFolders()));
}

RestoreScreen::RestoreScreen(QStringList folders, QObject *parent)
    : RestoreScreen(std::move(folders), true, parent) {}

// With scan false the folders are not read, which lets showing() and choosing() fill in the state
// themselves.
RestoreScreen::RestoreScreen(QStringList folders, bool scan, QObject *parent)
    : QObject(parent)
    , m_bloc(new AccountBloc(this))
    , m_appBar(new ToolAppBar(QStringLiteral("settings.restore.screen_title"), this))
    , m_folders(std::move(folders)) {
    if (scan)
        rescan();
}

// Starts directly at the summary with a given file and plan, without reading anything from disk.
RestoreScreen *RestoreScreen::showing(const QString &fileName, const AccountsFile &file,
                                      const RestorePlan &plan) {
    auto *screen = new RestoreScreen({}, false, nullptr);
    screen->m_chosen = fileName;
    screen->m_file = file;
    screen->m_plan = plan;
    screen->m_stage = Stage::Summary;
    return screen;
}

RestoreScreen *RestoreScreen::choosing(QStringList paths) {
    auto *screen = new RestoreScreen({}, false, nullptr);
    screen->m_paths = std::move(paths);
    return screen;
}

void RestoreScreen::rescan() {
    QFileInfoList found;
    for (const QString &folder : m_folders) {
        found += QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Time);
    }
    // Each folder came sorted by itself; this merges them into one list, newest first. Files with
    // equal times keep the order of their folders.
    std::stable_sort(found.begin(), found.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() > b.lastModified();
    });
    m_paths.clear();
    for (const QFileInfo &info : found) {
        // Empty and oversized files are left out. The cap applies after sorting, so with 250
        // suitable files the 50 oldest are dropped.
        if (info.size() > 0 && info.size() <= maxAccountsFileSize && m_paths.size() < kMaxListedFiles)
            m_paths.append(info.absoluteFilePath());
    }
    Q_EMIT filesChanged();
}

// The order must match m_paths entry for entry, because choose() takes an index into that list.
QVariantList RestoreScreen::files() const {
    QVariantList list;
    for (const QString &path : m_paths) {
        const QFileInfo info(path);
        list.append(QVariantMap{{QStringLiteral("name"), info.fileName()},
                                {QStringLiteral("folder"), info.dir().dirName()}});
    }
    return list;
}

QString RestoreScreen::chosenName() const {
    return QFileInfo(m_chosen).fileName();
}

QStringList RestoreScreen::toAdd() const {
    QStringList labels;
    for (const ExternalAccount &account : m_plan.toAdd)
        labels.append(accountLabel(account));
    return labels;
}

QStringList RestoreScreen::keptTwice() const {
    QStringList labels;
    // The two lists are paired by index. value() gives an empty text where keptTwiceFrom is
    // shorter, while at() must stay within keptTwice.
    for (int i = 0; i < m_plan.keptTwice.size(); ++i)
        labels.append(m_plan.keptTwiceFrom.value(i) + QStringLiteral(" → ") +
                      accountLabel(m_plan.keptTwice.at(i)));
    return labels;
}

QVariantList RestoreScreen::cannotHold() const {
    QVariantList list;
    for (const SkippedFileEntry &entry : m_plan.cannotHold)
        list.append(QVariantMap{{QStringLiteral("label"), entry.label},
                                {QStringLiteral("reason"), externalRefusalKey(entry.reason)}});
    return list;
}

// False while no file has been read.
bool RestoreScreen::isBackup() const {
    return m_file && m_file->format == kBackupFormat;
}

// Signals even when the stage stays the same, so a repeated failure or a change of m_busy made
// just before also reaches the views.
void RestoreScreen::setStage(Stage stage, const QString &error) {
    m_stage = stage;
    m_error = error;
    Q_EMIT stateChanged();
}

void RestoreScreen::choose(int index) {
    if (index >= 0 && index < m_paths.size())
        choosePath(m_paths.at(index));
}

void RestoreScreen::choosePath(const QString &path) {
    if (m_busy)
        return;
    QFile file(path);
    m_chosen = path;
    // The previous file and plan go first, so a failure below leaves nothing of them to confirm.
    m_file.reset();
    m_plan = {};
    if (QFileInfo(path).size() > maxAccountsFileSize)
        return setStage(Stage::Choose, accountsFileProblemKey(AccountsFileProblem::TooLarge));
    if (!file.open(QIODevice::ReadOnly))
        return setStage(Stage::Choose, QStringLiteral("settings.restore.cannot_read"));
    // One byte over the limit is asked for, so a file that grew since the size check arrives as
    // too large instead of cut to an allowed size. The bytes are kept for further password
    // attempts.
    m_bytes = file.read(maxAccountsFileSize + 1);
    // The first attempt has no password; a file that needs one answers NeedsPassword and leads to
    // the password stage.
    read(std::nullopt);
}

void RestoreScreen::open(const QString &password) {
    if (!m_busy && m_stage == Stage::Password)
        read(password);
}

QCoro::Task<void> RestoreScreen::read(std::optional<QString> password) {
    QPointer<RestoreScreen> self(this);
    m_busy = true;
    Q_EMIT stateChanged();
    // The stage a wrong password returns to: the password prompt if one was given, else the file
    // list.
    const Stage asked = password ? Stage::Password : Stage::Choose;
    // Arguments and tasks are made before each co_await: g++ 12 miscompiles temporaries made
    // inside it.
    QCoro::Task<AccountsFileResult> reading = AccountBloc::readAccountsFileAside(m_bytes, password);
    AccountsFileResult result = co_await std::move(reading);
    if (password)
        password->fill(QChar(0));
    if (!self)
        co_return;
    m_busy = false;
    if (const auto *problem = std::get_if<AccountsFileProblem>(&result)) {
        // Being asked for a password the first time is not a failure, so no error key is passed.
        if (*problem == AccountsFileProblem::NeedsPassword)
            co_return setStage(Stage::Password);
        // A wrong password asks again; anything else is the file's fault.
        co_return setStage(*problem == AccountsFileProblem::WrongPassword ? asked : Stage::Choose,
                           accountsFileProblemKey(*problem));
    }
    m_file = std::get<AccountsFile>(std::move(result));
    RestorePlan plan;
    try {
        QCoro::Task<RestorePlan> planning = AccountBloc::planFileRestore(*m_file);
        plan = co_await std::move(planning);
    } catch (const std::exception &e) {
        qWarning().noquote() << "The stored accounts cannot be read:" << e.what();
        if (self)
            setStage(Stage::Choose, QStringLiteral("settings.restore.failed"));
        co_return;
    }
    if (!self)
        co_return;
    m_plan = std::move(plan);
    setStage(Stage::Summary);
}

// A plan that would store nothing is ignored here, as is a second tap while the first is being
// worked on.
void RestoreScreen::confirm() {
    if (!m_busy && m_stage == Stage::Summary && m_file && !m_plan.stored().isEmpty())
        store();
}

QCoro::Task<void> RestoreScreen::store() {
    QPointer<RestoreScreen> self(this);
    m_busy = true;
    Q_EMIT stateChanged();
    // Stays empty if restoring throws; the summary then returns with an error, and file and plan
    // are kept for another try.
    std::optional<RestorePlan> done;
    try {
        QCoro::Task<RestorePlan> restoring = m_bloc->restoreFromFile(*m_file);
        done = co_await std::move(restoring);
    } catch (const std::exception &e) {
        qWarning().noquote() << "The accounts of the file were not stored:" << e.what();
    }
    if (!self)
        co_return;
    // Cleared before setStage(), whose signal then announces both the end of the work and the new
    // stage.
    m_busy = false;
    if (!done)
        co_return setStage(Stage::Summary, QStringLiteral("settings.restore.failed"));
    // The plan as carried out replaces the preview, so the lists and the count describe what was
    // stored.
    m_plan = std::move(*done);
    m_storedCount = int(m_plan.stored().size());
    m_bytes.clear();
    setStage(Stage::Done);
}

void RestoreScreen::chooseAnother() {
    if (m_busy)
        return;
    m_file.reset();
    m_plan = {};
    m_bytes.clear();
    // The folders are read again, so files added since the last listing appear before the stage
    // changes.
    rescan();
    setStage(Stage::Choose);
}

void RestoreScreen::finish() {
    // Without a navigator there is nothing to close, and the call does nothing.
    if (Navigator *navigator = Navigator::instance())
        navigator->pop();
}

} // namespace qv
