/*
 * Tests AnomalyHeuristics::detect, which takes a snapshot, CPU and memory-pressure histories,
 * processes, an optional reclaimable amount and disk health, and returns flags that each carry a
 * code, severity, title and detail. A parameterised suite runs one Case per rule boundary against
 * a quiet baseline and compares every field of every flag in order. Further tests round-trip a
 * flag through JSON and feed the rule disks parsed by DiagnosticsReader::parseLsblk.
 */
#include "AI/AnomalyHeuristics.h"
#include "Metrics/DiagnosticsReader.h"

#include "AdvisorFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// The defaults describe a quiet machine with empty histories, no processes, no reclaimable amount
// and no disks, so each case changes only what its rule reads; the quiet case expects no flag.
struct Inputs {
    SystemSnapshot snapshot = quietSnapshot();
    QList<double> cpuHistory;
    QList<double> memHistory;
    QList<ProcessSample> processes;
    std::optional<qint64> reclaimable;
    QList<DiskHealth> disks;
};

// name also becomes the test's name through the generator at the end of the instantiation, and
// expected lists the flags in output order.
struct Case {
    const char *name;
    std::function<void(Inputs &)> setup;
    QList<AnomalyFlag> expected;
};

// Builds the expected flag from UTF-8 literals in the aggregate's order: code, severity, title,
// detail.
AnomalyFlag flag(const char *code, AISeverity severity, const char *title, const char *detail)
{
    return {QString::fromUtf8(code), severity, QString::fromUtf8(title), QString::fromUtf8(detail)};
}

// The detail shows CPU truncated to a whole percent, so 120.5 reads 120, and RSS in decimal
// gigabytes, so 1500000000 is 1.5 GB.
const AnomalyFlag processWarning120 =
    flag("process_cpu", AISeverity::warning, "Process using heavy CPU", "kworker is at 120% CPU (RSS 1.5 GB).");

} // namespace

class AnomalyHeuristicsTest : public ::testing::TestWithParam<Case> {};

// detect receives all six inputs, so a rule can only see what the case set.
TEST_P(AnomalyHeuristicsTest, raisesTheExpectedFlags)
{
    Inputs inputs;
    GetParam().setup(inputs);
    const QList<AnomalyFlag> flags = AnomalyHeuristics::detect(inputs.snapshot, inputs.cpuHistory, inputs.memHistory,
                                                               inputs.processes, inputs.reclaimable, inputs.disks);
    // Sizes are checked first so the loop below can index both lists.
    ASSERT_EQ(flags.size(), GetParam().expected.size());
    for (qsizetype i = 0; i < flags.size(); ++i) {
        EXPECT_EQ(flags[i].code, GetParam().expected[i].code) << i;
        EXPECT_EQ(flags[i].severity, GetParam().expected[i].severity) << i;
        EXPECT_EQ(flags[i].title, GetParam().expected[i].title) << i;
        EXPECT_EQ(flags[i].detail, GetParam().expected[i].detail) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AnomalyHeuristicsTest,
    ::testing::Values(
        Case{"quiet", [](Inputs &) {}, {}},
        // 1. busiest process
        Case{"processAt120", [](Inputs &in) { in.processes = {process("kworker", 120.0, 1500000000)}; }, {}},
        Case{"processAbove120", [](Inputs &in) { in.processes = {process("kworker", 120.5, 1500000000)}; },
             {processWarning120}},
        Case{"processAt250", [](Inputs &in) { in.processes = {process("kworker", 250.0, 1500000000)}; },
             {flag("process_cpu", AISeverity::warning, "Process using heavy CPU", "kworker is at 250% CPU (RSS 1.5 GB).")}},
        Case{"processAbove250", [](Inputs &in) { in.processes = {process("kworker", 250.9, 1500000000)}; },
             {flag("process_cpu", AISeverity::critical, "Process using heavy CPU", "kworker is at 250% CPU (RSS 1.5 GB).")}},
        Case{"onlyFirstProcessCounts",
             [](Inputs &in) { in.processes = {process("calm", 50, 1000), process("busy", 300, 1000)}; }, {}},
        // 2. overall CPU
        Case{"cpuAt085", [](Inputs &in) { in.snapshot.cpuUsage = 0.85; in.cpuHistory = {0.99}; }, {}},
        Case{"cpuAt086EmptyHistory", [](Inputs &in) { in.snapshot.cpuUsage = 0.86; },
             {flag("cpu_high", AISeverity::info, "High overall CPU usage", "CPU at 86% (recent average 0%).")}},
        Case{"cpuAt090", [](Inputs &in) { in.snapshot.cpuUsage = 0.9; in.cpuHistory = {0.5}; },
             {flag("cpu_high", AISeverity::info, "High overall CPU usage", "CPU at 90% (recent average 50%).")}},
        Case{"cpuTruncated",
             [](Inputs &in) { in.snapshot.cpuUsage = 0.879; in.cpuHistory = {0.4567, 0.4567}; },
             {flag("cpu_high", AISeverity::info, "High overall CPU usage", "CPU at 87% (recent average 45%).")}},
        Case{"cpuAt091", [](Inputs &in) { in.snapshot.cpuUsage = 0.91; in.cpuHistory = {0.2, 0.6}; },
             {flag("cpu_high", AISeverity::warning, "High overall CPU usage", "CPU at 91% (recent average 40%).")}},
        // 3. memory pressure
        Case{"pressureAt080",
             [](Inputs &in) { in.snapshot.memoryPressure = 0.8; in.memHistory = {0.7, 0.5}; },
             {flag("mem_warn", AISeverity::warning, "Memory under pressure",
                   "Memory pressure at 80% (recent average 60%).")}},
        Case{"pressureAt060", [](Inputs &in) { in.snapshot.memoryPressure = 0.6; },
             {flag("mem_warn", AISeverity::warning, "Memory under pressure",
                   "Memory pressure at 60% (recent average 0%).")}},
        Case{"pressureAt059", [](Inputs &in) { in.snapshot.memoryPressure = 0.59; in.memHistory = {0.99}; }, {}},
        Case{"pressureAbove080",
             [](Inputs &in) {
                 // 15000000000 of 16000000000 bytes shows as 15 GB of 16 GB, in decimal units.
                 in.snapshot.memoryPressure = 0.93;
                 in.snapshot.memory.used = 15000000000;
                 in.snapshot.memory.total = 16000000000;
             },
             {flag("mem_pressure", AISeverity::critical, "High memory pressure",
                   "Memory pressure at 93%; 15 GB of 16 GB in use.")}},
        // 4. startup disk
        Case{"diskAt90",
             [](Inputs &in) { in.snapshot.diskTotal = 1000000000000; in.snapshot.diskFree = 100000000000; },
             {flag("disk_low", AISeverity::warning, "Low disk space", "Disk 90% used; 100 GB free.")}},
        Case{"diskAt80",
             [](Inputs &in) { in.snapshot.diskTotal = 1000000000000; in.snapshot.diskFree = 200000000000; },
             {flag("disk_low", AISeverity::warning, "Low disk space", "Disk 80% used; 200 GB free.")}},
        Case{"diskAt79",
             [](Inputs &in) { in.snapshot.diskTotal = 1000000000000; in.snapshot.diskFree = 210000000000; }, {}},
        // The share as df shows it, rounded up: 79.9 % reads as 80 %.
        Case{"diskAt79_9",
             [](Inputs &in) { in.snapshot.diskTotal = 1000000000000; in.snapshot.diskFree = 201000000000; },
             {flag("disk_low", AISeverity::warning, "Low disk space", "Disk 80% used; 201 GB free.")}},
        Case{"diskFull",
             [](Inputs &in) { in.snapshot.diskTotal = 1000000000000; in.snapshot.diskFree = 40000000000; },
             {flag("disk_full", AISeverity::critical, "Startup disk almost full", "Disk 96% used; only 40 GB free.")}},
        Case{"freeAboveTotal", [](Inputs &in) { in.snapshot.diskTotal = 100; in.snapshot.diskFree = 500; }, {}},
        Case{"noDiskTotal", [](Inputs &in) { in.snapshot.diskTotal = 0; in.snapshot.diskFree = 0; }, {}},
        // 5. thermal
        Case{"thermalFair", [](Inputs &in) { in.snapshot.thermal = ThermalLevel::fair; }, {}},
        Case{"thermalSerious", [](Inputs &in) { in.snapshot.thermal = ThermalLevel::serious; },
             {flag("thermal", AISeverity::warning, "Thermal state elevated",
                   "Thermal state is Serious; performance may be throttled.")}},
        Case{"thermalCritical", [](Inputs &in) { in.snapshot.thermal = ThermalLevel::critical; },
             {flag("thermal", AISeverity::critical, "Thermal state elevated",
                   "Thermal state is Critical; performance may be throttled.")}},
        // 6. internal disks
        Case{"smartPerFailingInternalDisk",
             [](Inputs &in) {
                 // Only internal disks are judged, with one flag per failing disk: External is not
                 // internal, Good is verified and Not Supported raises nothing, so Alpha alone is
                 // flagged.
                 in.disks = {disk("Alpha", "Failing", GiB, true), disk("External", "Failing", GiB, false),
                             disk("Good", "SMART Verified", GiB, true), disk("Beta", "Not Supported", GiB, true)};
             },
             {flag("smart", AISeverity::critical, "Drive SMART status not healthy",
                   "Alpha reports SMART status \"Failing\". Back up important data.")}},
        // No SMART source answered: unknown, not failing.
        Case{"smartNotReported",
             [](Inputs &in) {
                 // A status that is the not-reported marker, empty or only blanks counts as
                 // unknown and raises no flag, while any other unverified text, as in the next
                 // case, is critical.
                 in.disks = {disk("A", DiskHealth::notReported(), GiB, true), disk("B", "", GiB, true),
                             disk("C", "  ", GiB, true)};
             },
             {}},
        Case{"smartOtherReportedStatus", [](Inputs &in) { in.disks = {disk("A", "About to fail", GiB, true)}; },
             {flag("smart", AISeverity::critical, "Drive SMART status not healthy",
                   "A reports SMART status \"About to fail\". Back up important data.")}},
        Case{"verifiedAnyCase", [](Inputs &in) { in.disks = {disk("A", "VERIFIED", GiB, true)}; }, {}},
        // 7. battery health
        Case{"battery80", [](Inputs &in) { in.snapshot.battery = battery(80, 300, QStringLiteral("Normal")); }, {}},
        Case{"battery79", [](Inputs &in) { in.snapshot.battery = battery(79, 412, QStringLiteral("Normal")); },
             {flag("battery_health", AISeverity::info, "Battery health degraded",
                   "Battery at 79% of design capacity, 412 cycles.")}},
        Case{"battery65NoCycles", [](Inputs &in) { in.snapshot.battery = battery(65, std::nullopt, std::nullopt); },
             {flag("battery_health", AISeverity::info, "Battery health degraded", "Battery at 65% of design capacity.")}},
        Case{"battery64", [](Inputs &in) { in.snapshot.battery = battery(64, 900, QStringLiteral("nORMAL")); },
             {flag("battery_health", AISeverity::warning, "Battery health degraded",
                   "Battery at 64% of design capacity, 900 cycles.")}},
        // 8. battery condition
        Case{"conditionService",
             [](Inputs &in) { in.snapshot.battery = battery(90, 10, QStringLiteral("Service Recommended")); },
             {flag("battery_condition", AISeverity::warning, "Battery condition needs attention",
                   "Battery condition reported as \"Service Recommended\".")}},
        Case{"batteryNotPresent",
             [](Inputs &in) {
                 // Battery health from 79% down to 65% is info and 64% a warning, with cycles
                 // added when known; a Normal condition in any letter case raises nothing, and
                 // Service Recommended is a warning. An absent battery, as here, raises neither
                 // flag even at 40% health and Replace Now.
                 in.snapshot.battery = battery(40, 10, QStringLiteral("Replace Now"));
                 in.snapshot.battery->isPresent = false;
             },
             {}},
        // 9. reclaimable junk
        Case{"junkAbsent", [](Inputs &) {}, {}},
        Case{"junkBelow1GiB", [](Inputs &in) { in.reclaimable = 1073741823; }, {}},
        Case{"junkAt1GiB", [](Inputs &in) { in.reclaimable = 1073741824; },
             {flag("junk_small", AISeverity::info, "Reclaimable junk available", "About 1.07 GB can be reclaimed.")}},
        Case{"junkAt5GiB", [](Inputs &in) { in.reclaimable = 5368709120; },
             {flag("junk_small", AISeverity::info, "Reclaimable junk available", "About 5.37 GB can be reclaimed.")}},
        Case{"junkAbove5GiB", [](Inputs &in) { in.reclaimable = 7000000000; },
             {flag("junk_big", AISeverity::warning, "Large amount of reclaimable junk",
                   "About 7 GB of caches/logs/temp can be cleaned.")}},
        // Rule order is the output order.
        Case{"ordered",
             [](Inputs &in) {
                 // Reclaimable junk from exactly 1 GiB through 5 GiB is info, shown in decimal GB
                 // to two places, so 1073741824 is 1.07; above that it is a warning, with
                 // 7000000000 shown as 7 GB. Here a process, a thermal and a junk flag come out in
                 // rule order.
                 in.reclaimable = 7000000000;
                 in.snapshot.thermal = ThermalLevel::serious;
                 in.processes = {process("kworker", 120.5, 1500000000)};
             },
             {processWarning120,
              flag("thermal", AISeverity::warning, "Thermal state elevated",
                   "Thermal state is Serious; performance may be throttled."),
              flag("junk_big", AISeverity::warning, "Large amount of reclaimable junk",
                   "About 7 GB of caches/logs/temp can be cleaned.")}}),
    [](const ::testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

TEST(AnomalyFlagJson, writesAllFourKeysAndReadsThemBack)
{
    const AnomalyFlag original{QStringLiteral("thermal"), AISeverity::critical, QStringLiteral("T"), QStringLiteral("D")};
    const QJsonObject json = original.toJson();
    // Severity is written as its lower-case name, and the object holds exactly the four fields.
    EXPECT_EQ(json.value(QStringLiteral("severity")).toString(), QStringLiteral("critical"));
    EXPECT_EQ(json.keys().size(), 4);
    EXPECT_EQ(AnomalyFlag::fromJson(json), original);

    QJsonObject missing = json;
    missing.remove(QStringLiteral("detail"));
    // fromJson yields nothing for a missing key, and its severity match is case-sensitive, so
    // Critical is rejected.
    EXPECT_FALSE(AnomalyFlag::fromJson(missing));
    QJsonObject badSeverity = json;
    badSeverity.insert(QStringLiteral("severity"), QStringLiteral("Critical"));
    EXPECT_FALSE(AnomalyFlag::fromJson(badSeverity));
}

TEST(AnomalyHeuristicsDisks, aMachineWithoutASmartSourceRaisesNoDiskFlag)
{
    // The disk reader as it reads a machine on which no SMART source
    // answered, then one on which the second disk's source reports failure.
    const QByteArray lsblk = R"({"blockdevices": [
      {"name":"sda","kname":"sda","type":"disk","size":500000000000,"model":"Small SSD","rm":false,"hotplug":false,"tran":"sata"},
      {"name":"nvme0n1","kname":"nvme0n1","type":"disk","size":1000000000000,"model":"Big NVMe","rm":false,"hotplug":false,"tran":"nvme"}
    ]})";
    // Collects only the details of smart flags from an otherwise default snapshot with no
    // histories, processes or amount.
    const auto smartFlags = [](const QList<DiskHealth> &disks) {
        QStringList details;
        for (const AnomalyFlag &flag : AnomalyHeuristics::detect(SystemSnapshot(), {}, {}, {}, std::nullopt, disks))
            if (flag.code == QStringLiteral("smart"))
                details.append(flag.detail);
        return details;
    };
    // parseLsblk's second argument maps a kernel name to its SMART status; with none given, no
    // disk raises a flag.
    EXPECT_EQ(smartFlags(DiagnosticsReader::parseLsblk(lsblk, {})), QStringList());
    // Marking sda Failing flags it under its model name, Small SSD, while the nvme disk, with no
    // status, stays quiet.
    EXPECT_EQ(smartFlags(DiagnosticsReader::parseLsblk(lsblk, {{"sda", "Failing"}})),
              QStringList{"Small SSD reports SMART status \"Failing\". Back up important data."});
}
