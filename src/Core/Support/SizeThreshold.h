#pragma once

#include <QtGlobal>

namespace Nimbral::SizeThreshold {

// Bytes of a minimum size given in decimal megabytes (1 MB = 1,000,000
// bytes), cut toward zero. Below 0 or not a number counts as 0; infinity,
// or more than any file can hold, as a threshold no file reaches.
qint64 fromMegabytes(double megabytes);

} // namespace Nimbral::SizeThreshold
