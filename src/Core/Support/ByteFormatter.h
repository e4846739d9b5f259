#pragma once

#include <QLocale>
#include <QString>

namespace Nimbral {

// Byte counts as the platform's file-size formatter writes them: decimal
// units (1 KB = 1000 bytes), whole kilobytes, one decimal for megabytes, two
// from gigabytes up, trailing zeros dropped, the locale's decimal separator.
// "Zero KB", "1 byte", "999 bytes", "42 MB", "245.3 GB" (Spanish "245,3 GB").
namespace ByteFormatter {

QString format(qint64 bytes, const QLocale &locale);

} // namespace ByteFormatter

} // namespace Nimbral
