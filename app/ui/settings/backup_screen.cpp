/*
 * Writes the accounts into a file made with a password, in one of the user's folders. backUp()
 * admits one run at a time; run() checks the input, fetches the accounts, has the content made and
 * saves it. The view learns the outcome from fields it rereads on stateChanged. While m_busy is
 * set, the setters refuse changes, so the folder and name shown stay those being written.
 */
#include "ui/settings/backup_screen.h"

#include "navigation/navigator.h"
#include "ui/bloc/account_bloc.h"
#include "ui/toolbar/tool_app_bar.h"
#include "utils/account_files/backup_file.h"
#include "utils/support/clock.h"

#include "platform/support/errors.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace qv {

Route *BackupScreen::newRoute() {
    return new Route(QString::fromLatin1(viewName), Route::Page, new BackupScreen(standardFolders()));
}

QStringList BackupScreen::standardFolders() {
    QStringList folders;
    for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
                                QStandardPaths::HomeLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        // Two locations can lead to the same directory, which is then listed once. The order
        // matters: index 0 is the folder chosen at the start.
        if (!path.isEmpty() && QFileInfo(path).isDir() && !folders.contains(path))
            folders.append(path);
    }
    return folders;
}

QString BackupScreen::suggestedFileName() {
    // A second backup on the same day gets the same name, and run() refuses it in the same folder
    // until the name is changed.
    return QStringLiteral("quorvant-backup-%1.qvbackup").arg(clock::now().date().toString(Qt::ISODate));
}

BackupScreen::BackupScreen(QStringList folders, QObject *parent)
    : QObject(parent)
    , m_appBar(new ToolAppBar(QStringLiteral("settings.backup.title"), this))
    , m_folders(std::move(folders))
    , m_fileName(suggestedFileName()) {}

QStringList BackupScreen::folderNames() const {
    QStringList names;
    for (const QString &folder : m_folders)
        names.append(QDir(folder).dirName());
    return names;
}

void BackupScreen::setFolderIndex(int index) {
    // Keeps m_folderIndex valid for the at() in run(); with no folders, every index is refused.
    if (m_busy || index == m_folderIndex || index < 0 || index >= m_folders.size())
        return;
    m_folderIndex = index;
    Q_EMIT stateChanged();
}

void BackupScreen::setFileName(const QString &name) {
    if (m_busy || name == m_fileName)
        return;
    m_fileName = name;
    Q_EMIT stateChanged();
}

void BackupScreen::setError(const QString &key) {
    m_error = key;
    Q_EMIT stateChanged();
}

void BackupScreen::backUp(const QString &password, const QString &repeat) {
    if (!m_busy)
        run(password, repeat);
}

// Taken by value: references would dangle once the coroutine has suspended and its caller has
// returned.
QCoro::Task<void> BackupScreen::run(QString password, QString repeat) {
    QPointer<BackupScreen> self(this);
    if (password.size() < minPasswordLength)
        co_return setError(QStringLiteral("settings.backup.password_short"));
    if (password != repeat)
        co_return setError(QStringLiteral("settings.backup.password_mismatch"));
    const QString name = m_fileName.trimmed();
    // A name, not a path: the folder is chosen above.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        co_return setError(QStringLiteral("settings.backup.bad_name"));
    if (m_folders.isEmpty())
        co_return setError(QStringLiteral("settings.backup.write_failed"));
    const QString path = QDir(m_folders.at(m_folderIndex)).filePath(name);
    // An older backup is not replaced unasked: it may be the only one that still opens.
    if (QFileInfo::exists(path))
        co_return setError(QStringLiteral("settings.backup.exists"));

    // Nothing suspends between the test in backUp() and this line, so two runs cannot both get
    // past it.
    m_busy = true;
    m_error.clear();
    m_savedPath.clear();
    Q_EMIT stateChanged();
    QString failure;
    int count = 0;
    try {
        const AccountBloc::BackupContents contents = co_await AccountBloc::backupContents();
        count = int(contents.accounts.size());
        if (count == 0) {
            failure = QStringLiteral("settings.backup.nothing");
        } else {
            // Made before the co_await: g++ 12 miscompiles temporaries made inside it.
            QCoro::Task<QByteArray> writing = AccountBloc::writeBackupAside(contents.accounts, password);
            const QByteArray content = co_await std::move(writing);
            // Uses locals only, so the file is still written if the screen was closed during the
            // waits.
            saveAccountsFile(path, content);
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "The backup was not written:" << e.what();
        failure = QStringLiteral("settings.backup.write_failed");
    }
    password.fill(QChar(0));
    repeat.fill(QChar(0));
    if (!self)
        co_return;
    m_busy = false;
    if (failure.isEmpty()) {
        m_savedPath = path;
        m_savedCount = count;
    }
    // An empty key clears the error, and its one signal also announces m_busy and the saved path,
    // so it comes last.
    setError(failure);
}

} // namespace qv
