#pragma once

#include "AI/AnomalyFlag.h"
#include "Models/DiskHealth.h"
#include "Models/ProcessSample.h"
#include "Models/SystemSnapshot.h"

#include <QList>

#include <optional>

namespace Nimbral {

// Fixed local rules that flag anomalies before any model is asked. Pure: the
// result depends only on the arguments.
namespace AnomalyHeuristics {

// Histories are fractions from 0 to 1; `processes` is busiest first.
QList<AnomalyFlag> detect(const SystemSnapshot &snapshot, const QList<double> &cpuHistory,
                          const QList<double> &memHistory, const QList<ProcessSample> &processes,
                          std::optional<qint64> reclaimableBytes, const QList<DiskHealth> &disks);

} // namespace AnomalyHeuristics

} // namespace Nimbral
