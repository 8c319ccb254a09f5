/*
 * Writes a bus configuration into a temporary folder, runs dbus-daemon on it as a child process
 * and puts the address the daemon prints into the process environment. Clients that find the bus
 * through that variable must connect after start() has succeeded. The destructor stops the daemon.
 */
#include "private_bus.h"

#include <QFile>

namespace qv::test {

PrivateBus::~PrivateBus() {
    // The daemon gets two seconds to end by itself before it is killed; the last wait then reaps
    // it.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(2000))
            m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }
}

bool PrivateBus::start() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = f.errorString();
        return false;
    }
    f.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:dir=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
            .arg(m_dir.path())
            .toUtf8());
    f.close();
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // --nofork keeps the daemon this QProcess's own child, so the destructor can stop it;
    // --print-address sends the address to stdout, read below.
    m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                           QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000)) {
        m_error = m_daemon.errorString();
        return false;
    }
    // Output can arrive in pieces, so this waits for a whole line; the five seconds limit each
    // wait, not the total.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(5000)) {
            m_error = QStringLiteral("dbus-daemon printed no address");
            return false;
        }
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    return !m_address.isEmpty();
}

} // namespace qv::test
