/*
 * Converts a size in decimal megabytes to whole bytes, kept within the qint64 range.
 */
#include "Support/SizeThreshold.h"

#include <cmath>
#include <limits>

namespace Nimbral::SizeThreshold {

qint64 fromMegabytes(double megabytes)
{
    if (std::isnan(megabytes) || megabytes <= 0)
        return 0;
    const double bytes = megabytes * 1'000'000.0;
    // Written negated so that infinity also maps to the maximum.
    if (!(bytes < 9.2e18))
        return std::numeric_limits<qint64>::max();
    return qint64(bytes);
}

} // namespace Nimbral::SizeThreshold
