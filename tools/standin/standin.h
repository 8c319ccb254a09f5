#pragma once

#include "certificates.h"
#include "region_server.h"
#include "region_service.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::standin {

// The stand-in authentication service: the three regions ru, kz and dev, each an HTTPS server on
// a loopback port of its own with its own state. Tests create one in-process; the
// quorvant-standin program wraps one for manual use.
class StandIn {
public:
    // `ports` 0 picks free ports. The certificates default to the process-wide set.
    explicit StandIn(const Certificates &certificates = Certificates::shared(),
                     std::vector<int> ports = {0, 0, 0});
    ~StandIn();

    static const std::vector<std::string> &regionCodes(); // ru, kz, dev

    RegionServer &region(const std::string &code);
    RegionServer &ru() { return region("ru"); }
    RegionServer &kz() { return region("kz"); }
    RegionServer &dev() { return region("dev"); }

    // The region that holds the account, or nullptr.
    RegionServer *regionOfAccount(const std::string &accountId);

    const Certificates &certificates() const { return m_certificates; }

    // The variables that point the app at this stand-in: QUORVANT_HOST_RU/KZ/DEV,
    // QUORVANT_EXTRA_CA and QUORVANT_RELAY_HOST. Without an attached relay the relay host is a
    // loopback port nothing listens on: the app's token request then fails at once instead of
    // going out to the real relay.
    std::vector<std::pair<QString, QString>> environment() const;
    // Sets them in this process (tests, before the first client call).
    void exportEnvironment() const;

    // Every push message of every region; the relay hooks in here. Called on the thread that
    // produced the message (a server worker or the caller of a control operation).
    void setPushSink(std::function<void(const PushMessage &)> sink);
    // The relay that serves this stand-in's pushes ("127.0.0.1:<port>"); set by Relay::attach.
    void setRelayHost(QString host) { m_relayHost = std::move(host); }

private:
    const Certificates &m_certificates;
    std::vector<std::unique_ptr<RegionServer>> m_regions;
    QString m_relayHost = QStringLiteral("127.0.0.1:1");
};

} // namespace qv::standin
