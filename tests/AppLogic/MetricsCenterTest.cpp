#include "MetricsCenter.h"

#include "QtPrinters.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

using namespace Nimbral;

namespace {

// Sample n (from 1) has cpuUsage n and memoryPressure n / 1000, so a
// history shows exactly which samples it holds.
class FakeSampler final : public SystemMetricsSampler
{
public:
    explicit FakeSampler(int *calls) : m_calls(calls) {}
    SystemSnapshot snapshot() override
    {
        SystemSnapshot s;
        ++*m_calls;
        s.cpuUsage = *m_calls;
        s.memoryPressure = *m_calls / 1000.0;
        s.diskTotal = *m_calls;
        return s;
    }

private:
    int *m_calls;
};

// Counts listings; each returns one process whose pid is the listing's number.
// With `blocking`, every listing waits until the test releases it.
class FakeProcesses final : public ProcessSampler
{
public:
    explicit FakeProcesses(bool blocking = false, bool priming = false) : m_blocking(blocking), m_priming(priming) {}
    bool needsPriming() const override { return m_priming; }
    QList<ProcessSample> topProcesses(int limit) override
    {
        const int call = ++calls;
        lastLimit = limit;
        if (m_blocking)
            gate.acquire();
        finished = call;
        return {ProcessSample{call, QStringLiteral("p%1").arg(call), 1.0, 1}};
    }

    std::atomic<int> calls{0};
    std::atomic<int> finished{0};
    std::atomic<int> lastLimit{0};
    QSemaphore gate;

private:
    bool m_blocking;
    bool m_priming;
};

QList<double> range(int first, int last)
{
    QList<double> values;
    for (int i = first; i <= last; ++i)
        values << i;
    return values;
}

struct Centre {
    explicit Centre(bool blockingProcesses = false, bool primingProcesses = false)
        : processes(std::make_shared<FakeProcesses>(blockingProcesses, primingProcesses))
        , centre(std::make_unique<FakeSampler>(&samples), processes,
                 [this](const SystemSnapshot &s) {
                     // What the alert rules see, and what was already published then.
                     alerts << s.cpuUsage;
                     publishedAtAlert << (centre.snapshot().cpuUsage == s.cpuUsage && !centre.cpuHistory().isEmpty()
                                          && centre.cpuHistory().last() == s.cpuUsage
                                          && centre.memHistory().last() == s.memoryPressure);
                 })
    {
    }

    // Waits for the next published process list. A listing that finishes
    // before its continuation is attached publishes at once, inside the call
    // that started it, so the spy lives as long as the centre and counts
    // what was published before the wait began.
    bool waitForProcesses()
    {
        if (published.count() <= consumed && !published.wait(30'000))
            return false;
        consumed = published.count();
        return true;
    }

    int samples = 0;
    std::shared_ptr<FakeProcesses> processes;
    QList<double> alerts;
    QList<bool> publishedAtAlert;
    MetricsCenter centre;
    QSignalSpy published{&centre, &MetricsCenter::processesChanged};
    qsizetype consumed = 0;
};

} // namespace

TEST(MetricsCenterTest, StartsEmptyAndIdle)
{
    Centre c;
    const SystemSnapshot s = c.centre.snapshot();
    EXPECT_EQ(s.cpuUsage, 0);
    EXPECT_TRUE(s.perCoreUsage.isEmpty());
    EXPECT_EQ(s.loadAverage, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(s.memory.total, 0);
    EXPECT_EQ(s.memory.used, 0);
    EXPECT_EQ(s.memoryPressure, 0);
    EXPECT_EQ(s.diskTotal, 0);
    EXPECT_EQ(s.diskFree, 0);
    EXPECT_EQ(s.diskPurgeable, 0);
    EXPECT_EQ(s.thermal, ThermalLevel::nominal);
    EXPECT_EQ(s.uptime, 0);
    EXPECT_FALSE(s.battery.has_value());
    EXPECT_TRUE(c.centre.processes().isEmpty());
    EXPECT_TRUE(c.centre.cpuHistory().isEmpty());
    EXPECT_TRUE(c.centre.memHistory().isEmpty());
    EXPECT_FALSE(c.centre.isRunning());
    EXPECT_EQ(c.samples, 0);
}

TEST(MetricsCenterTest, StartSamplesAtOnceAndOnlyOnce)
{
    Centre c;
    QSignalSpy running(&c.centre, &MetricsCenter::runningChanged);
    c.centre.start();
    c.centre.start();
    EXPECT_EQ(c.samples, 1);
    EXPECT_TRUE(c.centre.isRunning());
    EXPECT_EQ(running.count(), 1);
    const QList<QTimer *> timers = c.centre.findChildren<QTimer *>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_TRUE(timers.first()->isActive());
    EXPECT_EQ(timers.first()->interval(), 2000);
    EXPECT_EQ(c.centre.snapshot().cpuUsage, 1);
}

TEST(MetricsCenterTest, StopKeepsWhatWasPublished)
{
    Centre c;
    c.centre.start();
    ASSERT_TRUE(c.waitForProcesses());
    c.centre.refreshNow();
    c.centre.stop();
    EXPECT_FALSE(c.centre.isRunning());
    EXPECT_TRUE(c.centre.findChildren<QTimer *>().isEmpty());
    EXPECT_EQ(c.centre.cpuHistory(), range(1, 2));
    EXPECT_EQ(c.centre.snapshot().cpuUsage, 2);
    EXPECT_EQ(c.centre.processes().size(), 1);

    c.centre.start(); // restarts with one more immediate sample
    EXPECT_TRUE(c.centre.isRunning());
    EXPECT_EQ(c.centre.findChildren<QTimer *>().size(), 1);
    EXPECT_EQ(c.samples, 3);
    EXPECT_EQ(c.centre.cpuHistory(), range(1, 3));
    c.centre.stop();
    c.centre.stop();
    EXPECT_FALSE(c.centre.isRunning());
}

TEST(MetricsCenterTest, HistoriesKeepTheNewestSixty)
{
    struct Case {
        int samples;
        int oldestKept;
    };
    for (const Case &k : {Case{1, 1}, Case{60, 1}, Case{61, 2}, Case{200, 141}}) {
        Centre c;
        for (int i = 0; i < k.samples; ++i)
            c.centre.refreshNow();
        EXPECT_EQ(c.centre.cpuHistory(), range(k.oldestKept, k.samples)) << k.samples;
        QList<double> pressure;
        for (double v : range(k.oldestKept, k.samples))
            pressure << v / 1000.0;
        EXPECT_EQ(c.centre.memHistory(), pressure) << k.samples;
    }
}

TEST(MetricsCenterTest, EverySampleReachesTheAlertRulesOnceAfterPublishing)
{
    Centre c;
    c.centre.start();
    for (int i = 0; i < 4; ++i)
        c.centre.refreshNow();
    EXPECT_EQ(c.alerts, range(1, 5));
    EXPECT_EQ(c.publishedAtAlert, QList<bool>(5, true));
}

TEST(MetricsCenterTest, EachSampleIsAnnouncedOnceWhenFullyPublished)
{
    Centre c;
    QList<bool> complete;
    QObject::connect(&c.centre, &MetricsCenter::sampleTaken, [&] {
        const double cpu = c.centre.snapshot().cpuUsage;
        complete << (c.centre.cpuHistory().last() == cpu && c.centre.memHistory().last() == cpu / 1000.0
                     && c.centre.cpuHistory().size() == qsizetype(cpu));
    });
    for (int i = 0; i < 3; ++i)
        c.centre.refreshNow();
    EXPECT_EQ(complete, QList<bool>(3, true));
}

TEST(MetricsCenterTest, ProcessesRefreshOnOddSamples)
{
    Centre c;
    c.centre.refreshNow(); // 1: lists
    ASSERT_TRUE(c.waitForProcesses());
    EXPECT_EQ(c.processes->calls, 1);
    EXPECT_EQ(c.processes->lastLimit, 8);
    EXPECT_EQ(c.centre.processes().first().pid, 1);

    c.centre.refreshNow(); // 2: does not
    c.centre.refreshNow(); // 3: lists
    ASSERT_TRUE(c.waitForProcesses());
    EXPECT_EQ(c.processes->calls, 2);
    EXPECT_EQ(c.centre.processes().first().pid, 2);

    // The parity runs over the centre's whole life, across stop and start.
    c.centre.refreshNow(); // 4
    c.centre.stop();
    c.centre.start(); // 5: lists
    ASSERT_TRUE(c.waitForProcesses());
    EXPECT_EQ(c.processes->calls, 3);
    c.centre.stop();
}

// A lister whose first listing only primes it (every process at 0 %, in id
// order) is not shown until its second: the list stays empty, which the
// screens show as loading, and the very next sample asks again.
TEST(MetricsCenterTest, APrimingListingIsNotShown)
{
    Centre c(false, true);
    c.centre.refreshNow(); // 1: primes
    ASSERT_TRUE(Nimbral::Test::waitUntil([&] { return c.processes->finished == 1; }));
    // Let the listing's end reach the centre: its job is over, and what it
    // posted here is delivered.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60'000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(c.published.count(), 0);
    EXPECT_TRUE(c.centre.processes().isEmpty());

    c.centre.refreshNow(); // 2: asks again at once
    ASSERT_TRUE(c.waitForProcesses());
    EXPECT_EQ(c.processes->calls, 2);
    EXPECT_EQ(c.centre.processes().first().pid, 2);

    c.centre.refreshNow(); // 3: the usual odd samples from here on
    ASSERT_TRUE(c.waitForProcesses());
    EXPECT_EQ(c.processes->calls, 3);
    c.centre.refreshNow(); // 4: does not
    EXPECT_EQ(c.processes->calls, 3);
}

// A slow listing is not joined by another one: the odd samples that come
// while it runs start nothing.
TEST(MetricsCenterTest, SlowListingIsNotPiledUp)
{
    Centre c(true);
    c.centre.refreshNow(); // 1: lists, and blocks
    c.centre.refreshNow();
    c.centre.refreshNow(); // 3: skipped, the first is still running
    c.centre.refreshNow();
    c.centre.refreshNow(); // 5: skipped
    c.processes->gate.release();
    ASSERT_TRUE(c.waitForProcesses());
    EXPECT_EQ(c.processes->calls, 1);

    c.centre.refreshNow();
    c.centre.refreshNow(); // 7: lists again
    c.processes->gate.release();
    ASSERT_TRUE(c.waitForProcesses());
    EXPECT_EQ(c.processes->calls, 2);
    EXPECT_EQ(c.centre.processes().first().pid, 2);
}

TEST(MetricsCenterTest, ListingStartedBeforeStopStillPublishes)
{
    Centre c(true);
    c.centre.start();
    c.centre.stop();
    c.processes->gate.release();
    ASSERT_TRUE(c.waitForProcesses());
    EXPECT_EQ(c.centre.processes().first().pid, 1);
    EXPECT_EQ(c.processes->calls, 1);
}

// The listing keeps its lister alive; the gone centre receives nothing.
TEST(MetricsCenterTest, CentreMayGoWhileAListingRuns)
{
    std::shared_ptr<FakeProcesses> processes;
    {
        Centre c(true);
        processes = c.processes;
        c.centre.refreshNow();
    }
    processes->gate.release();
    // The listing is over, and what it posted here is delivered.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60'000));
    EXPECT_EQ(processes->finished, 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(processes->calls, 1);
}
