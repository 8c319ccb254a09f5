#pragma once

#include <stdexcept>
#include <string>

// The failures the platform's plugins report. The app builds its own error types on these
// (app/utils/support/errors.h), so a StorageException thrown down here is the one the app
// catches.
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

// A part of the installation loaded at its first use (a library, or an entry of one) is missing or
// not the one this build expects. A failure of the device's state, as a missing network is; not
// a broken assumption of the code.
class LoadFailure : public Exception {
public:
    explicit LoadFailure(const std::string &what)
        : Exception(what) {}
};

// An operation failed on local data: storage file, database, other files.
class StorageException : public Exception {
public:
    explicit StorageException(const std::string &what)
        : Exception(what) {}
};

} // namespace qv
