/*
 * Keeps only the newest report, under a mutex shared by the worker and the main thread. take
 * empties the slot, so each report is read at most once.
 */
#include "ProgressRelay.h"

#include <QMutexLocker>

#include <cmath>
#include <utility>

namespace Nimbral {

int ProgressRelay::wholePercent(double fraction)
{
    if (!std::isfinite(fraction) || fraction <= 0.0)
        return 0;
    // For example, 0.999 gives int(99.9) = 99, so 100 shows only once the fraction reaches 1.
    return fraction >= 1.0 ? 100 : int(fraction * 100.0);
}

void ProgressRelay::post(double fraction, const QString &message)
{
    QMutexLocker lock(&m_mutex);
    m_latest = Report{fraction, message};
}

std::optional<ProgressRelay::Report> ProgressRelay::take()
{
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_latest, std::nullopt);
}

} // namespace Nimbral
