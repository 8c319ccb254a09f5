#pragma once

#include "ui/toolbar/tool_app_bar.h"

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace qv {

class Route;

// Backing up the external accounts to a file: a password chosen twice, a folder and a file name;
// the key is derived off the UI thread while a progress indicator turns.
class BackupScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::ToolAppBar *appBar READ appBar CONSTANT)
    // The folders offered, by their names, and the chosen one.
    Q_PROPERTY(QStringList folderNames READ folderNames CONSTANT)
    Q_PROPERTY(int folderIndex READ folderIndex WRITE setFolderIndex NOTIFY stateChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY stateChanged)
    // The file is being written (the key is being derived).
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    // Localisation key of what stopped the backup, or empty.
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // After a backup: where it went and how many accounts it holds (empty path before).
    Q_PROPERTY(QString savedPath READ savedPath NOTIFY stateChanged)
    Q_PROPERTY(int savedCount READ savedCount NOTIFY stateChanged)
public:
    // The name its view is registered under, and the only name a route of it carries.
    static constexpr const char *viewName = "BackupScreen";
    // A backup file is no place for a password a guess finds at once.
    static constexpr int minPasswordLength = 8;

    // `folders`: where a backup may go, first the one chosen at the start.
    explicit BackupScreen(QStringList folders, QObject *parent = nullptr);
    // A page of a new screen offering the user's documents and downloads folders.
    static Route *newRoute();
    // The standard folders for files of accounts that exist (documents, downloads, home).
    static QStringList standardFolders();
    // "quorvant-backup-YYYY-MM-DD.qvbackup" for today.
    static QString suggestedFileName();

    ToolAppBar *appBar() const { return m_appBar; }
    QStringList folderNames() const;
    int folderIndex() const { return m_folderIndex; }
    void setFolderIndex(int index);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    QString savedPath() const { return m_savedPath; }
    int savedCount() const { return m_savedCount; }

    // The back-up button: checks the passwords and the name, then writes the file.
    Q_INVOKABLE void backUp(const QString &password, const QString &repeat);
    QCoro::Task<void> run(QString password, QString repeat);

Q_SIGNALS:
    void stateChanged();

private:
    void setError(const QString &key);

    ToolAppBar *m_appBar;
    QStringList m_folders;
    int m_folderIndex = 0;
    QString m_fileName;
    bool m_busy = false;
    QString m_error;
    QString m_savedPath;
    int m_savedCount = 0;
};

} // namespace qv
