#pragma once

#include <QString>

namespace qv::config {

// Hosts come from the build settings. For tests and the local demo only, the environment can
// point them elsewhere (a host may carry a port):
//   QUORVANT_HOST_RU, QUORVANT_HOST_KZ, QUORVANT_HOST_DEV, QUORVANT_RELAY_HOST
//   QUORVANT_EXTRA_CA   PEM file whose certificates are trusted in addition to the system's
// Certificate checks stay on in every case.
QString regionHost(const QString &regionCode);
QString relayHost();
QString appVersion();
QString appId();

// Adds the QUORVANT_EXTRA_CA certificates to the default TLS configuration; call once at start
// (idempotent). Returns false when the variable names a file without certificates.
bool installExtraCa();

// The QUORVANT_EXTRA_CA file, empty when none is named; for clients that keep their own trust
// store (the HTTP transport).
QString extraCaFile();

} // namespace qv::config
