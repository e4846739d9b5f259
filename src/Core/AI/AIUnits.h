#pragma once

#include <QtGlobal>

namespace Nimbral {

// The coarse numbers the advisor hands to a model: halves round away from
// zero, GB is 2^30 bytes, MB is 2^20 bytes. A value that is not finite or
// does not fit reads 0, so a document never carries a broken number.
namespace AIUnits {

qint64 rounded(double value);
double oneDecimal(double value);
double twoDecimals(double value);
// Fraction (0 to 1) as a rounded whole percentage.
qint64 percent(double fraction);
// Bytes as gibibytes with one decimal.
double gigabytes(qint64 bytes);
// Bytes as whole mebibytes.
qint64 megabytes(qint64 bytes);

} // namespace AIUnits

} // namespace Nimbral
