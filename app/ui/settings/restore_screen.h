#pragma once

#include "ui/toolbar/tool_app_bar.h"
#include "utils/account_files/restore_plan.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {

class AccountBloc;
class Route;

// Restoring a backup or importing another authenticator's file: the user picks a file, gives its
// password when it has one, sees what it would add, pass over, keep twice or cannot hold, and
// confirms. Nothing is stored before the confirmation, and a file that is refused changes nothing.
class RestoreScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::ToolAppBar *appBar READ appBar CONSTANT)
    // Choose, Password, Summary, Done (see Stage).
    Q_PROPERTY(int stage READ stageNumber NOTIFY stateChanged)
    // The files offered: maps with "name" and "folder".
    Q_PROPERTY(QVariantList files READ files NOTIFY filesChanged)
    Q_PROPERTY(QString chosenName READ chosenName NOTIFY stateChanged)
    // A key is derived or the accounts are being stored.
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    // Localisation key of why the file was refused or the restore failed, or empty.
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // The summary: labels to add, to pass over, kept twice ("old → new"), and the entries the app
    // cannot hold as maps with "label" and "reason" (a localisation key).
    Q_PROPERTY(QStringList toAdd READ toAdd NOTIFY stateChanged)
    Q_PROPERTY(QStringList toSkip READ toSkip NOTIFY stateChanged)
    Q_PROPERTY(QStringList keptTwice READ keptTwice NOTIFY stateChanged)
    Q_PROPERTY(QVariantList cannotHold READ cannotHold NOTIFY stateChanged)
    // The file is the app's own backup (the summary tells that service accounts are enrolled again).
    Q_PROPERTY(bool isBackup READ isBackup NOTIFY stateChanged)
    // After the confirmation: how many accounts were stored.
    Q_PROPERTY(int storedCount READ storedCount NOTIFY stateChanged)
public:
    // The name its view is registered under, and the only name a route of it carries.
    static constexpr const char *viewName = "RestoreScreen";
    enum class Stage { Choose, Password, Summary, Done };

    // `folders`: where files of accounts are looked for.
    explicit RestoreScreen(QStringList folders, QObject *parent = nullptr);
    static Route *newRoute();
    // A screen showing a summary and reading nothing (the screenshot tool's pictures).
    static RestoreScreen *showing(const QString &fileName, const AccountsFile &file, const RestorePlan &plan);
    // A screen offering these files and reading nothing (the screenshot tool's pictures).
    static RestoreScreen *choosing(QStringList paths);

    ToolAppBar *appBar() const { return m_appBar; }
    Stage stage() const { return m_stage; }
    int stageNumber() const { return int(m_stage); }
    QVariantList files() const;
    QString chosenName() const;
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    QStringList toAdd() const;
    QStringList toSkip() const { return m_plan.toSkip; }
    QStringList keptTwice() const;
    QVariantList cannotHold() const;
    bool isBackup() const;
    int storedCount() const { return m_storedCount; }
    const RestorePlan &plan() const { return m_plan; }

    // Looks for files in the folders again.
    Q_INVOKABLE void rescan();
    // A file of the list was tapped.
    Q_INVOKABLE void choose(int index);
    // A file by its path (a file handed over from elsewhere, the tests).
    Q_INVOKABLE void choosePath(const QString &path);
    // The password of the chosen file was given.
    Q_INVOKABLE void open(const QString &password);
    // The summary was confirmed: stores what it shows.
    Q_INVOKABLE void confirm();
    // Back to the list of files (from the password or the summary).
    Q_INVOKABLE void chooseAnother();
    // Closes the screen (after Done).
    Q_INVOKABLE void finish();

    QCoro::Task<void> read(std::optional<QString> password);
    QCoro::Task<void> store();

Q_SIGNALS:
    void stateChanged();
    void filesChanged();

private:
    RestoreScreen(QStringList folders, bool scan, QObject *parent);
    void setStage(Stage stage, const QString &error = QString());

    AccountBloc *m_bloc;
    ToolAppBar *m_appBar;
    QStringList m_folders;
    QStringList m_paths;
    QString m_chosen;
    QByteArray m_bytes;
    Stage m_stage = Stage::Choose;
    bool m_busy = false;
    QString m_error;
    std::optional<AccountsFile> m_file;
    RestorePlan m_plan;
    int m_storedCount = 0;
};

// Localisation key of the message for a refused file.
QString accountsFileProblemKey(AccountsFileProblem problem);
// Localisation key of why an entry cannot become an account.
QString externalRefusalKey(ExternalRefusal reason);

} // namespace qv
