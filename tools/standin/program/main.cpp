// quorvant-standin: the stand-in authentication service for manual use and the local demo.
// Serves the three regions on loopback with a certificate made for this run, prints how to point
// the app at it, and takes commands on its standard input.

#include "tools/standin/console.h"
#include "tools/standin/relay.h"
#include "tools/standin/standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    (void)!::write(g_signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvant-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in authentication service for the Quorvant app"));
    parser.addHelpOption();
    QCommandLineOption portBase(
        QStringLiteral("port-base"),
        QStringLiteral("Serve ru, kz and dev on this port and the next two (default: free ports)."),
        QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(portBase);
    parser.process(app);
    bool ok = false;
    const int base = parser.value(portBase).toInt(&ok);
    if (!ok || base < 0 || base > 65533) {
        std::cerr << "--port-base must be a port number\n";
        return 2;
    }

    try {
        // The certificates live as long as the program and are removed when it ends.
        qv::standin::Certificates certificates;
        qv::standin::StandIn standin(certificates, base ? std::vector<int>{base, base + 1, base + 2}
                                                        : std::vector<int>{0, 0, 0});
        // Sign-in requests and enrollments reach the app by push as they would from the service.
        qv::standin::Relay relay(certificates);
        relay.attach(standin);
        // Like a relay that has restarted, it does not take tokens it did not issue: an app started
        // again with the token of an earlier run gets a new one.
        relay.refuseUnknownTokens = true;
        qv::standin::Console console(standin);
        std::cout << console.banner() << "> " << std::flush;

        // Ctrl+C and kill end the event loop, so that the certificates are cleaned up.
        if (::pipe(g_signalPipe) == 0) {
            std::signal(SIGINT, onSignal);
            std::signal(SIGTERM, onSignal);
        }
        QSocketNotifier signals(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&signals, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

        // Raw reads: a buffered stream could hold lines the notifier never reports again.
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        std::string pending;
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
            char buffer[4096];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                // No more input (run in the background): keep serving until a signal.
                input.setEnabled(false);
                return;
            }
            pending.append(buffer, std::size_t(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                std::cout << console.execute(line);
                if (console.quitRequested()) {
                    std::cout << std::flush;
                    QCoreApplication::quit();
                    return;
                }
                std::cout << "> " << std::flush;
            }
        });
        return app.exec();
    } catch (const std::exception &e) {
        std::cerr << "quorvant-standin: " << e.what() << "\n";
        return 1;
    }
}
