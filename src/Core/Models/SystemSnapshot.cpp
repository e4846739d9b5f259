/*
 * Derives boot-volume usage from a snapshot the way df reports it, treating negative free or
 * reserved counts as zero and keeping the percent within 0 to 100.
 */
#include "Models/SystemSnapshot.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Nimbral {

qint64 diskUsedBytes(const SystemSnapshot &snapshot)
{
    // Example: total 100, free 30, reserved 10 gives 60 used; the outer max gives 0 when free plus
    // reserved exceed total.
    return std::max<qint64>(0, snapshot.diskTotal - std::max<qint64>(0, snapshot.diskFree)
                                   - std::max<qint64>(0, snapshot.diskReserved));
}

int diskUsedPercent(const SystemSnapshot &snapshot)
{
    if (snapshot.diskTotal < 1)
        return 0;
    const auto used = static_cast<quint64>(diskUsedBytes(snapshot));
    // Reserved blocks are left out of the denominator: in the example, 60 over 90.
    const quint64 reachable = used + static_cast<quint64>(std::max<qint64>(0, snapshot.diskFree));
    if (reachable == 0)
        return 0;
    // Rounded up, as df does: one byte past a threshold is past it.
    if (used > std::numeric_limits<quint64>::max() / 100)
        return int(std::min(100.0, std::ceil(double(used) / double(reachable) * 100.0)));
    // Reached only when used*100 cannot overflow 64 bits; larger values take the floating-point
    // path above.
    const quint64 scaled = used * 100;
    // Integer ceiling: 6000 / 90 is 66 remainder 60, so 67.
    return int(std::min<quint64>(100, scaled / reachable + (scaled % reachable != 0 ? 1 : 0)));
}

// A percent of 67 gives 0.67, so the fraction always matches the whole percent.
double diskUsedFraction(const SystemSnapshot &snapshot) { return diskUsedPercent(snapshot) / 100.0; }

} // namespace Nimbral
