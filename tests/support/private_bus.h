#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace qv::test {

// A dbus-daemon of our own with a configuration that names no service folders, so nothing on
// it is started on demand. start() points DBUS_SESSION_BUS_ADDRESS at it.
class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // False (with the reason in error()) when the daemon did not come up.
    bool start();
    QString address() const { return m_address; }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

} // namespace qv::test
