#pragma once

#include "standin.h"

#include <string>

namespace qv::standin {

// The stand-in's text console: what the program prints at start and the commands it takes on its
// standard input. Kept apart from the program so that tests drive it line by line.
class Console {
public:
    explicit Console(StandIn &standin)
        : m_standin(standin) {}

    // How to point the app at the stand-in, and one enrollment per region (link, QR, code).
    std::string banner();

    // Runs one command line and returns what to print. Unknown input gives the help text.
    std::string execute(const std::string &line);

    bool quitRequested() const { return m_quit; }

    static std::string help();

private:
    std::string enroll(const std::string &region, EnrollmentOptions options);
    std::string list();

    StandIn &m_standin;
    bool m_quit = false;
};

// The text as a QR code for a terminal: two modules per character row (upper and lower half
// blocks), light modules drawn, with a quiet zone, as `qrencode -t UTF8` does. Empty when the
// text cannot be encoded.
std::string terminalQr(const std::string &text);

} // namespace qv::standin
