#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace qv::net {

// Largest answer body read from the authentication service or the relay. Real answers are a few
// kilobytes (a page of sign-in requests stays well under 100 KiB); anything bigger is hostile
// and fails the call instead of filling memory.
inline constexpr qint64 kMaxApiAnswer = 1024 * 1024;
// Largest logo image read (a customer logo is a small PNG or SVG).
inline constexpr qint64 kMaxLogo = 2 * 1024 * 1024;
// How long a caller waits for a complete answer unless it says otherwise.
inline constexpr std::chrono::milliseconds kCallLimit{10000};

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QByteArray contentType; // as the answer named it, empty when it did not
};

struct HttpCall {
    QByteArray method = "GET";
    QString url; // parsed tolerantly, as typed; only https is spoken
    // Sent with "Content-Type: application/json; charset=utf-8"; none for a bodiless call.
    std::optional<QByteArray> jsonBody{};
    // How long the caller waits for the complete answer. Past it the caller gets a
    // TimeoutException while the request runs on, for at most abandonFactor times as long.
    std::chrono::milliseconds limit = kCallLimit;
    qint64 maxBody = kMaxApiAnswer;
    // A connection of its own, closed when the call is over (never reused, never taken from
    // the pool).
    bool ownConnection = false;
};

// A request the caller gave up on is cut when it has run this many times its limit: a server
// that never answers cannot hold a socket or memory forever.
inline constexpr int abandonFactor = 3;

// Sends one call and waits for its answer. Calls never wait for each other: each one gets an idle
// pooled connection to its host when there is one and opens a new one otherwise, so a hung call
// delays nothing but itself. Requests leave in one write on a socket without Nagle's delay.
// TLS peers are verified against the system's CAs plus the extra CA file of test set-ups;
// redirects are not followed, no cookies, no proxy.
//
// Throws TimeoutException past the limit, FormatException for a URL that does not parse, and
// Exception for every transport failure (connection, TLS, an answer cut short or over maxBody).
// Any HTTP status is an answer. Runs on the calling thread's event loop.
QCoro::Task<HttpAnswer> fetch(HttpCall call);

// Calls started on this thread that have not ended yet, awaited or abandoned.
int runningCalls();

// Ends every call still running on this thread as failed and turns the event loop until the
// callers waiting for them have carried on (for at most `limit`). For the end of the program or
// of a test: a caller still waiting when the event loop stops for good is never resumed, and its
// coroutine frame with all it holds is never freed. Runs by itself when the application quits.
void abandonCalls(std::chrono::milliseconds limit = std::chrono::seconds(1));

} // namespace qv::net
