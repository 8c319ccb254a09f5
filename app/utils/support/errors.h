#pragma once

#include <stdexcept>
#include <string>

namespace qv {

// Two families, because callers treat them differently: an *exception* is something that can
// go wrong at run time (no network, a time-out, malformed input) and API calls map it to
// "Network Exception"; an *error* is a broken assumption about types and passes through
// unchanged.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Error : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class NetworkException : public Exception {
public:
    NetworkException() : Exception("Network Exception") {}
};

class TimeoutException : public Exception {
public:
    TimeoutException() : Exception("Timeout Exception") {}
};

// Malformed text where a format was expected: Base64, Base32, numbers, JSON.
class FormatException : public Exception {
public:
    explicit FormatException(const std::string &what) : Exception("FormatException: " + what) {}
};

// A value of the wrong type where the data promised another one.
class TypeError : public Error {
public:
    explicit TypeError(const std::string &what) : Error("TypeError: " + what) {}
};

// An operation failed on local data: storage file, database, other files.
class StorageException : public Exception {
public:
    explicit StorageException(const std::string &what) : Exception(what) {}
};

} // namespace qv
