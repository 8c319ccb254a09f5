#include "shell/network_refusal.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QTimer>

namespace qv {

namespace {

// A reply that fails with "access denied" on the next turn of the event loop, as a real reply
// reports its failure, and has nothing to read.
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        setError(ContentAccessDenied, QStringLiteral("The app's views load nothing from the network"));
        open(QIODevice::ReadOnly);
        QTimer::singleShot(0, this, [this] {
            setFinished(true);
            Q_EMIT errorOccurred(ContentAccessDenied);
            Q_EMIT finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class RefusingManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *) override {
        return new RefusedReply(operation, request, this);
    }
};

class RefusingFactory : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager *create(QObject *parent) override { return new RefusingManager(parent); }
};

} // namespace

void refuseNetworkAccess(QQmlEngine *engine) {
    // The engine keeps the factory without owning it; one serves every engine of the process.
    static RefusingFactory factory;
    engine->setNetworkAccessManagerFactory(&factory);
}

} // namespace qv
