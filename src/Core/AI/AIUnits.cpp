/*
 * Rounds and converts the advisor's numbers, and every path ends in a finiteness check, so NaN or
 * infinity reads 0.
 */
#include "AI/AIUnits.h"

#include <algorithm>
#include <cmath>

namespace Nimbral::AIUnits {

namespace {
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }
} // namespace

qint64 rounded(double value)
{
    const double whole = std::round(value);
    // 9e18 stays below the qint64 limit of about 9.22e18, so the cast cannot overflow: 2.5 gives
    // 3, -2.5 gives -3 and 1e19 gives 0.
    if (!std::isfinite(whole) || std::fabs(whole) >= 9.0e18)
        return 0;
    return static_cast<qint64>(whole);
}

double oneDecimal(double value) { return finiteOrZero(std::round(value * 10.0) / 10.0); }

double twoDecimals(double value) { return finiteOrZero(std::round(value * 100.0) / 100.0); }

qint64 percent(double fraction) { return rounded(fraction * 100.0); }

// 1610612736 bytes gives 1.5, and megabytes(1572864) gives 2.
double gigabytes(qint64 bytes) { return oneDecimal(static_cast<double>(bytes) / 1073741824.0); }

qint64 megabytes(qint64 bytes) { return rounded(static_cast<double>(bytes) / 1048576.0); }

} // namespace Nimbral::AIUnits
