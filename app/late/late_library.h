#pragma once

#include "platform/support/errors.h"

namespace qv {

// A private library of the app that is loaded at its first use could not be loaded, or is not
// the one this build expects. The text names the library and the reason.
class LateLibraryFailure : public LoadFailure {
public:
    using LoadFailure::LoadFailure;
};

// The entry `symbol` of the app's private library `fileName`, which sits beside the app's other
// private libraries (found through the embedder of the running process, never through the
// loader's search path). The library is loaded at the first call and stays loaded. Throws
// LateLibraryFailure; a failed load is tried again at the next call.
void *lateLibraryEntry(const char *fileName, const char *symbol);

} // namespace qv
