#pragma once

#include <QtGlobal>

namespace Nimbral {

// The memory make-up of one sample, in bytes.
struct MemoryBreakdown {
    qint64 total = 0;      // installed memory
    qint64 used = 0;       // in use
    qint64 app = 0;        // used by applications
    qint64 wired = 0;      // cannot be paged out
    qint64 compressed = 0; // held by the compressor
    qint64 free = 0;       // not in use
};

} // namespace Nimbral
