#pragma once

#include <sys/prctl.h>
#include <sys/resource.h>

namespace qv {

// The process holds the decrypted store and the signing keys in memory: a crash must not write
// them into a core file, nor may another process of the same user read them through ptrace or
// /proc/<pid>/mem.
inline void disableCoreDumps() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

} // namespace qv
