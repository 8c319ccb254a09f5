#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace qv::standin {

// A throw-away CA and a loopback server certificate signed by it, made with the openssl command
// line into a private temporary folder that is removed with the object. Short-lived on purpose:
// these files exist only for one test run or one demo session and are never committed.
class Certificates {
public:
    // Makes a fresh set; throws std::runtime_error when openssl is missing or fails.
    Certificates();
    ~Certificates();
    Certificates(const Certificates &) = delete;
    Certificates &operator=(const Certificates &) = delete;

    // One set per process, made on first use: every stand-in of a test binary shares it, so the
    // client trusts a single extra CA (qv::config::installExtraCa takes the CA once).
    static const Certificates &shared();

    QString caFile() const;          // PEM of the CA: what QUORVANT_EXTRA_CA points at
    QString certificateFile() const; // server certificate for 127.0.0.1 and localhost
    QString keyFile() const;         // its private key

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace qv::standin
