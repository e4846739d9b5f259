/*
 * Tests AlertCenter::evaluate, which checks a SystemSnapshot's disk usage and memory pressure
 * against SettingsStore options and posts alerts through a NotificationManager. Each test talks to
 * a FakeNotificationService registered on a PrivateBus and reads back what reached it with posted.
 * One test walks a table of snapshots and settings. The other feeds the same snapshot repeatedly
 * under an injected clock to check per-rule throttling.
 */
#include "Support/AlertCenter.h"
#include "Support/NotificationManager.h"
#include "Support/SettingsStore.h"

#include "FakeNotificationService.h"
#include "PrivateBus.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace Nimbral;
using Nimbral::Test::FakeNotificationService;
using Nimbral::Test::PrivateBus;

namespace {

const QString diskTitle = QStringLiteral("Your disk is almost full");
const QString memTitle = QStringLiteral("Your computer is under memory pressure");
const QString memBody = QStringLiteral("Closing some apps or running maintenance may help.");

// Builds a snapshot with no reserved blocks; pressure is the memory figure, which the table
// compares against 0.8.
SystemSnapshot sample(qint64 total, qint64 free, double pressure)
{
    SystemSnapshot s;
    s.diskTotal = total;
    s.diskFree = free;
    s.memoryPressure = pressure;
    return s;
}

// Takes the snapshot by value so a sample can be wrapped in place inside the case table.
SystemSnapshot reserved(SystemSnapshot s, qint64 bytes)
{
    s.diskReserved = bytes;
    return s;
}

class AlertCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected bodies spell sizes like "1.5 GB", so number formatting must not follow the
        // machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(bus.isRunning());
        // Without the service registered, no notification would arrive, and every expectation
        // would fail for an unrelated reason.
        ASSERT_TRUE(service.registerOn(bus.connect(QStringLiteral("service"))));
    }

    // "<title> | <body>" of every notification the evaluation posted.
    QStringList posted(NotificationManager &manager)
    {
        // The marker goes through the same manager after anything the evaluation sent. The
        // expected lists never contain it, and later calls see only newer notifications, so
        // collect returns just what arrived since the previous call.
        manager.notify(QStringLiteral("marker"), FakeNotificationService::markerSummary(), QString(), 0);
        QStringList result;
        for (const Nimbral::Test::ReceivedNotification &n : service.collect())
            result << n.summary + QStringLiteral(" | ") + n.body;
        return result;
    }

    PrivateBus bus;
    FakeNotificationService service;
};

} // namespace

TEST_F(AlertCenterTest, RulesAndTheirSettings)
{
    struct Case {
        const char *name;
        bool alerts;
        bool memoryAlert;
        double threshold;
        SystemSnapshot snapshot;
        QStringList expected;
    };
    // 20 GB total with 1.5 GB free is 92.5 % used, over the 0.9 threshold.
    const QString diskFull1_5GB = diskTitle + QStringLiteral(" | Only 1.5 GB free. Open Nimbral to reclaim space.");
    const QString memory = memTitle + QStringLiteral(" | ") + memBody;
    const Case cases[] = {
        {"disk above the threshold", true, true, 0.9, sample(20'000'000'000, 1'500'000'000, 0), {diskFull1_5GB}},
        {"used fraction exactly at the threshold", true, true, 0.9, sample(1000, 100, 0),
         {diskTitle + QStringLiteral(" | Only 100 bytes free. Open Nimbral to reclaim space.")}},
        // The share as df shows it: rounded up to a whole percent.
        {"just below the threshold", true, true, 0.9, sample(1000, 110, 0), {}},
        {"a tenth short of the threshold reads as the threshold", true, true, 0.9, sample(1000, 101, 0),
         {diskTitle + QStringLiteral(" | Only 101 bytes free. Open Nimbral to reclaim space.")}},
        // 91 blocks used, 290 free to the user, 619 kept for the administrator:
        // 24 % used as df says, not 71 %.
        {"blocks kept for the administrator count as neither used nor free", true, true, 0.5,
         reserved(sample(1000, 290, 0), 619), {}},
        {"with them the disk is nearly full to the user", true, true, 0.9, reserved(sample(1000, 5, 0), 614),
         {diskTitle + QStringLiteral(" | Only 5 bytes free. Open Nimbral to reclaim space.")}},
        {"the threshold is the user's", true, true, 0.5, sample(1000, 500, 0),
         {diskTitle + QStringLiteral(" | Only 500 bytes free. Open Nimbral to reclaim space.")}},
        {"no volume figures", true, true, 0.0, sample(0, 0, 0), {}},
        {"more free than total counts as nothing used", true, true, 0.01, sample(1000, 5000, 0), {}},
        {"pressure exactly 0.8", true, true, 0.9, sample(1000, 1000, 0.8), {memory}},
        {"pressure below 0.8", true, true, 0.9, sample(1000, 1000, 0.79), {}},
        {"both rules, disk first", true, true, 0.9, sample(20'000'000'000, 1'500'000'000, 0.95), {diskFull1_5GB, memory}},
        {"alerts off silences both", false, true, 0.9, sample(20'000'000'000, 1'500'000'000, 0.95), {}},
        {"memory alert off leaves the disk rule", true, false, 0.9, sample(20'000'000'000, 1'500'000'000, 0.95),
         {diskFull1_5GB}},
    };
    // Each case gets its own settings file and client connection, numbered by serial, so neither
    // stored settings nor throttle state carry over between cases.
    int serial = 0;
    for (const Case &c : cases) {
        SettingsStore settings(Nimbral::Test::TestEnvironment::outside() + QStringLiteral("/alerts-%1.conf").arg(++serial));
        settings.setAlertsEnabled(c.alerts);
        settings.setMemoryAlertEnabled(c.memoryAlert);
        settings.setDiskAlertThreshold(c.threshold);
        NotificationManager manager(bus.connect(QStringLiteral("client-%1").arg(serial))); // a fresh throttle
        AlertCenter::evaluate(c.snapshot, settings, manager);
        EXPECT_EQ(posted(manager), c.expected) << c.name;
    }
}

// A condition seen on every sample raises one notification per interval.
TEST_F(AlertCenterTest, RepeatedSamplesAreThrottled)
{
    SettingsStore settings(Nimbral::Test::TestEnvironment::outside() + QStringLiteral("/alerts.conf"));
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // The clock lambda captures now by reference, so advancing now moves the manager's notion of
    // time.
    NotificationManager manager(bus.connect(QStringLiteral("client")), [&] { return now; });
    // 990 of 1000 bytes used and pressure 0.9 trip both rules under the default settings.
    const SystemSnapshot full = sample(1000, 10, 0.9);
    for (int tick = 0; tick < 5; ++tick) {
        AlertCenter::evaluate(full, settings, manager);
        // Five samples two seconds apart span eight seconds, all inside both throttle intervals.
        now = now.addSecs(2);
    }
    // Only the first sample's two alerts get through; the four later samples are suppressed.
    EXPECT_EQ(posted(manager).size(), 2); // one disk, one memory
    // Now ten seconds plus memPressureInterval past the first alerts, memory is due again. The
    // disk rule is still held back, so its interval must be longer than that span.
    now = now.addSecs(AlertCenter::memPressureInterval);
    AlertCenter::evaluate(full, settings, manager);
    EXPECT_EQ(posted(manager), QStringList{memTitle + QStringLiteral(" | ") + memBody});
    // After diskFullInterval more seconds, both rules are due and post again.
    now = now.addSecs(AlertCenter::diskFullInterval);
    AlertCenter::evaluate(full, settings, manager);
    EXPECT_EQ(posted(manager).size(), 2);
}
