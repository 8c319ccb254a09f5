/*
 * Supplies hosts, version and id from the build settings, and in builds with test overrides lets
 * the environment replace hosts and add certificates. Each host lookup goes through one helper
 * that chooses the source anew at every call, while the certificate step does its work once and
 * remembers the outcome.
 */
#include "utils/support/app_config.h"

#include "build_config.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace qv::config {

namespace {
// A build without the test overrides never reads these variables.
QString fromEnv(const char *name, const char *fallback) {
    if constexpr (!build::testOverrides)
        return QString::fromUtf8(fallback);
    const QByteArray v = qgetenv(name);
    // A variable set to nothing counts as unset.
    return v.isEmpty() ? QString::fromUtf8(fallback) : QString::fromUtf8(v);
}
} // namespace

QString regionHost(const QString &regionCode) {
    if (regionCode == QLatin1String("kz"))
        return fromEnv("QUORVANT_HOST_KZ", build::hostKz);
    if (regionCode == QLatin1String("dev"))
        return fromEnv("QUORVANT_HOST_DEV", build::hostDev);
    // Any other code, an empty one included, gets this host.
    return fromEnv("QUORVANT_HOST_RU", build::hostRu);
}

QString relayHost() {
    return fromEnv("QUORVANT_RELAY_HOST", build::relayHost);
}
QString appVersion() {
    return QString::fromUtf8(build::appVersion);
}
QString appId() {
    return QString::fromUtf8(build::appId);
}

QString extraCaFile() {
    if constexpr (!build::testOverrides)
        return {};
    return QString::fromLocal8Bit(qgetenv("QUORVANT_EXTRA_CA"));
}

bool installExtraCa() {
    static bool done = false;
    static bool ok = true;
    if (done)
        return ok;
    // Set before the work, so a failed attempt is not repeated: later calls return the stored
    // result.
    done = true;
    if constexpr (!build::testOverrides)
        return ok;
    const QString path = extraCaFile();
    if (path.isEmpty())
        return ok;
    const auto certs = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certs.isEmpty()) {
        ok = false;
        return ok;
    }
    // The default is copied, extended and put back, which keeps the existing authorities;
    // connections made before this do not see the addition.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    auto cas = conf.caCertificates();
    cas.append(certs);
    conf.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(conf);
    return ok;
}

} // namespace qv::config
