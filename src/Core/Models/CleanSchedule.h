#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// How often the scheduled auto-clean runs; the raw value is the case name.
enum class CleanSchedule {
    off,
    daily,
    weekly,
    monthly,
};

QString toString(CleanSchedule schedule);
// Exact, case-sensitive match of a raw value; anything else gives no schedule.
std::optional<CleanSchedule> cleanScheduleFromString(const QString &raw);
// All schedules in declaration order.
const QList<CleanSchedule> &allCleanSchedules();
// Seconds between two runs; none for `off`. A month is a fixed 30 days.
std::optional<qint64> intervalSeconds(CleanSchedule schedule);

} // namespace Nimbral
