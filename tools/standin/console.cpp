#include "console.h"

#include <qrencode.h>

#include <iomanip>
#include <memory>
#include <sstream>
#include <vector>

namespace qv::standin {

namespace {

// Splits on whitespace; an empty or blank line gives an empty vector, and quotes have no special
// meaning.
std::vector<std::string> words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Joins the words from index from onwards with single spaces, so repeated spaces in a typed
// message are lost. An index past the end gives an empty string.
std::string rest(const std::vector<std::string> &w, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < w.size(); ++i)
        out += (i > from ? " " : "") + w[i];
    return out;
}

// Parses one colour argument; "-" or empty text means no colour. Six digits get full alpha:
// "#1A2B3C" becomes "FF1A2B3C", while "801A2B3C" keeps its own alpha.
std::optional<std::uint32_t> color(const std::string &text) {
    if (text == "-" || text.empty())
        return std::nullopt;
    std::string hex = text[0] == '#' ? text.substr(1) : text;
    if (hex.size() == 6)
        hex = "FF" + hex;
    // Checked before stoul, which would accept a sign or stop quietly at the first bad character.
    // Eight hex digits fit exactly into 32 bits.
    if (hex.size() != 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw std::invalid_argument("colour must be AARRGGBB or RRGGBB in hex, or - for none: " + text);
    return std::uint32_t(std::stoul(hex, nullptr, 16));
}

} // namespace

std::string terminalQr(const std::string &text) {
    // Version 0 lets libqrencode pick the smallest symbol that fits, and the final 1 keeps upper
    // and lower case apart. The deleter frees the symbol on every return path.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return {};
    const int margin = 2;
    // The margin counts on both sides: a symbol 21 modules wide gives size 25, printed as 13 text
    // rows.
    const int size = code->width + 2 * margin;
    // Takes coordinates that include the margin and shifts them into the symbol; whatever falls
    // outside is light, which produces the quiet zone.
    auto dark = [&](int x, int y) {
        x -= margin;
        y -= margin;
        if (x < 0 || y < 0 || x >= code->width || y >= code->width)
            return false;
        // Only the lowest bit of a module byte holds its colour; the other bits describe the
        // module's role and must be masked off.
        return (code->data[y * code->width + x] & 1) != 0;
    };
    std::string out;
    for (int y = 0; y < size; y += 2) {
        for (int x = 0; x < size; ++x) {
            // With an odd size the last text row has no lower module. It counts as light: for size
            // 25, y = 24 has no row 25 to read.
            const bool top = dark(x, y), bottom = y + 1 < size ? dark(x, y + 1) : false;
            if (top && bottom)
                out += " ";
            else if (top)
                out += "\u2584"; // lower half light
            else if (bottom)
                out += "\u2580"; // upper half light
            else
                out += "\u2588";
        }
        out += "\n";
    }
    return out;
}

std::string Console::help() {
    return "Commands:\n"
           "  enroll [region] [identity] [scope]   offer a new enrollment (link, QR code, typed code)\n"
           "  request <accountId> [message]        queue a sign-in request and push it\n"
           "  rotate <accountId> [Outdated|Pending] order a key rotation\n"
           "  status <accountId> <Status>          Active, Outdated, Pending, Inactive, Corrupted\n"
           "  notify <accountId> on|off            hasNotification in the status list\n"
           "  forget <accountId>                   the service forgets the account (410)\n"
           "  brand <region> <scope> [bg font card icon] [nologo]   colours as AARRGGBB, - for none\n"
           "  unbrand <region> <scope>             remove the scope's branding\n"
           "  list                                 accounts, devices, requests, decisions\n"
           "  quit\n";
}

// The options are moved into the service, so the text is built from the Enrollment it returns,
// which also carries the link and the code.
std::string Console::enroll(const std::string &region, EnrollmentOptions options) {
    const Enrollment e = m_standin.region(region).service().addEnrollment(std::move(options));
    std::ostringstream out;
    out << "Enrollment in region " << region << " for " << e.options.identity << " (scope " << e.options.scope
        << ")\n"
        << "  link: " << e.link << "\n"
        << "  code: " << e.code << "\n";
    return out.str();
}

std::string Console::banner() {
    std::ostringstream out;
    out << "Quorvant stand-in authentication service\n\n";
    for (const std::string &code : StandIn::regionCodes())
        out << "  " << std::left << std::setw(4) << code << m_standin.region(code).baseUrl() << "\n";
    out << "\nPoint the app at it (demo and tests only):\n";
    for (const auto &[name, value] : m_standin.environment())
        out << "  export " << name.toStdString() << "=" << value.toStdString() << "\n";
    out << "\n";
    for (const std::string &code : StandIn::regionCodes()) {
        EnrollmentOptions options;
        options.identity = "demo-" + code + "@example.org";
        out << enroll(code, options);
    }
    // The QR code shows the oldest ru enrollment, which is the demo one just made as long as
    // banner() runs before any other enrollment is added.
    const auto first = m_standin.ru().service().enrollments().front();
    out << "\nScan to enroll in region ru:\n" << terminalQr(first.link) << "\n" << help();
    return out.str();
}

std::string Console::list() {
    std::ostringstream out;
    for (const std::string &code : StandIn::regionCodes()) {
        const RegionService &s = m_standin.region(code).service();
        out << "Region " << code << ":\n";
        for (const AccountInfo &a : s.accounts()) {
            out << "  account " << a.accountId << "  " << a.identity << "  scope " << a.scope << "  "
                << a.status << (a.hasNotification ? "" : "  (no notification)")
                << (a.pendingSigningKey ? "  (new keys issued)" : "") << "\n    device " << a.deviceId;
            // The token is printed only if the device is found and has one; the check on d must
            // come first.
            if (const auto d = s.device(a.deviceId); d && d->clientToken)
                out << "  push token " << *d->clientToken;
            out << "\n";
        }
        for (const SignInRequest &r : s.pendingRequests())
            out << "  pending request " << r.requestId << " for " << r.accountId << ": " << r.options.message
                << "\n";
        for (const Decision &d : s.decisions())
            out << "  decision " << d.action << " " << d.requestId << " for " << d.accountId << ": "
                << (d.accepted ? "accepted" : "refused, " + d.reason) << "\n";
        for (const Enrollment &e : s.enrollments())
            if (!e.used)
                out << "  open enrollment " << e.link << "  code " << e.code << "\n";
    }
    return out.str();
}

// Each branch tests the command name and its word count together, so a known command with the
// wrong number of words falls through to the help text at the end.
std::string Console::execute(const std::string &line) {
    const std::vector<std::string> w = words(line);
    if (w.empty())
        return {};
    const std::string &cmd = w[0];
    try {
        // Account commands name no region, so it is looked up from the account id. The throw lands
        // in the catch below and stops the command before a service is touched.
        auto regionOf = [&](const std::string &accountId) -> RegionServer & {
            RegionServer *r = m_standin.regionOfAccount(accountId);
            if (!r)
                throw std::invalid_argument("no account " + accountId);
            return *r;
        };
        if (cmd == "quit" || cmd == "exit") {
            // Only sets the flag; the caller prints the returned text and then asks
            // quitRequested().
            m_quit = true;
            return "Bye.\n";
        }
        if (cmd == "list")
            return list();
        if (cmd == "enroll") {
            EnrollmentOptions options;
            if (w.size() > 2)
                options.identity = w[2];
            if (w.size() > 3)
                options.scope = w[3];
            const std::string region = w.size() > 1 ? w[1] : "ru";
            m_standin.region(region); // unknown regions fail before anything is made
            std::string text = enroll(region, options);
            // enroll() has already run, so back() is the enrollment whose link was just printed.
            return text + terminalQr(m_standin.region(region).service().enrollments().back().link);
        }
        if (cmd == "request" && w.size() >= 2) {
            SignInOptions options;
            // Without a message the default from SignInOptions stays in place.
            if (w.size() > 2)
                options.message = rest(w, 2);
            const std::string id = regionOf(w[1]).service().queueSignIn(w[1], options);
            return "Queued sign-in request " + id + "\n";
        }
        if (cmd == "rotate" && w.size() >= 2) {
            regionOf(w[1]).service().orderRotation(w[1], w.size() > 2 ? w[2] : "Outdated");
            return "Rotation ordered for " + w[1] + "\n";
        }
        if (cmd == "status" && w.size() == 3) {
            regionOf(w[1]).service().setStatus(w[1], w[2]);
            return "Status of " + w[1] + " is " + w[2] + "\n";
        }
        if (cmd == "notify" && w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
            regionOf(w[1]).service().setHasNotification(w[1], w[2] == "on");
            return "hasNotification of " + w[1] + " is " + (w[2] == "on" ? "true" : "false") + "\n";
        }
        if (cmd == "forget" && w.size() == 2) {
            regionOf(w[1]).service().forgetAccount(w[1]);
            return "Forgot " + w[1] + "\n";
        }
        if (cmd == "brand" && w.size() >= 3) {
            Customization c;
            ColorTheme theme;
            // i is the next unread word; words 0 to 2 are the command, region and scope.
            std::size_t i = 3;
            std::optional<std::uint32_t> *slots[] = {&theme.backgroundColor, &theme.fontColor,
                                                     &theme.cardColor, &theme.iconColor};
            // Colours fill the slots in order, and "-" uses up a slot while leaving it unset. In
            // "brand ru acme FF102030 - nologo" the background is set, the font is skipped, and
            // nologo at word 5 leaves card and icon unset.
            for (auto *slot : slots)
                if (i < w.size() && w[i] != "nologo")
                    *slot = color(w[i++]);
            if (i < w.size() && w[i] == "nologo") {
                c.logoName.reset();
                ++i;
            }
            // Catches a fifth colour as well as words after nologo: "brand ru acme nologo
            // FF102030" stops with i = 4 of 5 words. This runs before setCustomization(), so a
            // rejected line changes nothing.
            if (i != w.size())
                throw std::invalid_argument("too many arguments");
            c.colorTheme = theme;
            m_standin.region(w[1]).service().setCustomization(w[2], c);
            return "Branding set for scope " + w[2] + " in region " + w[1] + "\n";
        }
        if (cmd == "unbrand" && w.size() == 3) {
            m_standin.region(w[1]).service().setCustomization(w[2], std::nullopt);
            return "Branding removed for scope " + w[2] + " in region " + w[1] + "\n";
        }
    } catch (const std::exception &e) {
        return std::string("Error: ") + e.what() + "\n";
    }
    return help();
}

} // namespace qv::standin
