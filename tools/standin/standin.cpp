/*
 * Runs one RegionServer for each region code and offers them as a unit: lookup by code or by
 * account, the environment variables that direct the app to them, and one push sink for all
 * regions.
 */
#include "standin.h"

#include <QByteArray>

#include <stdexcept>

namespace qv::standin {

StandIn::StandIn(const Certificates &certificates, std::vector<int> ports)
    : m_certificates(certificates) {
    // One port per region: missing entries become 0 and extra ones are dropped, so {8001} turns
    // into {8001, 0, 0}.
    ports.resize(regionCodes().size(), 0);
    for (std::size_t i = 0; i < regionCodes().size(); ++i)
        m_regions.push_back(std::make_unique<RegionServer>(regionCodes()[i], certificates, ports[i]));
}

StandIn::~StandIn() = default;

const std::vector<std::string> &StandIn::regionCodes() {
    static const std::vector<std::string> codes = {"ru", "kz", "dev"};
    return codes;
}

RegionServer &StandIn::region(const std::string &code) {
    for (auto &r : m_regions)
        if (r->code() == code)
            return *r;
    throw std::invalid_argument("no region " + code);
}

RegionServer *StandIn::regionOfAccount(const std::string &accountId) {
    for (auto &r : m_regions)
        if (r->service().account(accountId))
            return r.get();
    return nullptr;
}

std::vector<std::pair<QString, QString>> StandIn::environment() const {
    std::vector<std::pair<QString, QString>> env;
    for (const auto &r : m_regions)
        env.emplace_back(QStringLiteral("QUORVANT_HOST_") + QString::fromStdString(r->code()).toUpper(),
                         QString::fromStdString(r->host()));
    env.emplace_back(QStringLiteral("QUORVANT_EXTRA_CA"), m_certificates.caFile());
    // Relay::attach sets this address, so the relay has to be attached before the environment is
    // exported if the app is to reach it.
    env.emplace_back(QStringLiteral("QUORVANT_RELAY_HOST"), m_relayHost);
    return env;
}

void StandIn::exportEnvironment() const {
    for (const auto &[name, value] : environment())
        qputenv(name.toLatin1().constData(), value.toLocal8Bit());
}

// Regions push from their own threads, so calls of the sink can overlap.
void StandIn::setPushSink(std::function<void(const PushMessage &)> sink) {
    for (auto &r : m_regions)
        r->service().setPushSink(sink);
}

} // namespace qv::standin
