/*
 * Makes a short-lived certificate authority and a loopback server certificate by running the
 * openssl command line in a temporary folder. The constructor does all the work in a fixed order:
 * folder, CA, server certificate signed by that CA, removal of the CA key, check of the results. A
 * failing step throws, so an object that exists has its three files on disk. The getters only
 * build paths into the folder, which is deleted together with the object.
 */
#include "certificates.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace qv::standin {

namespace {

// Runs one openssl command and blocks until it ends. Relative file names in the arguments resolve
// against workDir, which is how the two calls below find each other's files.
void runOpenssl(const QString &workDir, const QStringList &arguments) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    // Error output is merged into standard output, so the readAll() below can put openssl's own
    // message into the exception.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForStarted(10000))
        throw std::runtime_error("openssl could not be started; is it installed?");
    // The order matters: the exit status means something only once the process has finished, and
    // the exit code only after a normal exit. On a timeout the throw destroys p, which kills the
    // process.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(' ').toStdString() +
                                 " failed: " + p.readAll().toStdString());
}

} // namespace

Certificates::Certificates()
    : m_dir(std::make_unique<QTemporaryDir>()) {
    // QTemporaryDir reports a failed creation through isValid() and does not throw.
    if (!m_dir->isValid())
        throw std::runtime_error("no temporary folder for the stand-in certificates");
    const QString dir = m_dir->path();
    // Shared by both calls, so the CA and the server each get a new P-256 key. With -nodes the
    // keys are written without a passphrase, and openssl does not stop to ask for one.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The CA: two days, so a run that starts just before midnight still has a valid chain.
    runOpenssl(dir,
               QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                               QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=Quorvant stand-in CA"),
                               QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                               QStringLiteral("-addext"),
                               QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    // The server: the loopback address both as CN (Qt matches host names against it) and as an IP
    // subject name (curl and OpenSSL look there).
    runOpenssl(
        dir,
        QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-CA"),
                    QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key")} +
            ec +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                        QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("1"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                        QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:FALSE"),
                        QStringLiteral("-addext"), QStringLiteral("extendedKeyUsage=serverAuth")});
    QFile::remove(dir + QStringLiteral("/ca.key")); // nothing else is ever signed with it
    // The getters don't look at the disk, so a missing file is reported here by name.
    for (const QString &name :
         {QStringLiteral("ca.pem"), QStringLiteral("server.pem"), QStringLiteral("server.key")})
        if (!QFile::exists(dir + '/' + name))
            throw std::runtime_error("openssl did not write " + name.toStdString());
}

// Destroying m_dir deletes the folder, so paths handed out earlier stop working.
Certificates::~Certificates() = default;

// The function-local static is built once, even when threads race for it. If the constructor
// throws, the next call tries again.
const Certificates &Certificates::shared() {
    static Certificates certificates;
    return certificates;
}

QString Certificates::caFile() const {
    return m_dir->filePath(QStringLiteral("ca.pem"));
}
QString Certificates::certificateFile() const {
    return m_dir->filePath(QStringLiteral("server.pem"));
}
QString Certificates::keyFile() const {
    return m_dir->filePath(QStringLiteral("server.key"));
}

} // namespace qv::standin
