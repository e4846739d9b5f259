#include "Models/Uptime.h"

#include <cmath>

namespace Nimbral {

QString formattedUptime(double seconds)
{
    // Only ever given a real uptime; anything else reads as 0 rather than
    // overflowing the conversion.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const qint64 s = seconds >= 9.0e18 ? Q_INT64_C(9000000000000000000) : static_cast<qint64>(seconds);
    const qint64 d = s / 86400;
    const qint64 h = (s % 86400) / 3600;
    const qint64 m = (s % 3600) / 60;
    if (s >= 86400)
        return QStringLiteral("%1d %2h %3m").arg(d).arg(h).arg(m);
    if (s >= 3600)
        return QStringLiteral("%1h %2m").arg(h).arg(m);
    return QStringLiteral("%1m").arg(m);
}

} // namespace Nimbral
