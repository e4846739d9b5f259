#pragma once

#include "AI/AnomalyFlag.h"
#include "AI/SystemContext.h"
#include "Models/CleanupKind.h"
#include "Models/DiskHealth.h"
#include "Models/HealthReport.h"
#include "Models/ProcessSample.h"
#include "Models/SystemSnapshot.h"

#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// Turns the live records into the rounded, optionally redacted document a
// model reads. Reads nothing itself and keeps no state.
namespace SystemContextBuilder {

struct CleanupSummary {
    struct Entry {
        CleanupKind kind = CleanupKind::userCaches;
        qint64 bytes = 0;
        qint64 items = 0;
    };
    bool scanned = false;
    std::optional<qint64> reclaimableBytes;
    std::optional<QList<Entry>> categories;
};

// With `redact` on, process and disk names become placeholders everywhere in
// the document, the details of the local findings included.
SystemContext build(const SystemSnapshot &snapshot, const QList<double> &cpuHistory, const QList<double> &memHistory,
                    const QList<ProcessSample> &processes, const QList<DiskHealth> &disks,
                    const CleanupSummary &cleanup, std::optional<qint64> adwareCount,
                    std::optional<qint64> startupCount, const HealthReport &health,
                    const QList<AnomalyFlag> &localFindings, const QString &locale, bool redact);

} // namespace SystemContextBuilder

} // namespace Nimbral
