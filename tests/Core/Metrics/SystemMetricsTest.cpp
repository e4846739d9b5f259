/*
 * Tests SystemMetrics snapshots read from a sandbox copy of /proc, /sys and a volume folder. CPU
 * use per core and overall comes from the difference between two /proc/stat readings. Memory
 * breakdown and memory pressure come from meminfo and pressure/memory, the thermal level from the
 * trip points of the thermal zones, and uptime and volume size from their own sources.
 * SystemMetrics keeps the CPU counters of the previous call, so every CPU test first takes a
 * priming snapshot on the same object; other tests build a fresh SystemMetrics for each case.
 * Further tests compare against free and df on the real machine, and check the disk usage helpers
 * on readings made by VolumeCapacity::fromStatvfs.
 */
#include "Metrics/SystemMetrics.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/statvfs.h>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;

namespace {

// Eight counters in /proc/stat column order. With zero defaults, a four-value brace list fills
// user, nice, system and idle.
struct CoreTicks {
    qint64 user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
};

// Writes a cpuN line for each core: its eight counters, then two zero guest columns, followed by
// lines that are not about the processor.
QByteArray statText(const QList<CoreTicks> &cores)
{
    // The aggregate line carries nonsense on purpose: it must not be read as a core.
    QByteArray text = "cpu  999999 0 999999 0 0 0 0 0 0 0\n";
    for (int i = 0; i < cores.size(); ++i) {
        const CoreTicks &c = cores[i];
        text += "cpu" + QByteArray::number(i);
        for (qint64 v : {c.user, c.nice, c.system, c.idle, c.iowait, c.irq, c.softirq, c.steal, qint64(0), qint64(0)})
            text += ' ' + QByteArray::number(v);
        text += '\n';
    }
    // Lines that are not about cpu, which the reader must pass over.
    text += "intr 12345 0 0\nctxt 42\nbtime 1700000000\nprocs_running 1\n";
    return text;
}

// A /proc and /sys copy under the sandbox that each test fills as it needs.
class SystemMetricsFixture : public ::testing::Test {
protected:
    // Every test builds its own tree, also when one process runs them all.
    void SetUp() override { TestEnvironment::reset(); }

    FixtureTree tree{TestEnvironment::tmp()};

    // Roots in constructor order: proc, then sys, then the boot volume.
    SystemMetrics::Sources sources() const
    {
        return {tree.path(QStringLiteral("proc")), tree.path(QStringLiteral("sys")), tree.path(QStringLiteral("volume"))};
    }
    void writeStat(const QList<CoreTicks> &cores) { tree.fileWithContent(QStringLiteral("proc/stat"), statText(cores)); }
    void write(const QString &relative, const QByteArray &content) { tree.fileWithContent(relative, content); }
    void remove(const QString &relative) { QFile::remove(tree.path(relative)); }
};

constexpr qint64 KiB = 1024;
constexpr qint64 GiB = 1024 * 1024 * 1024;

// wiredParts holds Unevictable, SUnreclaim, KernelStack and PageTables, in that order. MemFree,
// Active, Active(file), SecPageTables and Zswapped get large decoy values that would change the
// expected figures if they were added in.
QByteArray meminfo(qint64 totalKiB, qint64 activeAnon, qint64 inactiveAnon, qint64 wiredParts[4],
                   std::optional<qint64> zswap, qint64 available)
{
    QByteArray t;
    t += "MemTotal:       " + QByteArray::number(totalKiB) + " kB\n";
    t += "MemFree:        1 kB\n";
    t += "MemAvailable:   " + QByteArray::number(available) + " kB\n";
    t += "Active:         999999 kB\n";
    t += "Active(anon):   " + QByteArray::number(activeAnon) + " kB\n";
    t += "Inactive(anon): " + QByteArray::number(inactiveAnon) + " kB\n";
    t += "Active(file):   777777 kB\n";
    t += "Unevictable:    " + QByteArray::number(wiredParts[0]) + " kB\n";
    t += "SUnreclaim:     " + QByteArray::number(wiredParts[1]) + " kB\n";
    t += "KernelStack:    " + QByteArray::number(wiredParts[2]) + " kB\n";
    t += "PageTables:     " + QByteArray::number(wiredParts[3]) + " kB\n";
    t += "SecPageTables:  5555 kB\n";
    if (zswap)
        t += "Zswap:          " + QByteArray::number(*zswap) + " kB\nZswapped:       888888 kB\n";
    t += "HugePages_Total:       0\n";
    return t;
}

} // namespace

// The first snapshot has no earlier counters, so each core reads 0, yet the list already has one
// entry for each core.
TEST_F(SystemMetricsFixture, FirstReadingIsZeroPerCoreThenRealUse)
{
    writeStat({{100, 0, 100, 800}, {0, 0, 0, 1000}});
    SystemMetrics metrics(sources());
    const SystemSnapshot first = metrics.snapshot();
    EXPECT_EQ(first.cpuUsage, 0);
    EXPECT_EQ(first.perCoreUsage, (QList<double>{0, 0}));

    // Core 0: user +30, nice +10, system+irq+softirq+steal +40, idle+iowait +20 -> 80 of 100.
    // Core 1: 0 busy of 100 idle. The mean of the two is unweighted.
    writeStat({{130, 10, 110, 810, 10, 10, 10, 10}, {0, 0, 0, 1100}});
    const SystemSnapshot second = metrics.snapshot();
    ASSERT_EQ(second.perCoreUsage.size(), 2);
    EXPECT_DOUBLE_EQ(second.perCoreUsage[0], 0.8);
    EXPECT_DOUBLE_EQ(second.perCoreUsage[1], 0.0);
    // The overall figure is the mean of the per-core shares: (0.8 + 0.0) / 2.
    EXPECT_DOUBLE_EQ(second.cpuUsage, 0.4);
}

TEST_F(SystemMetricsFixture, CpuEdgeCases)
{
    struct Case {
        const char *what;
        QList<CoreTicks> before, after;
        QList<double> perCore;
        double overall;
    };
    // Unweighted mean: core 0 is 10 busy out of 10 and core 1 is 0 out of 100000, which gives 0.5
    // and not about 0.0001. In the case that nears the int64 limit, user and idle each grow by 50,
    // so the share is 0.5.
    const Case cases[] = {
        {"counters did not move", {{5, 0, 5, 5}}, {{5, 0, 5, 5}}, {0.0}, 0.0},
        {"unweighted mean of 100% and 0%", {{0, 0, 0, 0}, {0, 0, 0, 0}}, {{10, 0, 0, 0}, {0, 0, 0, 100000}}, {1.0, 0.0}, 0.5},
        // idle went backwards (counter wrap): it counts 0, user still counts.
        {"counter went backwards", {{100, 0, 0, 1000}}, {{150, 0, 0, 10}}, {1.0}, 1.0},
        {"user went backwards, idle counts", {{100, 0, 0, 1000}}, {{50, 0, 0, 1100}}, {0.0}, 0.0},
        {"huge counters do not overflow", {{Q_INT64_C(9000000000000000000), 0, 0, 0}}, {{Q_INT64_C(9000000000000000050), 0, 0, 50}}, {0.5}, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeStat(c.before);
        // A new SystemMetrics for each case, primed with the before counters, so no state leaks
        // from one case into the next.
        SystemMetrics metrics(sources());
        metrics.snapshot();
        writeStat(c.after);
        const SystemSnapshot s = metrics.snapshot();
        ASSERT_EQ(s.perCoreUsage.size(), c.perCore.size());
        for (qsizetype i = 0; i < c.perCore.size(); ++i)
            EXPECT_DOUBLE_EQ(s.perCoreUsage[i], c.perCore[i]) << i;
        EXPECT_DOUBLE_EQ(s.cpuUsage, c.overall);
    }
}

TEST_F(SystemMetricsFixture, ProcessorHotPlugStartsOverAndFailedReadKeepsState)
{
    writeStat({{0, 0, 0, 0}, {0, 0, 0, 0}});
    SystemMetrics metrics(sources());
    metrics.snapshot();

    // A third processor comes online: zeros for all three, then real figures.
    writeStat({{50, 0, 0, 50}, {50, 0, 0, 50}, {7, 0, 0, 7}});
    // A change in the number of cores drops the stored counters, and each core reads 0 again, as
    // on a first call.
    EXPECT_EQ(metrics.snapshot().perCoreUsage, (QList<double>{0, 0, 0}));

    // The file goes missing: nothing is read, the stored counters stay.
    remove(QStringLiteral("proc/stat"));
    const SystemSnapshot failed = metrics.snapshot();
    EXPECT_EQ(failed.cpuUsage, 0);
    EXPECT_TRUE(failed.perCoreUsage.isEmpty());

    // The next good reading spans the whole interval since the last good one.
    writeStat({{150, 0, 0, 50}, {50, 0, 0, 150}, {7, 0, 0, 7}});
    const SystemSnapshot after = metrics.snapshot();
    EXPECT_EQ(after.perCoreUsage, (QList<double>{1.0, 0.0, 0.0}));
    // Compared with the three-core reading: core 0 gains 100 user ticks and no idle, giving 1.0.
    // Core 1 gains 100 idle, giving 0.0, and core 2 does not move. The mean is 1/3.
    EXPECT_DOUBLE_EQ(after.cpuUsage, 1.0 / 3.0);
}

TEST_F(SystemMetricsFixture, NoProcessorLinesGiveEmptyReading)
{
    // Only the aggregate line is present, so there is no core to report, on the first call or on
    // the second.
    write(QStringLiteral("proc/stat"), "cpu  1 2 3 4\nintr 0\n");
    SystemMetrics metrics(sources());
    for (int i = 0; i < 2; ++i) {
        const SystemSnapshot s = metrics.snapshot();
        EXPECT_EQ(s.cpuUsage, 0);
        EXPECT_TRUE(s.perCoreUsage.isEmpty());
    }
}

TEST_F(SystemMetricsFixture, MemoryBreakdownFromMeminfo)
{
    struct Case {
        const char *what;
        qint64 totalKiB, activeAnon, inactiveAnon;
        qint64 wired[4];
        std::optional<qint64> zswap;
        qint64 available;
        MemoryBreakdown expected;
    };
    // Ordinary: app is the active plus inactive anon, 3000000 kB. Wired is 10000, and compressed
    // is the Zswap line. Used is their sum, and free is total minus used, whatever MemAvailable
    // says. When the sum is above the total, used is capped at the total and free is 0, while app
    // and the other parts keep the values read.
    const Case cases[] = {
        {"ordinary", 16 * 1024 * 1024, 2000000, 1000000, {1000, 2000, 3000, 4000}, 500000, 9000000,
         {16 * GiB, (3000000 + 10000 + 500000) * KiB, 3000000 * KiB, 10000 * KiB, 500000 * KiB,
          16 * GiB - (3000000 + 10000 + 500000) * KiB}},
        {"no zswap line", 1000, 100, 50, {10, 0, 0, 0}, std::nullopt, 900,
         {1000 * KiB, 160 * KiB, 150 * KiB, 10 * KiB, 0, 840 * KiB}},
        {"MemAvailable beyond MemTotal changes nothing", 1000, 100, 50, {10, 0, 0, 0}, std::nullopt, 5000,
         {1000 * KiB, 160 * KiB, 150 * KiB, 10 * KiB, 0, 840 * KiB}},
        {"raw used beyond total", 1000, 900, 100, {50, 0, 0, 0}, 100, 0,
         {1000 * KiB, 1000 * KiB, 1000 * KiB, 50 * KiB, 100 * KiB, 0}},
        {"raw used exactly total", 1000, 500, 500, {0, 0, 0, 0}, 0, 0,
         {1000 * KiB, 1000 * KiB, 1000 * KiB, 0, 0, 0}},
        {"zero total", 0, 10, 0, {0, 0, 0, 0}, 0, 0, {0, 0, 10 * KiB, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A copy that is not const, because meminfo() takes a non-const array.
        qint64 wired[4] = {c.wired[0], c.wired[1], c.wired[2], c.wired[3]};
        write(QStringLiteral("proc/meminfo"), meminfo(c.totalKiB, c.activeAnon, c.inactiveAnon, wired, c.zswap, c.available));
        const MemoryBreakdown m = SystemMetrics(sources()).snapshot().memory;
        EXPECT_EQ(m.total, c.expected.total);
        EXPECT_EQ(m.used, c.expected.used);
        EXPECT_EQ(m.app, c.expected.app);
        EXPECT_EQ(m.wired, c.expected.wired);
        EXPECT_EQ(m.compressed, c.expected.compressed);
        EXPECT_EQ(m.free, c.expected.free);
    }
}

TEST_F(SystemMetricsFixture, AnonPagesStandInWithoutAnonLruLines)
{
    // Without the Active(anon) and Inactive(anon) lines, app comes from AnonPages: 300 kB. Used is
    // 300 + 20 kB.
    write(QStringLiteral("proc/meminfo"), "MemTotal: 1000 kB\nAnonPages: 300 kB\nKernelStack: 20 kB\n");
    const MemoryBreakdown m = SystemMetrics(sources()).snapshot().memory;
    EXPECT_EQ(m.app, 300 * KiB);
    EXPECT_EQ(m.wired, 20 * KiB);
    EXPECT_EQ(m.used, 320 * KiB);
}

TEST_F(SystemMetricsFixture, UnreadableMeminfoGivesNeutralMemory)
{
    const char *bad[] = {nullptr, "garbage without the total\n", ""};
    for (const char *content : bad) {
        SCOPED_TRACE(content ? content : "missing");
        remove(QStringLiteral("proc/meminfo"));
        if (content)
            write(QStringLiteral("proc/meminfo"), content);
        // Pressure must not be read on this path, even when the file says "full".
        write(QStringLiteral("proc/pressure/memory"), "some avg10=90.00 avg60=0 avg300=0 total=1\nfull avg10=90.00 avg60=0 avg300=0 total=1\n");
        const SystemSnapshot s = SystemMetrics(sources()).snapshot();
        // With no usable meminfo, the total comes from the physical page count times the page
        // size, all of it free.
        const qint64 physical = qint64(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
        EXPECT_EQ(s.memory.total, physical);
        EXPECT_EQ(s.memory.free, physical);
        EXPECT_EQ(s.memory.used, 0);
        EXPECT_EQ(s.memory.app, 0);
        EXPECT_EQ(s.memory.wired, 0);
        EXPECT_EQ(s.memory.compressed, 0);
        EXPECT_EQ(s.memoryPressure, 0);
    }
}

// Only avg10 is used. "some" at 10.00 gives 0.5, and 9.99 gives 0 even with a high avg60. "full"
// at 12.50 gives 1.0, while 9.99 does not. Without a pressure reading, the level is Zswap divided
// by MemTotal.
TEST_F(SystemMetricsFixture, MemoryPressureLevels)
{
    // 2 GiB in zswap of 16 GiB installed: the fallback ratio is 0.125.
    qint64 wired[4] = {0, 0, 0, 0};
    // 2 * 1024 * 1024 kB in zswap is 2 GiB, one eighth of 16 GiB.
    write(QStringLiteral("proc/meminfo"), meminfo(16 * 1024 * 1024, 0, 0, wired, 2 * 1024 * 1024, 0));
    struct Case {
        const char *what;
        std::optional<QByteArray> pressureFile;
        double expected;
    };
    const Case cases[] = {
        {"calm", QByteArray("some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"), 0.0},
        {"some stalls", QByteArray("some avg10=10.00 avg60=1.00 avg300=0.00 total=5\nfull avg10=9.99 avg60=0.00 avg300=0.00 total=0\n"), 0.5},
        {"just below", QByteArray("some avg10=9.99 avg60=50.00 avg300=50.00 total=5\nfull avg10=9.99 avg60=50.00 avg300=0.00 total=0\n"), 0.0},
        {"full stalls", QByteArray("some avg10=40.00 avg60=1.00 avg300=0.00 total=5\nfull avg10=12.50 avg60=0.00 avg300=0.00 total=0\n"), 1.0},
        {"only a some line", QByteArray("some avg10=11.00 avg60=0.00 avg300=0.00 total=0\n"), 0.5},
        {"no pressure file", std::nullopt, 0.125},
        {"unparsable pressure file", QByteArray("nothing here\n"), 0.125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        remove(QStringLiteral("proc/pressure/memory"));
        if (c.pressureFile)
            write(QStringLiteral("proc/pressure/memory"), *c.pressureFile);
        EXPECT_DOUBLE_EQ(SystemMetrics(sources()).snapshot().memoryPressure, c.expected);
    }
}

TEST_F(SystemMetricsFixture, PressureFallbackWithZeroTotalIsZero)
{
    write(QStringLiteral("proc/meminfo"), "MemTotal: 0 kB\nZswap: 100 kB\n");
    // A zero total gives a fallback of 0, not a division by zero.
    EXPECT_EQ(SystemMetrics(sources()).snapshot().memoryPressure, 0);
}

TEST_F(SystemMetricsFixture, ThermalLevelFromTripPoints)
{
    struct Zone {
        qint64 temp;
        QList<std::pair<const char *, qint64>> trips;
    };
    struct Case {
        const char *what;
        QList<Zone> zones;
        ThermalLevel expected;
    };
    // Temperatures are in millidegrees. Passive, hot and critical map to fair, serious and
    // critical, and only once reached. Active trips and trip temperatures of 0 or below do not
    // count. With several zones, the highest level wins.
    const Case cases[] = {
        {"no zones", {}, ThermalLevel::nominal},
        {"below every trip", {{40000, {{"passive", 80000}, {"hot", 90000}, {"critical", 100000}}}}, ThermalLevel::nominal},
        {"passive reached", {{80000, {{"passive", 80000}, {"critical", 100000}}}}, ThermalLevel::fair},
        {"hot reached", {{95000, {{"passive", 80000}, {"hot", 90000}, {"critical", 100000}}}}, ThermalLevel::serious},
        {"critical reached", {{101000, {{"passive", 80000}, {"hot", 90000}, {"critical", 100000}}}}, ThermalLevel::critical},
        {"active trips do not count", {{70000, {{"active", 50000}}}}, ThermalLevel::nominal},
        {"disabled trip at 0 ignored", {{30000, {{"critical", 0}, {"passive", -273000}}}}, ThermalLevel::nominal},
        {"zone without trips", {{120000, {}}}, ThermalLevel::nominal},
        {"hottest zone decides", {{50000, {{"critical", 100000}}}, {95000, {{"hot", 90000}}}}, ThermalLevel::serious},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The sys tree is removed for each case, so zones from an earlier case do not carry over.
        QDir(tree.path(QStringLiteral("sys"))).removeRecursively();
        tree.dir(QStringLiteral("sys/class/thermal"));
        // cooling_device0 is a folder in the thermal class that is not a thermal_zone.
        tree.dir(QStringLiteral("sys/class/thermal/cooling_device0"));
        for (int z = 0; z < c.zones.size(); ++z) {
            const QString zone = QStringLiteral("sys/class/thermal/thermal_zone%1/").arg(z);
            write(zone + QStringLiteral("temp"), QByteArray::number(c.zones[z].temp) + '\n');
            write(zone + QStringLiteral("type"), "acpitz\n");
            for (int t = 0; t < c.zones[z].trips.size(); ++t) {
                write(zone + QStringLiteral("trip_point_%1_type").arg(t), QByteArray(c.zones[z].trips[t].first) + '\n');
                write(zone + QStringLiteral("trip_point_%1_temp").arg(t), QByteArray::number(c.zones[z].trips[t].second) + '\n');
            }
        }
        EXPECT_EQ(SystemMetrics(sources()).snapshot().thermal, c.expected);
    }
}

TEST_F(SystemMetricsFixture, NothingReadableGivesNeutralSnapshot)
{
    // Every root points at an empty or missing folder.
    const SystemSnapshot s = SystemMetrics(sources()).snapshot();
    EXPECT_EQ(s.cpuUsage, 0);
    EXPECT_TRUE(s.perCoreUsage.isEmpty());
    EXPECT_EQ(s.diskTotal, 0);
    EXPECT_EQ(s.diskFree, 0);
    EXPECT_EQ(s.diskPurgeable, 0);
    EXPECT_EQ(s.thermal, ThermalLevel::nominal);
    EXPECT_EQ(s.uptime, 0);
    EXPECT_FALSE(s.battery.has_value());
}

TEST_F(SystemMetricsFixture, UptimeAndVolumeFromTheirSources)
{
    // Uptime is the first field, in seconds with a fraction.
    write(QStringLiteral("proc/uptime"), "90061.25 1234.00\n");
    tree.dir(QStringLiteral("volume"));
    const SystemSnapshot s = SystemMetrics(sources()).snapshot();
    EXPECT_DOUBLE_EQ(s.uptime, 90061.25);

    struct statvfs info {};
    ASSERT_EQ(::statvfs(QFile::encodeName(tree.path(QStringLiteral("volume"))).constData(), &info), 0);
    // Total size is f_blocks times f_frsize of the sandbox volume.
    EXPECT_EQ(s.diskTotal, qint64(info.f_blocks) * qint64(info.f_frsize));
    EXPECT_GT(s.diskTotal, 0);
    EXPECT_GE(s.diskFree, 0);
    EXPECT_LE(s.diskFree, s.diskTotal);
    EXPECT_EQ(s.diskPurgeable, 0); // no purgeable space on Linux
}

// ---- the real machine: values are read, never how busy the machine is ----

namespace {
// Standard output only. Returns an empty string when the program does not finish within 10 s, and
// also when it cannot start.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TEST(SystemMetricsMachineTest, MatchesTheSystemTools)
{
    // Default sources point at the real machine. The first snapshot only primes the CPU counters.
    SystemMetrics metrics;
    metrics.snapshot();
    const SystemSnapshot s = metrics.snapshot();

    EXPECT_EQ(s.perCoreUsage.size(), ::sysconf(_SC_NPROCESSORS_ONLN));
    for (double use : s.perCoreUsage) {
        EXPECT_GE(use, 0.0);
        EXPECT_LE(use, 1.0);
    }
    EXPECT_GE(s.cpuUsage, 0.0);
    EXPECT_LE(s.cpuUsage, 1.0);

    // "Mem:" line of free -b: total is the second column.
    const QStringList freeLines = run(QStringLiteral("free"), {QStringLiteral("-b")}).split(u'\n');
    qint64 freeTotal = -1;
    for (const QString &line : freeLines) {
        if (line.startsWith(QLatin1String("Mem:")))
            freeTotal = line.split(u' ', Qt::SkipEmptyParts).value(1).toLongLong();
    }
    EXPECT_EQ(s.memory.total, freeTotal);
    EXPECT_LE(s.memory.used, s.memory.total);
    // Used plus free must add up to the total exactly.
    EXPECT_EQ(s.memory.used + s.memory.free, s.memory.total);

    const QStringList dfLines = run(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=size"), QStringLiteral("/")})
                                    .split(u'\n', Qt::SkipEmptyParts);
    // A header line and a value line.
    ASSERT_EQ(dfLines.size(), 2);
    EXPECT_EQ(s.diskTotal, dfLines[1].trimmed().toLongLong());

    EXPECT_GT(s.uptime, 0);
    EXPECT_GE(s.memoryPressure, 0.0);
    EXPECT_LE(s.memoryPressure, 1.0);
}

// ---- the volume as df shows it to a user ----

TEST(DiskUsageTest, BlocksKeptForTheAdministratorAreNeitherUsedNorFree)
{
    struct Case {
        const char *name;
        unsigned long frsize, bsize;
        fsblkcnt_t blocks, bfree, bavail;
        qint64 used; // bytes
        int percent;
    };
    // Used is f_blocks minus f_bfree, and the percent is used out of used plus f_bavail, rounded
    // up. Five percent: 550 / 950 = 57.9, which gives 58. One block: 1 / 1000000 still gives 1.
    const Case cases[] = {
        // 91 blocks in use, 290 the user may still write, 619 kept back: df
        // says 24 %, where counting the kept blocks as used said 71 %.
        {"large reservation", 4096, 4096, 1000, 909, 290, 91 * 4096, 24},
        {"no reservation", 4096, 4096, 1000, 500, 500, 500 * 4096, 50},
        {"the usual five percent", 4096, 4096, 1000, 450, 400, 550 * 4096, 58},
        {"a block in use is a percent", 512, 4096, 1'000'000, 999'999, 999'999, 512, 1},
        {"full to the user, room left for root", 4096, 4096, 1000, 50, 0, 950 * 4096, 100},
        {"empty", 4096, 4096, 1000, 1000, 1000, 0, 0},
        {"no fragment size: the block size counts", 0, 1024, 100, 60, 40, 40 * 1024, 50},
        {"no blocks at all", 4096, 4096, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct statvfs info {};
        info.f_frsize = c.frsize;
        info.f_bsize = c.bsize;
        info.f_blocks = c.blocks;
        info.f_bfree = c.bfree;
        info.f_bavail = c.bavail;
        const VolumeCapacity::Reading reading = VolumeCapacity::fromStatvfs(info);
        SystemSnapshot s;
        s.diskTotal = qint64(reading.total);
        s.diskFree = qint64(reading.available);
        s.diskReserved = qint64(reading.reserved);
        // When f_frsize is 0, sizes are counted in f_bsize units.
        const qint64 unit = c.frsize ? c.frsize : c.bsize;
        EXPECT_EQ(s.diskTotal, qint64(c.blocks) * unit);
        EXPECT_EQ(s.diskFree, qint64(c.bavail) * unit);
        EXPECT_EQ(diskUsedBytes(s), c.used);
        EXPECT_EQ(diskUsedPercent(s), c.percent);
        // The fraction is exactly the percent divided by 100.
        EXPECT_DOUBLE_EQ(diskUsedFraction(s), c.percent / 100.0);
    }
}

TEST(DiskUsageTest, TheVolumeReadsAsDfShowsIt)
{
    // The volume of the test's own folder, read around one df run: other
    // writers may move it between the readings, never outside them.
    const QString folder = TestEnvironment::tmp();
    SystemMetrics::Sources sources;
    sources.bootVolume = folder;
    SystemMetrics metrics(sources);
    // Two snapshots taken around the df run bound the percent that df may show.
    const SystemSnapshot before = metrics.snapshot();
    const QStringList dfLines =
        run(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=pcent"), folder}).split(u'\n', Qt::SkipEmptyParts);
    const SystemSnapshot after = metrics.snapshot();
    ASSERT_EQ(dfLines.size(), 2);
    // chopped(1) removes the trailing percent sign before the value is read as an integer.
    const int df = dfLines[1].trimmed().chopped(1).toInt();
    ASSERT_GT(before.diskTotal, 0);
    EXPECT_GE(df, std::min(diskUsedPercent(before), diskUsedPercent(after)));
    EXPECT_LE(df, std::max(diskUsedPercent(before), diskUsedPercent(after)));
}
