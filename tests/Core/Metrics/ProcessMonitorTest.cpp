#include "Metrics/ProcessMonitor.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;

namespace {

QByteArray statLine(qint32 pid, const QByteArray &name, quint64 utime, quint64 stime, quint64 start, quint64 rss = 250)
{
    // Fields 3-13, then utime stime, 16-21, starttime, vsize, rss, then the rest.
    return QByteArray::number(pid) + " (" + name + ") S 1 1 1 0 -1 4194560 100 0 0 0 " + QByteArray::number(utime) + ' '
        + QByteArray::number(stime) + " 0 0 20 0 1 0 " + QByteArray::number(start)
        + " 1000000 " + QByteArray::number(rss) + " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

class ProcessTableFixture : public ::testing::Test {
protected:
    // Every test builds its own tree, also when one process runs them all.
    void SetUp() override { TestEnvironment::reset(); }

    FixtureTree tree{TestEnvironment::tmp()};
    qint64 nowNs = 1'000'000'000;
    static constexpr qint32 ownPid = 4242;

    ProcessMonitor monitor()
    {
        return ProcessMonitor(tree.path(QStringLiteral("proc")), ownPid, [this] { return nowNs; });
    }
    void process(qint32 pid, const QByteArray &name, quint64 ticks, quint64 start = 500, quint64 residentPages = 10)
    {
        const QString dir = QStringLiteral("proc/%1/").arg(pid);
        tree.fileWithContent(dir + QStringLiteral("stat"), statLine(pid, name, ticks, 0, start, residentPages));
        tree.fileWithContent(dir + QStringLiteral("status"), "Name:\tdecoy\n");
    }
    static double percent(quint64 ticks, double seconds)
    {
        return double(ticks) / double(ProcProcessTable::ticksPerSecond()) / seconds * 100.0;
    }
};

} // namespace

TEST_F(ProcessTableFixture, FirstCallPrimesThenReportsCurrentUse)
{
    tree.dir(QStringLiteral("proc/self"));
    tree.fileWithContent(QStringLiteral("proc/meminfo"), "MemTotal: 1 kB\n");
    process(10, "idle one", 1000);
    process(20, "Web (Content) Worker", 500, 500, 512);
    process(30, "busy", 0);
    process(ownPid, "nimbral", 0);
    ProcessMonitor m = monitor();

    const QList<ProcessSample> first = m.topProcesses(8);
    ASSERT_EQ(first.size(), 3);
    for (const ProcessSample &s : first)
        EXPECT_EQ(s.cpuPercent, 0) << s.pid;

    // Two seconds later: pid 30 gained one second of CPU per elapsed second on
    // each of three cores, pid 20 a quarter of a core, pid 10 nothing; our own
    // process is busiest but never listed.
    const quint64 hz = quint64(ProcProcessTable::ticksPerSecond());
    process(10, "idle one", 1000);
    process(20, "Web (Content) Worker", 500 + hz / 2, 500, 512);
    process(30, "busy", 6 * hz);
    process(ownPid, "nimbral", 100 * hz);
    nowNs += 2'000'000'000;
    const QList<ProcessSample> second = m.topProcesses(8);
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second[0].pid, 30);
    EXPECT_DOUBLE_EQ(second[0].cpuPercent, 300.0);
    EXPECT_EQ(second[1].pid, 20);
    EXPECT_EQ(second[1].name, QStringLiteral("Web (Content) Worker"));
    EXPECT_DOUBLE_EQ(second[1].cpuPercent, percent(hz / 2, 2.0));
    EXPECT_EQ(second[1].memoryBytes, 512 * ::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(second[2].pid, 10);
    EXPECT_EQ(second[2].cpuPercent, 0);
}

TEST_F(ProcessTableFixture, ReusedPidAndVanishedProcessesAreHandled)
{
    process(10, "old", 100, 500);
    process(11, "leaving", 100);
    ProcessMonitor m = monitor();
    m.topProcesses(8);

    // pid 10 now belongs to a new process (other start time): its ticks are
    // not a delta against the old one. pid 11 exits while the folder is read.
    process(10, "new", 5000, 900);
    process(11, "leaving", 5000);
    QFile::remove(tree.path(QStringLiteral("proc/11/stat")));
    process(12, "born", 5000);
    nowNs += 1'000'000'000;
    const QList<ProcessSample> list = m.topProcesses(8);
    ASSERT_EQ(list.size(), 2);
    for (const ProcessSample &s : list) {
        EXPECT_NE(s.pid, 11);
        EXPECT_EQ(s.cpuPercent, 0) << s.name.toStdString();
        EXPECT_EQ(s.startTime, s.pid == 10 ? 900u : 500u);
    }
    // A pid with its start time is one process: the new pid 10 and pid 12
    // run, whether listed among the busiest or not; the old pid 10 and pid 11
    // ended.
    nowNs += 1'000'000'000;
    const ProcessListing listing = m.listing(1);
    EXPECT_EQ(listing.busiest.size(), 1);
    EXPECT_EQ(listing.running, (QSet<ProcessIdentity>{{10, 900}, {12, 500}}));
}

TEST_F(ProcessTableFixture, NonPositiveLimitReadsNothing)
{
    process(10, "a", 0);
    ProcessMonitor m = monitor();
    for (int limit : {0, -3})
        EXPECT_TRUE(m.topProcesses(limit).isEmpty()) << limit;
    // Nothing was primed by those calls, so this one is still a first reading.
    process(10, "a", 500);
    nowNs += 1'000'000'000;
    const auto list = m.topProcesses(1);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].cpuPercent, 0);
}

TEST_F(ProcessTableFixture, MissingProcFolderGivesEmptyList)
{
    EXPECT_TRUE(monitor().topProcesses(8).isEmpty());
}

TEST(ProcessStatParseTest, NamesAndMalformedLines)
{
    const struct {
        const char *what;
        QByteArray line;
        std::optional<qint32> pid;
        const char *name;
        quint64 ticks;
    } cases[] = {
        {"plain", statLine(123, "bash", 7, 0, 9), 123, "bash", 7},
        {"spaces in name", statLine(123, "Web Content Worker", 1, 0, 9), 123, "Web Content Worker", 1},
        {"parentheses in name", statLine(5, "a) b (c", 1, 0, 9), 5, "a) b (c", 1},
        {"empty name", statLine(5, "", 1, 0, 9), 5, "", 1},
        {"pid beyond 32 bits", statLine(0, "x", 1, 0, 9).replace("0 (", "2147483648 ("), std::nullopt, "", 0},
        {"negative pid", QByteArray("-4 (x) S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 9 0 0\n"), std::nullopt, "", 0},
        {"no parentheses", QByteArray("12 x S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 9 0 0\n"), std::nullopt, "", 0},
        {"cut short", QByteArray("12 (x) S 1 1 1 0 -1 0 0 0 0 0 1"), std::nullopt, "", 0},
        {"cut before rss", QByteArray("12 (x) S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 9 0"), std::nullopt, "", 0},
        {"empty", QByteArray(), std::nullopt, "", 0},
    };
    for (const auto &c : cases) {
        const auto fields = ProcProcessTable::parseStat(c.line.constData(), c.line.constData() + c.line.size());
        ASSERT_EQ(fields.has_value(), c.pid.has_value()) << c.what;
        if (fields) {
            EXPECT_EQ(fields->pid, *c.pid) << c.what;
            EXPECT_EQ(fields->name, QString::fromUtf8(c.name)) << c.what;
            EXPECT_EQ(fields->cpuTicks, c.ticks) << c.what;
            EXPECT_EQ(fields->startTime, 9u) << c.what;
            EXPECT_EQ(fields->residentPages, 250u) << c.what;
        }
    }
}

TEST(ProcessRankTest, ExclusionsOrderAndLimit)
{
    const QList<ProcessSample> samples{
        {0, QStringLiteral("kernel"), 500, 0},   {1, QStringLiteral("init"), 12.0, 1},
        {2, QStringLiteral("first12"), 12.0, 2}, {77, QStringLiteral("self"), 400, 3},
        {3, QStringLiteral("second12"), 12.0, 4}, {4, QStringLiteral("almost"), 99.9, 5},
        {5, QStringLiteral("multi"), 150.0, 6},
    };
    const QList<ProcessSample> all = ProcessMonitor::rank(samples, 100, 77);
    QList<qint32> order;
    for (const ProcessSample &s : all)
        order.append(s.pid);
    EXPECT_EQ(order, (QList<qint32>{5, 4, 1, 2, 3}));

    EXPECT_EQ(ProcessMonitor::rank(samples, 2, 77).size(), 2);
    EXPECT_TRUE(ProcessMonitor::rank(samples, 0, 77).isEmpty());
    EXPECT_TRUE(ProcessMonitor::rank(samples, -3, 77).isEmpty());

    QList<ProcessSample> many;
    for (int i = 1; i <= 300; ++i)
        many.append({i, QStringLiteral("p%1").arg(i), double((i * 37) % 300), 0});
    const QList<ProcessSample> top = ProcessMonitor::rank(many, 8, -1);
    ASSERT_EQ(top.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(top[i].cpuPercent, 299.0 - i);
}

TEST(ProcessMonitorMachineTest, BusyChildIsListedAndWeAreNot)
{
    // Raised priority (where allowed) so the spinner keeps its core even
    // while the machine is busy with other work; nice execs the shell, so
    // the pid stays the shell's.
    QProcess spinner;
    spinner.start(QStringLiteral("/usr/bin/nice"), {QStringLiteral("-n"), QStringLiteral("-15"), QStringLiteral("/bin/sh"),
                                                     QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    ASSERT_TRUE(spinner.waitForStarted(Nimbral::Test::kHangGuardMs));
    const qint32 childPid = qint32(spinner.processId());

    // The child's own processor time, in clock ticks, as the kernel counts it.
    const auto ticks = [childPid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(childPid));
        if (!stat.open(QIODevice::ReadOnly))
            return -1LL;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1LL;
    };
    const double tick = double(::sysconf(_SC_CLK_TCK));

    // However busy the machine, the share reported is at least the share the
    // child had over a span inside the one measured: it had a third of a
    // second of processor time, over however long that took.
    QElapsedTimer wall;
    wall.start();
    ProcessMonitor monitor;
    monitor.topProcesses(1000); // primes
    const long long first = ticks();
    ASSERT_GE(first, 0);
    ASSERT_TRUE(Nimbral::Test::waitUntil([&] { return ticks() - first >= tick / 3; }, 120'000));
    const long long used = ticks() - first;
    const QList<ProcessSample> list = monitor.topProcesses(1000);
    const double atLeast = 100.0 * (double(used) / tick) / (double(wall.nsecsElapsed()) / 1e9);
    spinner.kill();
    spinner.waitForFinished(5000);

    const auto child = std::find_if(list.cbegin(), list.cend(), [&](const ProcessSample &s) { return s.pid == childPid; });
    ASSERT_NE(child, list.cend());
    // A tick's rounding either way.
    EXPECT_GE(child->cpuPercent, atLeast * 0.9 - 100.0 / tick) << "of one processor, in percent";
    EXPECT_LE(child->cpuPercent, 110.0) << "one thread keeps one processor at most";
    EXPECT_EQ(child->name, QStringLiteral("sh"));
    EXPECT_GT(child->memoryBytes, 0);
    for (const ProcessSample &s : list) {
        EXPECT_NE(s.pid, qint32(::getpid()));
        EXPECT_NE(s.pid, 0);
    }
    for (qsizetype i = 1; i < list.size(); ++i)
        EXPECT_GE(list[i - 1].cpuPercent, list[i].cpuPercent);
}
