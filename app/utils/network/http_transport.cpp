#include "utils/network/http_transport.h"

#include "utils/network/curl_library.h"

#include "utils/support/app_config.h"
#include "utils/support/errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <qcoro/qcorosignal.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace qv::net {

namespace {

// Loaded by Transport::forThisThread() before any transport exists.
const CurlLibrary &curl() {
    return curlLibrary();
}

Q_LOGGING_CATEGORY(lcHttp, "qv.http", QtInfoMsg)

// fetch() coroutines of this thread suspended until their call ends.
thread_local int t_waiting = 0;

// Idle connections kept for reuse, all hosts together: three regions, the relay and a spare.
constexpr long kIdleConnections = 8;

struct Call {
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    QByteArray url;
    QByteArray requestBody; // curl reads it in place until the call ends
    qint64 maxBody = 0;
    HttpAnswer answer;
    bool tooLarge = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    std::function<void()> onDone;

    ~Call() {
        if (easy)
            curl().easy_cleanup(easy);
        if (headers)
            curl().slist_free_all(headers);
    }
};

size_t writeBody(char *data, size_t size, size_t count, void *user) {
    auto *call = static_cast<Call *>(user);
    const size_t n = size * count;
    if (call->answer.body.size() + qint64(n) > call->maxBody) {
        call->tooLarge = true;
        return 0; // curl ends the transfer with a write error
    }
    call->answer.body.append(data, qsizetype(n));
    return n;
}

// Keeps the Content-Type of the final answer: a header block starts again after an interim
// (1xx) status line.
size_t readHeader(char *data, size_t size, size_t count, void *user) {
    auto *call = static_cast<Call *>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(n));
    if (line.startsWith("HTTP/")) {
        call->answer.contentType.clear();
    } else {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-type")
            call->answer.contentType = line.mid(colon + 1).trimmed();
    }
    return n;
}

// The CAs every connection trusts, built once per process: OpenSSL's default locations (the
// system's CAs, where Qt finds them too) plus the extra CA file of test set-ups. Loading the
// system bundle costs tens of milliseconds of CPU; curl would do it again for every new
// connection.
X509_STORE *trustStore() {
    static X509_STORE *const store = [] {
        X509_STORE *s = X509_STORE_new();
        X509_STORE_set_default_paths(s);
        const QString extra = config::extraCaFile();
        QFile file(extra);
        if (!extra.isEmpty() && file.open(QIODevice::ReadOnly)) {
            const QByteArray pem = file.readAll();
            if (BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()))) {
                while (X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
                    X509_STORE_add_cert(s, cert);
                    X509_free(cert);
                }
                BIO_free(bio);
            }
        }
        ERR_clear_error();
        return s;
    }();
    return store;
}

CURLcode useTrustStore(CURL *, void *sslContext, void *) {
    curl().ssl_ctx_set1_cert_store(static_cast<SSL_CTX *>(sslContext), trustStore());
    return CURLE_OK;
}

// A socket notifier that calls back on activation (the activated signals overload on a private
// type, which a function pointer cannot name).
class SocketNotifier : public QSocketNotifier {
public:
    SocketNotifier(qintptr fd, Type type, QObject *parent, std::function<void()> activated)
        : QSocketNotifier(fd, type, parent)
        , m_activated(std::move(activated)) {}

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::SockAct && isEnabled()) {
            m_activated();
            return true;
        }
        return QSocketNotifier::event(e);
    }

private:
    std::function<void()> m_activated;
};

// One curl multi handle per thread, driven by socket notifiers and one timer of that thread's
// event loop.
class Transport : public QObject {
public:
    static Transport &forThisThread() {
        QPointer<Transport> &instance = current();
        if (!instance) {
            curlLibrary(); // throws when libcurl cannot be loaded; the next call tries again
            instance = new Transport(QCoreApplication::instance());
        }
        return *instance;
    }

    // None before the first call on this thread.
    static QPointer<Transport> &current() {
        static thread_local QPointer<Transport> instance;
        return instance;
    }

    explicit Transport(QObject *parent)
        : QObject(parent) {
        static std::once_flag once;
        std::call_once(once, [] { curl().global_init(CURL_GLOBAL_DEFAULT); });
        m_multi = curl().multi_init();
        curl().multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Transport::onSocket);
        curl().multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl().multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Transport::onTimer);
        curl().multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        curl().multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, kIdleConnections);
        // One request per connection at a time, no limit on connections per host: a call waits
        // for no other call, whatever the others do.
        curl().multi_setopt(m_multi, CURLMOPT_PIPELINING, long(CURLPIPE_NOTHING));
        curl().multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
        curl().multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 0L);
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
        // After the last turn of the event loop nothing would wake the callers still waiting.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [] { abandonCalls(); });
    }

    ~Transport() override {
        // Going down with the application: curl must not call back into timers and notifiers
        // that have no event loop any more.
        curl().multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, nullptr);
        curl().multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, nullptr);
        m_timer.stop();
        for (auto &[easy, call] : m_calls)
            curl().multi_remove_handle(m_multi, easy);
        m_calls.clear();
        curl().multi_cleanup(m_multi); // closes the pooled connections
        for (auto &[fd, watch] : m_sockets)
            delete watch; // the notifiers themselves are children of this object
        m_sockets.clear();
    }

    std::shared_ptr<Call> start(const HttpCall &request) {
        const QUrl url(request.url, QUrl::TolerantMode);
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
            throw FormatException("invalid URL");
        auto call = std::make_shared<Call>();
        call->url = url.toEncoded();
        call->maxBody = request.maxBody;
        CURL *easy = curl().easy_init();
        if (!easy)
            throw Exception("HTTP client unavailable");
        call->easy = easy;
        curl().easy_setopt(easy, CURLOPT_PRIVATE, call.get());
        curl().easy_setopt(easy, CURLOPT_URL, call->url.constData());
        curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
        curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl().easy_setopt(easy, CURLOPT_PROXY, ""); // the system's proxy variables are not ours
        curl().easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
        curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Peers are verified against trustStore(), which replaces what curl would load.
        curl().easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl().easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl().easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &useTrustStore);
        curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(request.limit.count() * abandonFactor));
        curl().easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBody));
        curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeBody);
        curl().easy_setopt(easy, CURLOPT_WRITEDATA, call.get());
        curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &readHeader);
        curl().easy_setopt(easy, CURLOPT_HEADERDATA, call.get());
        if (request.ownConnection) {
            curl().easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl().easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        }
        if (request.jsonBody) {
            call->requestBody = *request.jsonBody;
            call->headers =
                curl().slist_append(call->headers, "Content-Type: application/json; charset=utf-8");
            // No "Expect: 100-continue" pause: the body goes out with the headers.
            call->headers = curl().slist_append(call->headers, "Expect:");
            curl().easy_setopt(easy, CURLOPT_HTTPHEADER, call->headers);
            curl().easy_setopt(easy, CURLOPT_POSTFIELDS, call->requestBody.constData());
            curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(call->requestBody.size()));
        } else {
            curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        if (request.method != "GET" && request.method != "POST")
            curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
        else if (request.method == "GET" && request.jsonBody)
            curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");

        if (curl().multi_add_handle(m_multi, easy) != CURLM_OK)
            throw Exception("HTTP client refused the call");
        m_calls.emplace(easy, call);
        return call;
    }

    int running() const { return int(m_calls.size()); }

    // Ends every running call as failed; each waiting caller is woken as for an answer.
    void abandonAll() {
        std::map<CURL *, std::shared_ptr<Call>> calls;
        calls.swap(m_calls);
        for (auto &[easy, call] : calls)
            finish(*call, CURLE_ABORTED_BY_CALLBACK);
    }

private:
    struct SocketWatch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        ~SocketWatch() {
            // Deleted later: this may run inside one of the notifiers' own signals.
            for (QSocketNotifier *n : {read, write})
                if (n) {
                    n->setEnabled(false);
                    n->deleteLater();
                }
        }
    };

    static int onSocket(CURL *, curl_socket_t fd, int what, void *self, void *) {
        static_cast<Transport *>(self)->watch(fd, what);
        return 0;
    }

    static int onTimer(CURLM *, long timeoutMs, void *self) {
        auto *t = static_cast<Transport *>(self);
        if (timeoutMs < 0)
            t->m_timer.stop();
        else
            t->m_timer.start(int(timeoutMs));
        return 0;
    }

    void watch(curl_socket_t fd, int what) {
        if (what == CURL_POLL_REMOVE) {
            auto it = m_sockets.find(fd);
            if (it != m_sockets.end()) {
                delete it->second;
                m_sockets.erase(it);
            }
            return;
        }
        SocketWatch *&w = m_sockets[fd];
        if (!w)
            w = new SocketWatch;
        auto notifier = [this, fd](QSocketNotifier *&slot, QSocketNotifier::Type type, int flag) {
            if (!slot) {
                slot = new SocketNotifier(qintptr(fd), type, this, [this, fd, flag] { drive(fd, flag); });
            }
            return slot;
        };
        const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        if (wantRead || w->read)
            notifier(w->read, QSocketNotifier::Read, CURL_CSELECT_IN)->setEnabled(wantRead);
        if (wantWrite || w->write)
            notifier(w->write, QSocketNotifier::Write, CURL_CSELECT_OUT)->setEnabled(wantWrite);
    }

    void drive(curl_socket_t fd, int flags) {
        int running = 0;
        curl().multi_socket_action(m_multi, fd, flags, &running);
        int left = 0;
        while (CURLMsg *message = curl().multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL *easy = message->easy_handle;
            const CURLcode result = message->data.result;
            auto it = m_calls.find(easy);
            if (it == m_calls.end()) {
                curl().multi_remove_handle(m_multi, easy);
                continue;
            }
            std::shared_ptr<Call> call = it->second;
            m_calls.erase(it);
            long status = 0;
            curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            call->answer.status = int(status);
            finish(*call, result);
        }
    }

    // The handle goes at once, so that its connection returns to the pool (or closes); then the
    // caller is woken.
    void finish(Call &call, CURLcode result) {
        curl().multi_remove_handle(m_multi, call.easy);
        curl().easy_cleanup(call.easy);
        call.easy = nullptr;
        call.result = result;
        call.done = true;
        if (call.onDone)
            call.onDone();
    }

    CURLM *m_multi = nullptr;
    QTimer m_timer;
    std::map<curl_socket_t, SocketWatch *> m_sockets;
    std::map<CURL *, std::shared_ptr<Call>> m_calls;
};

} // namespace

QCoro::Task<HttpAnswer> fetch(HttpCall request) {
    std::shared_ptr<Call> call = Transport::forThisThread().start(request);
    if (!call->done) {
        // A precise timer: the limit is a promise to the caller, and a coarse one may fire 5 %
        // early. The answer's arrival ends the wait through the same timer, so this coroutine
        // never resumes inside the transport's own processing.
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QPointer<QTimer> wake(&timer);
        call->onDone = [wake] {
            if (wake)
                wake->start(0);
        };
        timer.start(request.limit);
        {
            struct Waiting {
                Waiting() { ++t_waiting; }
                ~Waiting() { --t_waiting; }
            } waiting;
            co_await qCoro(&timer, &QTimer::timeout);
        }
        call->onDone = nullptr;
    }
    if (!call->done)
        throw TimeoutException(); // not cancelled: the transport ends it later on its own
    if (call->result != CURLE_OK) {
        // The code alone: neither the URL's query nor any part of either body reaches the log.
        qCDebug(lcHttp) << "call failed:" << curl().easy_strerror(call->result)
                        << (call->tooLarge ? "(answer over the size limit)" : "");
        throw Exception(std::string("HTTP request failed: ") + curl().easy_strerror(call->result));
    }
    co_return std::move(call->answer);
}

void abandonCalls(std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Callers may start new calls while they unwind; those end the same way.
        if (Transport *transport = Transport::current())
            transport->abandonAll();
        if (t_waiting == 0 || clock.elapsed() > limit.count())
            return;
        QCoreApplication::processEvents();
        if (t_waiting > 0)
            QThread::msleep(1);
    }
}

int runningCalls() {
    // Asking must not load the HTTP client.
    const QPointer<Transport> &transport = Transport::current();
    return transport ? transport->running() : 0;
}

} // namespace qv::net
