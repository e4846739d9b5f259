#pragma once

#include <QString>

namespace Nimbral {

// Seconds as "Nd Nh Nm", "Nh Nm" or "Nm" (letters not localised).
QString formattedUptime(double seconds);

} // namespace Nimbral
