/*
 * Checks the metrics records. Uptime text is tested across the minute, hour and day boundaries and
 * for out-of-range input. ThermalLevel is tested for its raw text, case names, parsing and
 * hashing. ProcessSample equality and hashing must use every field, and signed zeros must count as
 * equal. SystemSnapshot and its optional battery must copy by value, and a default snapshot must
 * be neutral. Each test is self-contained.
 */
#include "Models/DiskHealth.h"
#include "Models/ProcessSample.h"
#include "Models/SystemSnapshot.h"

#include <gtest/gtest.h>

#include <QSet>

#include <limits>

using namespace Nimbral;

TEST(UptimeTextTest, FormatsDaysHoursAndMinutes)
{
    // Fractions of a minute are dropped, not rounded, so 59.9 gives "0m". Hours appear from 3600
    // on, and days from 86400 on, with the lower units always written. For example, 1000000 s is
    // 11 days (950400 s) with 49600 s left, which is 13 h (46800 s) with 2800 s left, which is 46
    // min: "11d 13h 46m".
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "0m"},
        {59, "0m"},
        {59.9, "0m"},
        {60, "1m"},
        {3599, "59m"},
        {3600, "1h 0m"},
        {3660.99, "1h 1m"},
        {86399, "23h 59m"},
        {86400, "1d 0h 0m"},
        {90061, "1d 1h 1m"},
        {1000000, "11d 13h 46m"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formattedUptime(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(UptimeTextTest, OutOfRangeInputDoesNotFail)
{
    // Negative, NaN, infinite and huge inputs only need to produce some non-empty text; the exact
    // text is not checked.
    for (double bad : {-5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_FALSE(formattedUptime(bad).isEmpty()) << bad;
}

TEST(ThermalLevelTest, RawValuesCaseNamesAndParsing)
{
    // Each row pairs a level with its raw display text and its lower-case case name; only the raw
    // text parses.
    const struct {
        ThermalLevel level;
        const char *raw;
        const char *caseName;
    } cases[] = {
        {ThermalLevel::nominal, "Normal", "nominal"},
        {ThermalLevel::fair, "Fair", "fair"},
        {ThermalLevel::serious, "Serious", "serious"},
        {ThermalLevel::critical, "Critical", "critical"},
    };
    // The loop compares by index, so allThermalLevels must list exactly these four in this order.
    ASSERT_EQ(allThermalLevels().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        EXPECT_EQ(allThermalLevels()[qsizetype(i)], c.level);
        EXPECT_EQ(toString(c.level), QString::fromLatin1(c.raw));
        EXPECT_EQ(caseName(c.level), QString::fromLatin1(c.caseName));
        EXPECT_EQ(thermalLevelFromString(QString::fromLatin1(c.raw)), c.level);
        // With the same seed, a level hashes like its raw text.
        EXPECT_EQ(qHash(c.level, 3), qHash(QString::fromLatin1(c.raw), 3));
    }
    // Case names and near misses are not raw values.
    for (const char *bad : {"nominal", "normal", "NORMAL", "fair", " Fair", "Critical ", ""})
        EXPECT_FALSE(thermalLevelFromString(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(ProcessSampleTest, EqualityCoversEveryFieldAndIdentityIsPid)
{
    const ProcessSample base{123, QStringLiteral("worker"), 12.5, 4096};
    // Each entry differs from base in exactly one of the four constructor values, and each must
    // compare unequal to base.
    const ProcessSample changed[] = {
        {124, QStringLiteral("worker"), 12.5, 4096},
        {123, QStringLiteral("worker2"), 12.5, 4096},
        {123, QStringLiteral("worker"), 13.0, 4096},
        {123, QStringLiteral("worker"), 12.5, 8192},
    };
    EXPECT_EQ(base, (ProcessSample{123, QStringLiteral("worker"), 12.5, 4096}));
    EXPECT_EQ(qHash(base, 1), qHash(ProcessSample{123, QStringLiteral("worker"), 12.5, 4096}, 1));
    for (const ProcessSample &other : changed)
        EXPECT_NE(base, other) << other.pid << other.name.toStdString();
    // A later reading of the same process: different value, same identity.
    EXPECT_EQ(changed[2].pid, base.pid);

    // base is listed twice but the set stores it once, giving 5 elements. This requires hashing
    // and equality to agree on every field.
    QSet<ProcessSample> set{base, changed[0], changed[1], changed[2], changed[3], base};
    EXPECT_EQ(set.size(), 5);
}

TEST(ProcessSampleTest, SignedZeroCpuHashesAlike)
{
    // 0.0 and -0.0 compare equal as doubles, so the samples must compare equal and hash alike.
    const ProcessSample positive{7, QStringLiteral("idle"), 0.0, 10};
    const ProcessSample negative{7, QStringLiteral("idle"), -0.0, 10};
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(qHash(positive, 99), qHash(negative, 99));
}

TEST(MetricsRecordsTest, RecordsAreIndependentCopies)
{
    SystemSnapshot a;
    a.perCoreUsage = {0.1, 0.2};
    a.loadAverage = {1, 2, 3};
    a.battery = BatteryInfo{true, false, true, 80, 12, 95, QStringLiteral("Normal"), 30.5};
    // b is changed after the copy, in its per-core list, its load average and its battery
    // condition. a must keep its own values, so both containers and the optional battery are
    // copied.
    SystemSnapshot b = a;
    b.perCoreUsage[0] = 0.9;
    b.loadAverage[1] = 7;
    b.battery->condition = QStringLiteral("Service Recommended");
    EXPECT_EQ(a.perCoreUsage[0], 0.1);
    EXPECT_EQ(a.loadAverage[1], 2);
    EXPECT_EQ(a.battery->condition, QStringLiteral("Normal"));

    // A default snapshot is the neutral one: nothing read, no battery.
    const SystemSnapshot blank;
    // A default snapshot reads zero CPU, has an empty per-core list, is nominal thermally and has
    // no battery.
    EXPECT_EQ(blank.cpuUsage, 0);
    EXPECT_TRUE(blank.perCoreUsage.isEmpty());
    EXPECT_EQ(blank.thermal, ThermalLevel::nominal);
    EXPECT_FALSE(blank.battery.has_value());
}
