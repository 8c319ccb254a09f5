#pragma once

#include <QString>

namespace qv::config {

// Hosts come from the build settings. In a build made with QV_TEST_OVERRIDES (the development
// build, the tests and the local demo; never a package) the environment can point them elsewhere
// (a host may carry a port):
//   QUORVANT_HOST_RU, QUORVANT_HOST_KZ, QUORVANT_HOST_DEV, QUORVANT_RELAY_HOST
//   QUORVANT_EXTRA_CA   PEM file whose certificates are trusted in addition to the system's
// Without that option these variables are not read at all. Certificate checks stay on in every case.
QString regionHost(const QString &regionCode);
QString relayHost();
QString appVersion();
QString appId();

// Adds the QUORVANT_EXTRA_CA certificates to the default TLS configuration; call once at start
// (idempotent). Returns false when the variable names a file without certificates; true and
// nothing added in a build without the test overrides.
bool installExtraCa();

// The QUORVANT_EXTRA_CA file, empty when none is named; for clients that keep their own trust
// store (the HTTP transport).
QString extraCaFile();

} // namespace qv::config
