#pragma once

#include "Models/ThreatFinding.h"
#include "Models/CleanupCategory.h"
#include "Models/CleanupKind.h"
#include "Models/DiskHealth.h"
#include "Models/ProcessSample.h"
#include "Models/SystemSnapshot.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace Nimbral {

// One login agent as the advisor's startup tool reports it.
struct StartupEntry {
    QString label;
    QString program;
};

// Where the advisor's tools read the machine from. The live values come from
// the metrics centre and the application state, which the caller owns; the
// readers and scanners are blocking calls that the tools run off the main
// thread. Tests hand in fixed values.
struct AdvisorSources {
    std::function<SystemSnapshot()> snapshot;
    // Busiest first.
    std::function<QList<ProcessSample>()> processes;
    // The last cleanup scan's reclaimable amount; absent when unknown or when
    // the application state is gone.
    std::function<std::optional<qint64>()> lastReclaimable;
    std::function<QList<DiskHealth>()> readDisks;
    std::function<QList<CleanupCategory>(const QList<CleanupKind> &)> scanCleanup;
    std::function<QList<ThreatFinding>()> scanAdware;
    std::function<QList<StartupEntry>()> listStartupItems;
    // Hide process names, disk names and the home folder from the model.
    bool redact = true;

    // The machine's own readers and scanners around the given live values,
    // with redaction as the user set it.
    static AdvisorSources system(std::function<SystemSnapshot()> snapshot,
                                 std::function<QList<ProcessSample>()> processes,
                                 std::function<std::optional<qint64>()> lastReclaimable);
};

// The user's launch items the session starts at login, in listing order,
// each labelled by its label (else its file name without extension) with its
// program (a non-empty program, else the first argument). Files that cannot
// be read are still listed.
QList<StartupEntry> listLoginAgents();

} // namespace Nimbral
