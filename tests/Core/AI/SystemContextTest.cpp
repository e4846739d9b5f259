/*
 * Tests `SystemContextBuilder` and `SystemContext`. Together they turn a system snapshot, usage
 * histories, process and disk samples, a cleanup summary, optional adware and startup counts, a
 * health report, anomaly flags, a locale and a redaction switch into one JSON document. The
 * helpers build one fixed input so the output can be compared byte for byte, while other tests
 * change single fields of `quietSnapshot()` and read one value back. The tests pin down rounding,
 * which parts are left out when absent, and how redaction renames processes and disks. They also
 * check that a non-finite number empties the document and that `toJson` and `fromJson` round-trip.
 */
#include "AI/AnomalyHeuristics.h"
#include "AI/SystemContext.h"
#include "AI/SystemContextBuilder.h"

#include "AdvisorFixtures.h"
#include "TestEnvironment.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

Recommendation recommendation(const QString &title)
{
    // Each recommendation gets a fresh random id; only its title reaches the document, as an entry
    // of health.ruleBasedFindings.
    return Recommendation{QUuid::createUuid(), Severity::warning, title, QStringLiteral("detail"),
                          QStringLiteral("internaldrive"), std::nullopt, std::nullopt};
}

HealthReport fairReport()
{
    // Score 72 at level fair, written as "Fair" with both titles in their order.
    return HealthReport{72, HealthLevel::fair,
                        {recommendation(QStringLiteral("Free up disk space")),
                         recommendation(QStringLiteral("Close heavy apps"))}};
}

QList<ProcessSample> sevenProcesses()
{
    // Seven processes, of which the document keeps the first five. The values exercise rounding:
    // 87.5 % becomes 88, 1572864 bytes (1.5 MiB) becomes 2 MB, 524288 bytes (0.5 MiB) becomes 1
    // MB, and 1000 bytes becomes 0.
    return {process(QStringLiteral("Safari"), 87.5, 1572864),       process(QStringLiteral("kernel_task"), 12.4, 524288),
            process(QStringLiteral("WindowServer"), 0.5, 100 * MiB), process(QStringLiteral("Xcode"), 0.2, 1000),
            process(QStringLiteral("mds_stores"), 0, 0),            process(QStringLiteral("Dock"), 0, 0),
            process(QStringLiteral("Finder"), 0, 0)};
}

QList<DiskHealth> twoDisks()
{
    // The second size is not a whole number of GiB: 2000000000000 / 1073741824 = 1862.645...,
    // which is written with one decimal as 1862.6.
    return {disk(QStringLiteral("Macintosh HD"), QStringLiteral("Verified"), 500 * GiB, true),
            disk(QStringLiteral("Backup"), QStringLiteral("Failing"), 2000000000000, false)};
}

SystemContextBuilder::CleanupSummary scannedCleanup()
{
    SystemContextBuilder::CleanupSummary cleanup;
    cleanup.scanned = true;
    // 1.5 MiB, written as reclaimableMB 2 because halves round up; the 3 MiB category is written
    // as sizeMB 3 with its 4 items.
    cleanup.reclaimableBytes = 1572864;
    cleanup.categories = QList<SystemContextBuilder::CleanupSummary::Entry>{{CleanupKind::userCaches, 3 * MiB, 4}};
    return cleanup;
}

SystemSnapshot snapshotWithBattery()
{
    SystemSnapshot snapshot = quietSnapshot();
    BatteryInfo info = battery(91, 120, QStringLiteral("Normal"));
    // A half in the second decimal, so the document shows 31.3.
    info.temperatureC = 31.25;
    snapshot.battery = info;
    return snapshot;
}

SystemContext buildFixed(bool redact, const QList<AnomalyFlag> &flags)
{
    // The history {0.125, 0.875} gives recentAvgPercent 50 (mean 0.5) and recentMaxPercent 88
    // (87.5 rounded up). The next history is empty, and both recent pressure figures come out as
    // 0.
    return SystemContextBuilder::build(snapshotWithBattery(), {0.125, 0.875}, {}, sevenProcesses(), twoDisks(),
                                       scannedCleanup(), std::nullopt, std::nullopt, fairReport(), flags,
                                       QStringLiteral("en"), redact);
}

// Copied as it stands into localFindings, with its code, severity, title and detail.
const AnomalyFlag cpuFlag{QStringLiteral("cpu_high"), AISeverity::info, QStringLiteral("High overall CPU usage"),
                          QStringLiteral("CPU at 87% (recent average 48%).")};

} // namespace

TEST(SystemContextBuilder, writesTheFixedDocumentByteForByte)
{
    // Keys appear in alphabetical order at every level, and adwareFindings and startupItems are
    // missing because both counts are nullopt. Values not traced from the helpers above come from
    // `quietSnapshot()` and `battery()`.
    const QString expected = QStringLiteral(
        R"({"battery":{"chargePercent":76,"charging":false,"condition":"Normal","cycleCount":120,"healthPercent":91,"temperatureC":31.3},)"
        R"("cleanup":{"categories":[{"items":4,"kind":"userCaches","sizeMB":3}],"reclaimableMB":2,"scanned":true},)"
        R"("cpu":{"coreCount":4,"load1":1.24,"load15":0.25,"load5":0.5,"recentAvgPercent":50,"recentMaxPercent":88,"usagePercent":12},)"
        R"("disk":{"freeGB":300,"totalGB":500,"usedPercent":40},)"
        R"("diskHealth":[{"healthy":true,"isInternal":true,"name":"Macintosh HD","smartStatus":"Verified","totalGB":500},)"
        R"({"healthy":false,"isInternal":false,"name":"Backup","smartStatus":"Failing","totalGB":1862.6}],)"
        R"("health":{"level":"Fair","ruleBasedFindings":["Free up disk space","Close heavy apps"],"score":72},)"
        R"("localFindings":[{"code":"cpu_high","detail":"CPU at 87% (recent average 48%).","severity":"info","title":"High overall CPU usage"}],)"
        R"("locale":"en",)"
        R"("memory":{"appGB":5,"compressedGB":1,"freeGB":8,"pressurePercent":20,"recentAvgPressurePercent":0,"recentMaxPressurePercent":0,"totalGB":16,"usedGB":8,"wiredGB":2},)"
        R"("redacted":false,"thermalState":"Normal",)"
        R"("topProcesses":[{"cpuPercent":88,"memoryMB":2,"name":"Safari"},{"cpuPercent":12,"memoryMB":1,"name":"kernel_task"},)"
        R"({"cpuPercent":1,"memoryMB":100,"name":"WindowServer"},{"cpuPercent":0,"memoryMB":0,"name":"Xcode"},)"
        R"({"cpuPercent":0,"memoryMB":0,"name":"mds_stores"}],)"
        R"("uptime":"1d 1h 1m"})");
    const QString json = buildFixed(false, {cpuFlag}).json();
    EXPECT_EQ(json, expected);
    // The two builds get different random recommendation ids, yet their text must match, because
    // ids are not written into the document.
    EXPECT_EQ(buildFixed(false, {cpuFlag}).json(), json) << "same input, same bytes";
}

TEST(SystemContextBuilder, roundsHalvesAwayFromZero)
{
    struct Case {
        const char *name;
        std::function<void(SystemSnapshot &)> setup;
        const char *path; // object.key
        double expected;
    };
    // Each case changes one field of an otherwise quiet snapshot. Worked values: 0.875 → 87.5 % →
    // 88; 1.236 → 1.24 and 0.125 → 0.13 at two decimals; 9126805504 bytes is exactly 8.5 GiB and
    // keeps its decimal; 7 of 8 disk bytes used is 87.5 % → 88. A zero total, free space above
    // total and NaN each give 0.
    const QList<Case> cases{
        {"usage 0.875", [](SystemSnapshot &s) { s.cpuUsage = 0.875; }, "cpu.usagePercent", 88},
        {"load 1.236", [](SystemSnapshot &s) { s.loadAverage[1] = 1.236; }, "cpu.load5", 1.24},
        {"load 0.125", [](SystemSnapshot &s) { s.loadAverage[2] = 0.125; }, "cpu.load15", 0.13},
        {"16 GiB", [](SystemSnapshot &s) { s.memory.total = 17179869184; }, "memory.totalGB", 16},
        {"8.5 GiB", [](SystemSnapshot &s) { s.memory.used = 9126805504; }, "memory.usedGB", 8.5},
        {"pressure 0.125", [](SystemSnapshot &s) { s.memoryPressure = 0.125; }, "memory.pressurePercent", 13},
        {"disk total 0", [](SystemSnapshot &s) { s.diskTotal = 0; s.diskFree = 0; }, "disk.usedPercent", 0},
        {"free above total", [](SystemSnapshot &s) { s.diskTotal = 10; s.diskFree = 50; }, "disk.usedPercent", 0},
        {"disk 87.5%", [](SystemSnapshot &s) { s.diskTotal = 8; s.diskFree = 1; }, "disk.usedPercent", 88},
        {"nan usage", [](SystemSnapshot &s) { s.cpuUsage = std::numeric_limits<double>::quiet_NaN(); }, "cpu.usagePercent", 0},
    };
    for (const Case &c : cases) {
        SystemSnapshot snapshot = quietSnapshot();
        c.setup(snapshot);
        const SystemContext context = SystemContextBuilder::build(snapshot, {}, {}, {}, {}, {}, std::nullopt,
                                                                  std::nullopt, fairReport(), {}, "en", false);
        const QJsonObject json = QJsonDocument::fromJson(context.json().toUtf8()).object();
        const QStringList path = QString::fromUtf8(c.path).split(QLatin1Char('.'));
        EXPECT_DOUBLE_EQ(json.value(path[0]).toObject().value(path[1]).toDouble(-1), c.expected) << c.name;
    }

    SystemSnapshot hot = snapshotWithBattery();
    const SystemContext context = SystemContextBuilder::build(hot, {}, {}, {}, {}, {}, std::nullopt, std::nullopt,
                                                              fairReport(), {}, "en", false);
    ASSERT_TRUE(context.battery && context.battery->temperatureC);
    // Checks the struct rather than the text: 31.25 is stored as 31.3, not only printed that way.
    EXPECT_DOUBLE_EQ(*context.battery->temperatureC, 31.3);
}

TEST(SystemContextBuilder, summarisesHistoriesOverEverySample)
{
    QList<double> sixty;
    // Sixty samples with the peak only in the first one, so the summary must span all of them: a
    // window that skipped the first sample would give an average of 30 and miss the maximum of 90.
    for (int i = 0; i < 60; ++i)
        sixty.append(i == 0 ? 0.9 : 0.3);
    const SystemContext context = SystemContextBuilder::build(quietSnapshot(), sixty, {}, {}, {}, {}, std::nullopt,
                                                              std::nullopt, fairReport(), {}, "en", false);
    EXPECT_EQ(context.cpu.recentAvgPercent, 31); // (0.9 + 59 * 0.3) / 60 = 0.31
    EXPECT_EQ(context.cpu.recentMaxPercent, 90);
    // No history was given for these, so both pressure summaries come out as 0.
    EXPECT_EQ(context.memory.recentAvgPressurePercent, 0);
    EXPECT_EQ(context.memory.recentMaxPressurePercent, 0);
}

TEST(SystemContextBuilder, leavesAbsentPartsOut)
{
    struct Case {
        const char *name;
        std::function<void(SystemSnapshot &, SystemContextBuilder::CleanupSummary &)> setup;
        const char *expectedFragment;
        const char *absentFragment;
    };
    // Each case sets up one absent or partial part. expectedFragment must appear and
    // absentFragment must not, and a nullptr skips that check.
    const QList<Case> cases{
        {"no battery", [](SystemSnapshot &s, auto &) { s.battery.reset(); }, nullptr, R"("battery")"},
        {"battery not present",
         [](SystemSnapshot &s, auto &) {
             s.battery = battery(90, 3, QStringLiteral("Normal"));
             // A battery marked not present is dropped like a missing one, whatever else it holds.
             s.battery->isPresent = false;
         },
         nullptr, R"("battery")"},
        {"bare battery",
         [](SystemSnapshot &s, auto &) {
             // A present battery with only charge and charging state yields just those two keys;
             // its unset optional fields are left out instead of being written as null.
             BatteryInfo info;
             info.isPresent = true;
             info.isCharging = true;
             info.chargePercent = 40;
             s.battery = info;
         },
         R"("battery":{"chargePercent":40,"charging":true})", nullptr},
        {"never scanned", [](SystemSnapshot &, auto &c) { c = {}; }, R"("cleanup":{"scanned":false})", nullptr},
        {"amount only",
         [](SystemSnapshot &, auto &c) {
             // Without a categories list the key is omitted, unlike the next case, where an
             // explicitly empty list is written as [].
             c.scanned = true;
             c.reclaimableBytes = 1572864;
         },
         R"("cleanup":{"reclaimableMB":2,"scanned":true})", nullptr},
        {"empty categories",
         [](SystemSnapshot &, auto &c) {
             c.scanned = true;
             c.categories = QList<SystemContextBuilder::CleanupSummary::Entry>{};
         },
         R"("cleanup":{"categories":[],"scanned":true})", nullptr},
    };
    for (const Case &c : cases) {
        SystemSnapshot snapshot = quietSnapshot();
        SystemContextBuilder::CleanupSummary cleanup;
        c.setup(snapshot, cleanup);
        // A perfect report with no recommendations, so ruleBasedFindings is empty as well.
        const QString json = SystemContextBuilder::build(snapshot, {}, {}, {}, {}, cleanup, std::nullopt, std::nullopt,
                                                         HealthReport{100, HealthLevel::excellent, {}}, {}, "en", false)
                                 .json();
        if (c.expectedFragment) {
            EXPECT_TRUE(json.contains(QString::fromUtf8(c.expectedFragment))) << c.name << "\n" << json.toStdString();
        }
        if (c.absentFragment) {
            EXPECT_FALSE(json.contains(QString::fromUtf8(c.absentFragment))) << c.name << "\n" << json.toStdString();
        }
        // These checks hold in each case: nullopt counts are omitted, no value is written as null,
        // and empty lists still appear as [].
        EXPECT_FALSE(json.contains(QStringLiteral("adwareFindings"))) << c.name;
        EXPECT_FALSE(json.contains(QStringLiteral("startupItems"))) << c.name;
        EXPECT_FALSE(json.contains(QStringLiteral("null"))) << c.name;
        EXPECT_TRUE(json.contains(QStringLiteral(R"("topProcesses":[])"))) << c.name;
        EXPECT_TRUE(json.contains(QStringLiteral(R"("diskHealth":[])"))) << c.name;
        EXPECT_TRUE(json.contains(QStringLiteral(R"("ruleBasedFindings":[])"))) << c.name;
        EXPECT_TRUE(json.contains(QStringLiteral(R"("localFindings":[])"))) << c.name;
    }

    // With counts 7 and 0 both keys appear, 0 included, and adwareFindings sorts first, so the
    // document opens with it.
    const QString counted = SystemContextBuilder::build(quietSnapshot(), {}, {}, {}, {}, {}, 7, 0, fairReport(), {},
                                                        "es", false)
                                .json();
    EXPECT_TRUE(counted.startsWith(QStringLiteral(R"({"adwareFindings":7,)"))) << counted.toStdString();
    EXPECT_TRUE(counted.contains(QStringLiteral(R"("startupItems":0,)")));
    EXPECT_TRUE(counted.contains(QStringLiteral(R"("locale":"es")")));
}

TEST(SystemContextBuilder, redactionHidesEveryNameFromTheWholeDocument)
{
    // Starts from a reset test environment, whose `home()` is then checked to be absent from the
    // redacted text.
    TestEnvironment::reset();
    QList<ProcessSample> processes = sevenProcesses();
    // Safari at 300 % CPU with 2000000000 bytes resident makes detect raise a process flag whose
    // text names it.
    processes[0] = process(QStringLiteral("Safari"), 300, 2000000000);
    QList<DiskHealth> disks = twoDisks();
    // The open document names this disk inside a flag detail, so redaction must reach the free
    // text of flags as well as the disk list.
    disks.append(disk(QStringLiteral("Samsung SSD 970"), QStringLiteral("Failing"), 1000 * GiB, true));
    const QList<AnomalyFlag> flags =
        AnomalyHeuristics::detect(quietSnapshot(), {}, {}, processes, std::nullopt, disks);
    ASSERT_EQ(flags.size(), 2); // process_cpu and one smart flag

    const auto build = [&](bool redact) {
        return SystemContextBuilder::build(quietSnapshot(), {}, {}, processes, disks, {}, std::nullopt, std::nullopt,
                                           fairReport(), flags, "en", redact)
            .json();
    };

    const QString open = build(false);
    EXPECT_TRUE(open.contains(QStringLiteral("Safari")));
    EXPECT_TRUE(open.contains(QStringLiteral("Samsung SSD 970 reports SMART status")));
    EXPECT_TRUE(open.contains(QStringLiteral(R"("redacted":false)")));

    const QString hidden = build(true);
    // Each of the seven names must vanish, including the two that are not among the five listed
    // processes.
    for (const ProcessSample &sample : processes)
        EXPECT_FALSE(hidden.contains(sample.name)) << sample.name.toStdString();
    for (const DiskHealth &entry : disks)
        EXPECT_FALSE(hidden.contains(entry.name)) << entry.name.toStdString();
    EXPECT_FALSE(hidden.contains(TestEnvironment::home()));
    EXPECT_TRUE(hidden.contains(QStringLiteral(R"("redacted":true)")));
    // In flag text the process becomes proc#1 and the disk becomes "disk", while numbers and the
    // status stay readable. The inner quotes are escaped because the text is searched inside a
    // JSON string.
    EXPECT_TRUE(hidden.contains(QStringLiteral("proc#1 is at 300% CPU (RSS 2 GB).")));
    EXPECT_TRUE(hidden.contains(QStringLiteral(R"(disk reports SMART status \"Failing\". Back up important data.)")));
    const SystemContext context = SystemContextBuilder::build(quietSnapshot(), {}, {}, processes, disks, {},
                                                              std::nullopt, std::nullopt, fairReport(), flags, "en",
                                                              true);
    // Redacted process names follow list position, proc#1 to proc#5. Each disk is called "disk"
    // but keeps its status and health, so the figures still mean something without the names.
    ASSERT_EQ(context.topProcesses.size(), 5);
    for (qsizetype i = 0; i < 5; ++i)
        EXPECT_EQ(context.topProcesses[i].name, QStringLiteral("proc#%1").arg(i + 1));
    ASSERT_EQ(context.diskHealth.size(), 3);
    for (const SystemContext::DiskHealthCtx &entry : context.diskHealth)
        EXPECT_EQ(entry.name, QStringLiteral("disk"));
    EXPECT_EQ(context.diskHealth[1].smartStatus, QStringLiteral("Failing"));
    EXPECT_FALSE(context.diskHealth[1].healthy);
    EXPECT_TRUE(context.diskHealth[0].healthy);
}

TEST(SystemContext, documentWithANonFiniteNumberIsWrittenAsEmptyObject)
{
    SystemContext context = buildFixed(false, {});
    ASSERT_NE(context.json(), QStringLiteral("{}"));
    context.memory.freeGB = std::numeric_limits<double>::infinity();
    // JSON cannot hold infinity or NaN; one such field anywhere makes `json()` return "{}".
    EXPECT_EQ(context.json(), QStringLiteral("{}"));
    // Rebuilt because the previous context still holds the infinity; NaN in the nested optional
    // battery field has the same effect.
    context = buildFixed(false, {});
    context.battery->temperatureC = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(context.json(), QStringLiteral("{}"));
}

TEST(SystemContext, readsBackWhatItWrites)
{
    const SystemContext context = buildFixed(false, {cpuFlag});
    const QJsonObject json = context.toJson();
    const std::optional<SystemContext> read = SystemContext::fromJson(json);
    ASSERT_TRUE(read);
    // Compared through `json()`, so each written field takes part in the comparison.
    EXPECT_EQ(read->json(), context.json());

    QJsonObject missingRequired = json;
    missingRequired.remove(QStringLiteral("uptime"));
    // uptime is required, so without it `fromJson` gives nullopt instead of a partly filled
    // context.
    EXPECT_FALSE(SystemContext::fromJson(missingRequired));

    QJsonObject withoutOptionals = json;
    withoutOptionals.remove(QStringLiteral("battery"));
    // battery is optional: leaving it out reads back as an empty optional, not as a failure.
    const std::optional<SystemContext> bare = SystemContext::fromJson(withoutOptionals);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->battery);
}
