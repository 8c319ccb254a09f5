#pragma once

#include "platform/support/errors.h"

#include <string>

namespace qv {

class NetworkException : public Exception {
public:
    NetworkException()
        : Exception("Network Exception") {}
};

class TimeoutException : public Exception {
public:
    TimeoutException()
        : Exception("Timeout Exception") {}
};

// Malformed text where a format was expected: Base64, Base32, numbers, JSON.
class FormatException : public Exception {
public:
    explicit FormatException(const std::string &what)
        : Exception("FormatException: " + what) {}
};

// A value of the wrong type where the data promised another one.
class TypeError : public Error {
public:
    explicit TypeError(const std::string &what)
        : Error("TypeError: " + what) {}
};

} // namespace qv
