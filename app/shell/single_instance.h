#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace qv {

class DataLock;

// One process owns the data. The first instance takes the data lock and listens on a local
// socket of this user; a later launch finds it there, asks it to show itself, hands over the
// links it was started with (the desktop opens otpauth:// links with the app) and leaves.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `socketPath` defaults to a socket in the user's runtime folder named after the app id;
    // `lockDirectory` to the storage folder.
    explicit SingleInstance(QString socketPath = {}, QString lockDirectory = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True: this process is the one (it holds the lock and listens). False: another instance
    // runs (it has been asked to show itself and given `links`) or owns the data; this one
    // should end.
    bool claim(const QStringList &links = {});
    // After a false claim(): no instance answered, but another process (a running quorvant-cli,
    // a stopped one) holds the data. holderPid() names it when its lock file does.
    bool dataHeld() const { return m_dataHeld; }
    std::optional<qint64> holderPid() const;
    // Takes the data lock again after dataHeld(); true once this process is the one.
    bool retryClaim();

    // The otpauth:// and otpauth-migration:// links among a launch's arguments (the program's
    // own name first, as QCoreApplication::arguments() gives them). Longer ones than a link
    // can be are left out; so are links beyond the first few.
    static QStringList linksInArguments(const QStringList &arguments);
    // The longest link handed between instances, in UTF-8 bytes.
    static constexpr int maxLinkBytes = 8192;

    QString socketPath() const { return m_socketPath; }

Q_SIGNALS:
    // A later launch asked this instance to come to the front.
    void activationRequested();
    // A later launch was started with this link. It comes from outside: nothing is added
    // without the user's say.
    void linkReceived(const QString &link);

private:
    bool signalRunning(int timeoutMs, const QStringList &links);
    void onConnection();
    void readRequests(QLocalSocket *socket);
    void listen();

    QString m_socketPath;
    std::unique_ptr<DataLock> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_dataHeld = false;
};

} // namespace qv
