#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;

namespace qv {

class DataLock;

// One process owns the data. The first instance takes the data lock and listens on a local
// socket of this user; a later launch finds it there, asks it to show itself and leaves.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `socketPath` defaults to a socket in the user's runtime folder named after the app id;
    // `lockDirectory` to the storage folder.
    explicit SingleInstance(QString socketPath = {}, QString lockDirectory = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True: this process is the one (it holds the lock and listens). False: another instance
    // runs (it has been asked to show itself) or owns the data; this one should end.
    bool claim();
    // After a false claim(): no instance answered, but another process (a running quorvant-cli,
    // a stopped one) holds the data. holderPid() names it when its lock file does.
    bool dataHeld() const { return m_dataHeld; }
    std::optional<qint64> holderPid() const;
    // Takes the data lock again after dataHeld(); true once this process is the one.
    bool retryClaim();

    QString socketPath() const { return m_socketPath; }

Q_SIGNALS:
    // A later launch asked this instance to come to the front.
    void activationRequested();

private:
    bool signalRunning(int timeoutMs);
    void onConnection();
    void listen();

    QString m_socketPath;
    std::unique_ptr<DataLock> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_dataHeld = false;
};

} // namespace qv
