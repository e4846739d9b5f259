/*
 * Converts a CleanSchedule to and from its raw name and gives the seconds between runs.
 */
#include "Models/CleanSchedule.h"

namespace Nimbral {

QString toString(CleanSchedule schedule)
{
    switch (schedule) {
    case CleanSchedule::off: return QStringLiteral("off");
    case CleanSchedule::daily: return QStringLiteral("daily");
    case CleanSchedule::weekly: return QStringLiteral("weekly");
    case CleanSchedule::monthly: return QStringLiteral("monthly");
    }
    // This point is reached only for a value outside the enum, which gives an empty string.
    return {};
}

std::optional<CleanSchedule> cleanScheduleFromString(const QString &raw)
{
    // Parsing compares against every case's string, so the switch and the list must both cover
    // each case.
    for (CleanSchedule schedule : allCleanSchedules()) {
        if (toString(schedule) == raw)
            return schedule;
    }
    return std::nullopt;
}

const QList<CleanSchedule> &allCleanSchedules()
{
    static const QList<CleanSchedule> schedules{
        CleanSchedule::off, CleanSchedule::daily, CleanSchedule::weekly, CleanSchedule::monthly};
    return schedules;
}

std::optional<qint64> intervalSeconds(CleanSchedule schedule)
{
    switch (schedule) {
    case CleanSchedule::off: return std::nullopt;
    // A day is 24 × 3600 = 86,400 s, a week 7 days = 604,800 s, and a month 30 days = 2,592,000 s.
    case CleanSchedule::daily: return 86'400;
    case CleanSchedule::weekly: return 604'800;
    case CleanSchedule::monthly: return 2'592'000;
    }
    return std::nullopt;
}

} // namespace Nimbral
