#pragma once

#include "region_service.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace qv::standin {

class Certificates;

// A fault the transport applies to one endpoint instead of (or before) the service's answer.
struct Fault {
    int status = 0;                    // answer with this status instead (0: keep the service's)
    std::optional<std::string> body{}; // answer with this body instead (the service is not asked)
    std::string contentType = "application/json; charset=utf-8"; // with `body`
    std::chrono::milliseconds delay{0};                          // hold the answer this long first
    // Hold the answer this long after the service has handled the call (its pushes are out by
    // then: a push that overtakes the answer).
    std::chrono::milliseconds delayAfter{0};
    bool drop = false; // close the connection without any answer
    // Hold the answer back until releaseHeld(), the client closes the connection, or the server
    // stops (a hung service; `times` says how many calls it catches).
    bool hold = false;
    int times = -1; // requests it applies to; -1: until cleared
};

// One request as it arrived on the wire.
struct RecordedCall {
    std::string endpoint;
    std::string method;
    std::string target; // path and query as sent
    std::multimap<std::string, std::string> headers;
    std::string body;
    int status = 0; // what was answered (0 for a dropped connection)
};

// The HTTPS front of one region: 127.0.0.1 on a port of its own, serving the mobile-app API under
// "/mobileapp" and logos under "/img/mobile".
class RegionServer {
public:
    RegionServer(std::string code, const Certificates &certificates, int port = 0);
    ~RegionServer();
    RegionServer(const RegionServer &) = delete;
    RegionServer &operator=(const RegionServer &) = delete;

    const std::string &code() const { return m_service.code(); }
    int port() const { return m_port; }
    std::string host() const; // "127.0.0.1:<port>", what QUORVANT_HOST_<REGION> takes
    std::string baseUrl() const;
    std::string logoBaseUrl() const;

    RegionService &service() { return m_service; }
    const RegionService &service() const { return m_service; }

    // Faults by endpoint name (see RegionService::handle).
    void setFault(const std::string &endpoint, Fault fault);
    void clearFaults();

    std::vector<RecordedCall> calls(const std::string &endpoint = {}) const;
    void clearCalls();

    // Held calls: how many wait now, how many of them the client gave up (closed its
    // connection) so far; releaseHeld lets the waiting ones answer.
    int heldNow() const;
    int heldClosedByClient() const;
    void releaseHeld();

private:
    void serve(const std::string &endpoint, const void *request, void *response);
    std::optional<Fault> takeFault(const std::string &endpoint);
    bool waitOrStop(std::chrono::milliseconds delay);
    enum class HoldEnd { Released, ClientClosed, Stopped };
    HoldEnd holdUntilReleased(int fd);

    RegionService m_service;
    std::unique_ptr<httplib::SSLServer> m_server;
    int m_port = 0;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stopped = false;
    std::map<std::string, Fault> m_faults;
    std::vector<RecordedCall> m_calls;
    int m_held = 0;
    int m_heldClosed = 0;
    unsigned m_releases = 0;
};

} // namespace qv::standin
