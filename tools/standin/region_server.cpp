#include "region_server.h"

#include "certificates.h"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <stdexcept>

namespace qv::standin {

RegionServer::RegionServer(std::string code, const Certificates &certificates, int port)
    : m_service(std::move(code))
    , m_server(std::make_unique<httplib::SSLServer>(certificates.certificateFile().toLocal8Bit().constData(),
                                                    certificates.keyFile().toLocal8Bit().constData())) {
    if (!m_server->is_valid())
        throw std::runtime_error("stand-in TLS server could not load its certificate");
    // Enough workers for a client's parallel connections plus a good number of held answers
    // (more than any client's connection pool).
    m_server->new_task_queue = [] { return new httplib::ThreadPool(24); };
    // An idle kept-alive connection holds a worker until this runs out, and stopping waits for
    // the workers: one second keeps reuse for back-to-back calls and a quick shutdown.
    m_server->set_keep_alive_timeout(1);
    // Like common front servers (nginx: 1000), not cpp-httplib's 5, which would make clients
    // open a fresh TLS connection every fifth call.
    m_server->set_keep_alive_max_count(1000);

    auto route = [this](const char *endpoint) {
        return [this, endpoint](const httplib::Request &req, httplib::Response &res) {
            serve(endpoint, &req, &res);
        };
    };
    m_server->Post("/mobileapp/register", route("register"));
    m_server->Post("/mobileapp/enrollment", route("enrollment"));
    m_server->Post("/mobileapp/account", route("account"));
    m_server->Post("/mobileapp/confirm", route("confirm"));
    m_server->Post("/mobileapp/requests", route("requests"));
    m_server->Post("/mobileapp/callback", route("callback"));
    m_server->Delete("/mobileapp", route("remove"));
    m_server->Get("/mobileapp/accounts", route("accounts"));
    m_server->Get("/mobileapp/settings", route("settings"));
    m_server->Get(R"(/img/mobile/([^/]*))", route("logo"));

    if (port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
    } else if (m_server->bind_to_port("127.0.0.1", port)) {
        m_port = port;
    } else {
        m_port = -1;
    }
    if (m_port <= 0)
        throw std::runtime_error("stand-in region " + m_service.code() + " could not bind its port");
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([this, ended] {
        m_server->listen_after_bind();
        *ended = true;
    });
    // Callers use the server right away; wait until its accept loop runs.
    while (!m_server->is_running() && !*ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (*ended)
        throw std::runtime_error("stand-in region " + m_service.code() + " stopped listening at once");
}

RegionServer::~RegionServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_stopping.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string RegionServer::host() const {
    return "127.0.0.1:" + std::to_string(m_port);
}
std::string RegionServer::baseUrl() const {
    return "https://" + host() + "/mobileapp";
}
std::string RegionServer::logoBaseUrl() const {
    return "https://" + host() + "/img/mobile";
}

void RegionServer::setFault(const std::string &endpoint, Fault fault) {
    std::lock_guard lock(m_mutex);
    m_faults[endpoint] = std::move(fault);
}

void RegionServer::clearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::vector<RecordedCall> RegionServer::calls(const std::string &endpoint) const {
    std::lock_guard lock(m_mutex);
    if (endpoint.empty())
        return m_calls;
    std::vector<RecordedCall> out;
    for (const RecordedCall &c : m_calls)
        if (c.endpoint == endpoint)
            out.push_back(c);
    return out;
}

void RegionServer::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

std::optional<Fault> RegionServer::takeFault(const std::string &endpoint) {
    std::lock_guard lock(m_mutex);
    auto it = m_faults.find(endpoint);
    if (it == m_faults.end())
        return std::nullopt;
    Fault f = it->second;
    if (it->second.times > 0 && --it->second.times == 0)
        m_faults.erase(it);
    return f;
}

int RegionServer::heldNow() const {
    std::lock_guard lock(m_mutex);
    return m_held;
}

int RegionServer::heldClosedByClient() const {
    std::lock_guard lock(m_mutex);
    return m_heldClosed;
}

void RegionServer::releaseHeld() {
    {
        std::lock_guard lock(m_mutex);
        ++m_releases;
    }
    m_stopping.notify_all();
}

RegionServer::HoldEnd RegionServer::holdUntilReleased(int fd) {
    std::unique_lock lock(m_mutex);
    const unsigned release = m_releases;
    ++m_held;
    HoldEnd end = HoldEnd::Stopped;
    for (;;) {
        if (m_stopped)
            break;
        if (m_releases != release) {
            end = HoldEnd::Released;
            break;
        }
        // A peer that closed (or reset) shows as hang-up even with unread bytes (a TLS alert)
        // before it.
        pollfd p{fd, POLLRDHUP, 0};
        if (fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            end = HoldEnd::ClientClosed;
            ++m_heldClosed;
            break;
        }
        m_stopping.wait_for(lock, std::chrono::milliseconds(20));
    }
    --m_held;
    return end;
}

bool RegionServer::waitOrStop(std::chrono::milliseconds delay) {
    std::unique_lock lock(m_mutex);
    return !m_stopping.wait_for(lock, delay, [this] { return m_stopped; });
}

void RegionServer::serve(const std::string &endpoint, const void *request, void *response) {
    const auto &req = *static_cast<const httplib::Request *>(request);
    auto &res = *static_cast<httplib::Response *>(response);
    if (req.ssl) {
        // Headers and body leave in separate writes; without this each answer waits for the
        // client's delayed ACK. The listener's option does not reach accepted sockets.
        const int on = 1;
        ::setsockopt(SSL_get_fd(req.ssl), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    RecordedCall call;
    call.endpoint = endpoint;
    call.method = req.method;
    call.target = req.target;
    call.body = req.body;
    for (const auto &[name, value] : req.headers)
        call.headers.emplace(name, value);
    std::size_t index;
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
        index = m_calls.size() - 1;
    }
    auto recordStatus = [&](int status) {
        std::lock_guard lock(m_mutex);
        if (index < m_calls.size())
            m_calls[index].status = status;
    };

    const std::optional<Fault> fault = takeFault(endpoint);
    if (fault && fault->delay.count() > 0 && !waitOrStop(fault->delay)) {
        res.status = 503;
        return;
    }
    if (fault && fault->hold) {
        const HoldEnd end = holdUntilReleased(req.ssl ? SSL_get_fd(req.ssl) : -1);
        if (end != HoldEnd::Released) {
            res.status = 503;
            return;
        }
    }
    if (fault && fault->drop) {
        // Cut the TCP connection under the TLS session: the client sees it closed without an answer.
        if (req.ssl)
            ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
        recordStatus(0);
        return;
    }
    Answer answer;
    if (fault && fault->body) {
        answer = Answer{fault->status ? fault->status : 200, *fault->body, fault->contentType};
    } else {
        std::map<std::string, std::string> query;
        for (const auto &[name, value] : req.params)
            query.emplace(name, value);
        const std::string scope = req.matches.size() > 1 ? req.matches[1].str() : std::string();
        answer = m_service.handle(endpoint, query, req.get_header_value("Content-Type"), req.body, scope);
        if (fault && fault->status)
            answer.status = fault->status;
    }
    if (fault && fault->delayAfter.count() > 0 && !waitOrStop(fault->delayAfter)) {
        res.status = 503;
        return;
    }
    res.status = answer.status;
    // 204 and 304 answers end at their headers: a body after them would be read as the start
    // of the next answer on the kept-alive connection.
    if (answer.status != 204 && answer.status != 304)
        res.set_content(answer.body, answer.contentType.c_str());
    recordStatus(answer.status);
}

} // namespace qv::standin
