#pragma once

#include "Models/SystemSnapshot.h"
#include "Support/TextFormatter.h"

#include <QColor>
#include <QString>

namespace Nimbral {

// The figure rules the monitoring screens share: whole percents, the load
// and battery colours, the disk fraction and the purgeable clause. Readers can
// hand over 0/0, so every double is made finite before it becomes an integer.
namespace MonitorFigures {

// The text of a format key filled with the arguments, in the current language.
QString format(const QString &key, const QList<FormatArg> &args);
// A non-finite value counts as 0.
double finite(double value);
// Rounded half away from zero.
qint64 rounded(double value);
// value x 100, rounded half away from zero.
qint64 roundedPercent(double fraction);
// value x 100, cut toward zero.
qint64 truncatedPercent(double fraction);
// Success below 0.6, warning below 0.85, danger from there; not a number is success.
QColor loadColor(double fraction);
// Battery health: success above 79, warning from 60, danger below.
QColor healthColor(int percent);
// The faint white of tracks and free space; black on a light palette, where
// white would not show.
QColor overlay(double alpha);
// Used part of the boot volume, 0 when the total is unknown.
double diskFraction(const SystemSnapshot &snapshot);
// Free part of the boot volume, what a bar under a "free" figure fills; 0
// when the total is unknown.
double diskFreeFraction(const SystemSnapshot &snapshot);
// Degrees Celsius with one decimal, in the current language ("31,5 °C").
QString temperatureText(double celsius);
// " · " and the purgeable amount from 100 MiB up, else empty.
QString purgeableClause(const SystemSnapshot &snapshot);

constexpr qint64 purgeableThreshold = 104'857'600;

} // namespace MonitorFigures

} // namespace Nimbral
