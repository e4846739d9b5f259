#pragma once

#include "Models/ProcessSample.h"

#include <QList>
#include <QSet>

#include <utility>

namespace Nimbral {

// A process as the system tells it apart: a pid with its start time.
using ProcessIdentity = std::pair<qint32, quint64>;

// The busiest processes, and every process that ran at that moment.
struct ProcessListing {
    QList<ProcessSample> busiest;
    QSet<ProcessIdentity> running;
};

// Lists the busiest processes. `ProcessMonitor` reads the real system;
// tests of its callers put a fake in its place.
class ProcessSampler {
public:
    virtual ~ProcessSampler() = default;

    // At most `limit` samples, busiest first; empty when `limit` <= 0.
    // Blocks while it reads, so callers run it off the GUI thread.
    virtual QList<ProcessSample> topProcesses(int limit) = 0;

    // The busiest as `topProcesses` gives them, with every process running
    // then; a lister that tells only the busiest knows only they run.
    virtual ProcessListing listing(int limit)
    {
        ProcessListing listing{topProcesses(limit), {}};
        for (const ProcessSample &sample : std::as_const(listing.busiest))
            listing.running.insert({sample.pid, sample.startTime});
        return listing;
    }

    // Whether the first listing only primes the figures (every process at
    // 0 %) and is not worth showing.
    virtual bool needsPriming() const { return false; }
};

} // namespace Nimbral
