/*
 * Tests AIToolRegistry, which turns an AdvisorSources bundle of getters into the advisor's named
 * tools, each run asynchronously to a JSON value. A Machine holds fixed readings and builds
 * sources whose lambdas return copies of them, with a shared Recorder logging the kinds each
 * cleanup scan is asked for. Tests build a registry from those sources, run tools by name through
 * call or index(), and compare the compact JSON text, the scan log and the registry's pending
 * proposal and navigation, usually once with redaction off and once on.
 */
#include "AI/AIToolRegistry.h"
#include "AI/Redaction.h"
#include "Advisor/RecommendationEngine.h"

#include "AdvisorFixtures.h"
#include "AwaitFuture.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <gtest/gtest.h>

#include <memory>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// Shared by every copy of a Machine's scan lambda, so the test can read the kinds each scan
// requested; the mutex guards the log against a scan running on whichever thread runs the tool.
struct Recorder {
    QMutex mutex;
    QList<QList<CleanupKind>> scans;
};

// Each item gets a fresh UUID and a display name from the path's last component; items are
// selected unless told otherwise.
CleanableItem item(const QString &path, qint64 size, bool selected = true)
{
    return CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(path), QFileInfo(path).fileName(), size, selected};
}

// Every category gets a new id, so two built from the same items still differ.
CleanupCategory category(CleanupKind kind, QList<CleanableItem> items)
{
    CleanupCategory result;
    result.id = QUuid::createUuid();
    result.kind = kind;
    result.items = std::move(items);
    return result;
}

// The finding's URL points into the test home's LaunchAgents folder, named after the title.
ThreatFinding finding(const QString &title)
{
    ThreatFinding result;
    result.url = QUrl::fromLocalFile(TestEnvironment::home() + QStringLiteral("/Library/LaunchAgents/") + title);
    result.title = title;
    return result;
}

// A fixed machine: every tool reads from here.
struct Machine {
    SystemSnapshot snapshot = quietSnapshot();
    QList<ProcessSample> processes;
    std::optional<qint64> reclaimable;
    QList<DiskHealth> disks;
    QList<CleanupCategory> categories;
    QList<ThreatFinding> findings;
    QList<StartupEntry> startup;
    // Held by shared pointer so the registry's scan lambda and the test see one log even after the
    // sources are copied.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    // Each getter captures a copy of its field, so changing the Machine after building the sources
    // does not reach a registry already made from them.
    AdvisorSources sources(bool redact) const
    {
        AdvisorSources result;
        result.snapshot = [s = snapshot] { return s; };
        result.processes = [p = processes] { return p; };
        result.lastReclaimable = [r = reclaimable] { return r; };
        result.readDisks = [d = disks] { return d; };
        // Logs the requested kinds, then returns only the categories of those kinds, in the
        // Machine's order; this is how the tests see which kinds a tool scans.
        result.scanCleanup = [c = categories, rec = recorder](const QList<CleanupKind> &kinds) {
            QMutexLocker lock(&rec->mutex);
            rec->scans.append(kinds);
            QList<CleanupCategory> found;
            for (const CleanupCategory &cat : c)
                if (kinds.contains(cat.kind))
                    found.append(cat);
            return found;
        };
        result.scanAdware = [f = findings] { return f; };
        result.listStartupItems = [s = startup] { return s; };
        result.redact = redact;
        return result;
    }
};

// Returns "<no tool>" for an unknown name so the comparison fails instead of dereferencing the end
// iterator; otherwise waits for the tool's future and returns compact JSON, whose keys appear
// sorted in every expected string.
QString call(AIToolRegistry &registry, const QString &name, const JSONValue &input = JSONValue::Object{})
{
    const auto tool = registry.index().constFind(name);
    if (tool == registry.index().constEnd())
        return QStringLiteral("<no tool>");
    return await(tool->run(input)).compactText();
}

} // namespace

TEST(AIToolRegistry, listsTheNineToolsInOrderWithTheirSchemas)
{
    AIToolRegistry registry(Machine().sources(true));
    const QList<ToolSpec> specs = registry.specs();
    const QStringList expected{"get_system_metrics",   "list_top_processes",  "get_disk_health",
                               "summarize_cleanup_scan", "list_startup_items", "list_adware_findings",
                               "get_health_report",    "navigate_to_section", "propose_cleanup"};
    ASSERT_EQ(specs.size(), expected.size());
    const JSONValue empty = JSONValue::object({{"type", "object"}, {"properties", JSONValue::Object{}}});
    for (qsizetype i = 0; i < specs.size(); ++i) {
        EXPECT_EQ(specs[i].name, expected[i]);
        EXPECT_TRUE(registry.index().contains(expected[i]));
        // Specs come in the order of this list, and only propose_cleanup is marked mutating.
        EXPECT_EQ(registry.index().value(expected[i]).isMutating, expected[i] == QStringLiteral("propose_cleanup"));
        if (expected[i] != QStringLiteral("navigate_to_section")) {
            // Every tool but navigate_to_section takes an empty object schema;
            // navigate_to_section, at index 7, requires a string section.
            EXPECT_EQ(specs[i].inputSchema, empty) << expected[i].toStdString();
        }
    }
    EXPECT_EQ(specs[7].inputSchema.compactText(),
              QStringLiteral(R"({"properties":{"section":{"type":"string"}},"required":["section"],"type":"object"})"));
    EXPECT_EQ(specs[0].description,
              QStringLiteral("Current CPU, memory pressure, disk usage, thermal state, uptime and battery."));
    EXPECT_EQ(specs[6].description,
              QStringLiteral("The app's deterministic 0\u2013100 health score, level and rule-based findings."));
    EXPECT_EQ(specs[8].description, QStringLiteral("Stage a safe cleanup (caches/logs/temp/dev-junk/trash) for the "
                                                   "user to confirm. Never deletes by itself."));
    // A new registry has neither a staged proposal nor a pending navigation.
    EXPECT_FALSE(registry.pendingProposal());
    EXPECT_FALSE(registry.pendingNavigation());
    EXPECT_EQ(AIToolRegistry::unknownToolResult(QStringLiteral("rm_rf")).compactText(),
              QStringLiteral(R"({"error":"unknown tool: rm_rf"})"));
}

TEST(AdvisorTools, systemMetricsReportsTheCurrentSnapshot)
{
    struct Case {
        const char *name;
        std::function<void(SystemSnapshot &)> setup;
        QString expected;
    };
    // Every case starts from quietSnapshot, which the first case shows as 4 cores, 12% CPU, 300 GB
    // free on a 40% used disk and an uptime of 1d 1h 1m; battery keys appear only for a present
    // battery, and batteryHealthPercent only when its health is set.
    const QList<Case> cases{
        {"no battery", [](SystemSnapshot &) {},
         R"({"coreCount":4,"cpuUsagePercent":12,"diskFreeGB":300,"diskUsedPercent":40,"memoryPressurePercent":20,)"
         R"("memoryTotalGB":16,"memoryUsedGB":8,"thermalState":"Normal","uptime":"1d 1h 1m"})"},
        {"battery without health",
         [](SystemSnapshot &s) {
             s.battery = battery(90, 1, QStringLiteral("Normal"));
             s.battery->healthPercent.reset();
             // 59 seconds shows as 0m and 3600 as 1h 0m: minutes always appear, and here days and
             // hours are left out because they are zero.
             s.uptime = 59;
             s.thermal = ThermalLevel::serious;
         },
         R"({"batteryChargePercent":76,"coreCount":4,"cpuUsagePercent":12,"diskFreeGB":300,"diskUsedPercent":40,)"
         R"("memoryPressurePercent":20,"memoryTotalGB":16,"memoryUsedGB":8,"thermalState":"Serious","uptime":"0m"})"},
        {"battery with health",
         [](SystemSnapshot &s) {
             s.battery = battery(83, 1, QStringLiteral("Normal"));
             s.uptime = 3600;
         },
         R"({"batteryChargePercent":76,"batteryHealthPercent":83,"coreCount":4,"cpuUsagePercent":12,"diskFreeGB":300,)"
         R"("diskUsedPercent":40,"memoryPressurePercent":20,"memoryTotalGB":16,"memoryUsedGB":8,"thermalState":"Normal","uptime":"1h 0m"})"},
        {"battery not present",
         [](SystemSnapshot &s) {
             s.battery = battery(83, 1, QStringLiteral("Normal"));
             s.battery->isPresent = false;
         },
         R"({"coreCount":4,"cpuUsagePercent":12,"diskFreeGB":300,"diskUsedPercent":40,"memoryPressurePercent":20,)"
         R"("memoryTotalGB":16,"memoryUsedGB":8,"thermalState":"Normal","uptime":"1d 1h 1m"})"},
        {"empty and overfull disk",
         [](SystemSnapshot &s) {
             s.diskTotal = 0;
             s.diskFree = 0;
             // 0.875 rounds to 88% CPU, and 9126805504 bytes is exactly 8.5 GiB, shown with one
             // decimal; a zero disk total gives 0% used.
             s.cpuUsage = 0.875;
             s.memory.used = 9126805504;
         },
         R"({"coreCount":4,"cpuUsagePercent":88,"diskFreeGB":0,"diskUsedPercent":0,"memoryPressurePercent":20,)"
         R"("memoryTotalGB":16,"memoryUsedGB":8.5,"thermalState":"Normal","uptime":"1d 1h 1m"})"},
        {"free above total",
         [](SystemSnapshot &s) {
             s.diskTotal = GiB;
             // Free space above the total is reported as is, but the used share stays at 0% rather
             // than going negative.
             s.diskFree = 2 * GiB;
         },
         R"({"coreCount":4,"cpuUsagePercent":12,"diskFreeGB":2,"diskUsedPercent":0,"memoryPressurePercent":20,)"
         R"("memoryTotalGB":16,"memoryUsedGB":8,"thermalState":"Normal","uptime":"1d 1h 1m"})"},
    };
    for (const Case &c : cases) {
        Machine machine;
        c.setup(machine.snapshot);
        AIToolRegistry registry(machine.sources(true));
        EXPECT_EQ(call(registry, "get_system_metrics"), c.expected) << c.name;
    }
}

TEST(AdvisorTools, processesAreCappedAtEightAndRedactedOnRequest)
{
    Machine machine;
    // Twelve processes, from app0 at 100.5% CPU and 1.5 MiB down to app11; the tool keeps the
    // first eight in the given order and rounds halves up, so app0 shows 101% and 2 MB, and app7
    // (93.5%, 8.5 MiB) shows 94% and 9 MB.
    for (int i = 0; i < 12; ++i)
        machine.processes.append(process(QStringLiteral("app%1").arg(i), 100.5 - i, (i + 1) * MiB + MiB / 2));
    AIToolRegistry open(machine.sources(false));
    const JSONValue openResult = await(open.index().value("list_top_processes").run(JSONValue::Object{}));
    const JSONValue::Array list = openResult["processes"].toArray();
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list[0].compactText(), QStringLiteral(R"({"cpuPercent":101,"memoryMB":2,"name":"app0"})"));
    EXPECT_EQ(list[7].compactText(), QStringLiteral(R"({"cpuPercent":94,"memoryMB":9,"name":"app7"})"));

    AIToolRegistry hidden(machine.sources(true));
    const QString text = call(hidden, "list_top_processes");
    EXPECT_FALSE(text.contains(QStringLiteral("app"))) << text.toStdString();
    // Redaction replaces each name by its 1-based position, proc#1 to proc#8, and keeps the
    // numbers.
    EXPECT_TRUE(text.startsWith(QStringLiteral(R"({"processes":[{"cpuPercent":101,"memoryMB":2,"name":"proc#1"})")));
    EXPECT_TRUE(text.contains(QStringLiteral(R"("name":"proc#8"})")));

    // With three processes the cap does not apply and all three are returned.
    machine.processes = machine.processes.mid(0, 3);
    AIToolRegistry few(machine.sources(true));
    EXPECT_EQ(await(few.index().value("list_top_processes").run({}))["processes"].toArray().size(), 3);
}

TEST(AdvisorTools, diskHealthReportsEveryDisk)
{
    Machine machine;
    // The second disk's 2000000000000 bytes is 1862.6 GiB to one decimal; the first is exactly
    // 500.
    machine.disks = {disk(QStringLiteral("Macintosh HD"), QStringLiteral("Verified"), 500 * GiB, true),
                     disk(QStringLiteral("Backup"), QStringLiteral("Not Supported"), 2000000000000, false)};
    AIToolRegistry open(machine.sources(false));
    EXPECT_EQ(call(open, "get_disk_health"),
              QStringLiteral(R"({"disks":[{"healthy":true,"isInternal":true,"name":"Macintosh HD","smartStatus":"Verified","totalGB":500},)"
                             R"({"healthy":false,"isInternal":false,"name":"Backup","smartStatus":"Not Supported","totalGB":1862.6}]})"));
    AIToolRegistry hidden(machine.sources(true));
    const QString text = call(hidden, "get_disk_health");
    EXPECT_FALSE(text.contains(QStringLiteral("Macintosh"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Backup"))) << text.toStdString();
    // Redaction names every disk just "disk", so both entries carry the same name.
    EXPECT_EQ(text.count(QStringLiteral(R"("name":"disk")")), 2);
}

TEST(AdvisorTools, cleanupSummaryScansEveryKindAndCountsEveryItem)
{
    Machine machine;
    // The downloads item is unselected yet counted: 1.5 MiB and 3 MiB round to 2 and 3 MB, and the
    // 4.5 MiB total to 5.
    machine.categories = {
        category(CleanupKind::userCaches, {item("/a", MiB), item("/b", MiB / 2)}),
        category(CleanupKind::downloads, {item("/d", 3 * MiB, false)}),
    };
    AIToolRegistry registry(machine.sources(true));
    EXPECT_EQ(call(registry, "summarize_cleanup_scan"),
              QStringLiteral(R"({"categories":[{"items":2,"kind":"userCaches","sizeMB":2},{"items":1,"kind":"downloads","sizeMB":3}],"reclaimableMB":5})"));
    // One scan covering every cleanup kind serves the whole summary.
    ASSERT_EQ(machine.recorder->scans.size(), 1);
    EXPECT_EQ(machine.recorder->scans[0], allCleanupKinds());

    Machine nothing;
    AIToolRegistry empty(nothing.sources(true));
    EXPECT_EQ(call(empty, "summarize_cleanup_scan"), QStringLiteral(R"({"categories":[],"reclaimableMB":0})"));
}

TEST(AdvisorTools, startupItemsAndAdwareHideTheHomeFolderWhenRedacting)
{
    const QString home = QDir::homePath();
    Machine machine;
    // An empty program stays empty in both modes.
    machine.startup = {{QStringLiteral("com.example.sync"), home + QStringLiteral("/bin/sync-agent")},
                       {QStringLiteral("orphan"), QString()}};
    for (int i = 0; i < 7; ++i)
        machine.findings.append(finding(QStringLiteral("item%1").arg(i)));
    machine.findings[0].title = home + QStringLiteral("/Library/Genieo");

    AIToolRegistry open(machine.sources(false));
    // compactText escapes each slash with a backslash, so the expected text escapes the home path
    // the same way.
    EXPECT_EQ(call(open, "list_startup_items"),
              QStringLiteral(R"({"count":2,"startupItems":[{"label":"com.example.sync","program":")")
                  + QString(home).replace(QStringLiteral("/"), QStringLiteral("\\/")) + QStringLiteral(R"(\/bin\/sync-agent"},{"label":"orphan","program":""}]})"));
    const JSONValue adware = await(open.index().value("list_adware_findings").run({}));
    EXPECT_EQ(adware["count"].toDouble(), 7);
    // Seven findings give a count of 7 but only the first five names, item0 to item4.
    ASSERT_EQ(adware["names"].toArray().size(), 5);
    EXPECT_EQ(adware["names"].toArray()[4].toString(), QStringLiteral("item4"));

    AIToolRegistry hidden(machine.sources(true));
    const QString startup = call(hidden, "list_startup_items");
    // With redaction on, a program under the home folder starts with ~ instead, and so does a
    // finding title that is a home path.
    EXPECT_EQ(startup, QStringLiteral(R"({"count":2,"startupItems":[{"label":"com.example.sync","program":"~\/bin\/sync-agent"},{"label":"orphan","program":""}]})"));
    const QString names = call(hidden, "list_adware_findings");
    EXPECT_FALSE(names.contains(home)) << names.toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral(R"("~\/Library\/Genieo")"))) << names.toStdString();

    Machine none;
    AIToolRegistry empty(none.sources(true));
    EXPECT_EQ(call(empty, "list_startup_items"), QStringLiteral(R"({"count":0,"startupItems":[]})"));
    EXPECT_EQ(call(empty, "list_adware_findings"), QStringLiteral(R"({"count":0,"names":[]})"));
}

TEST(AdvisorTools, redactionHidesTheLoginNameInStartupItemsAndAdware)
{
    const QString login = Redaction::loginNames().value(0);
    // Skipped when the first login name is empty or one character long, too short to test
    // replacing it.
    if (login.size() < 2)
        GTEST_SKIP() << "no login name long enough to hide";
    Machine machine;
    machine.startup = {{QStringLiteral("com.") + login + QStringLiteral(".sync"), QStringLiteral("/opt/") + login + QStringLiteral("/agent")}};
    machine.findings.append(finding(login + QStringLiteral("-helper")));

    AIToolRegistry hidden(machine.sources(true));
    // Every occurrence of the login name, in labels, programs and finding names, reads as user
    // when redacting.
    EXPECT_EQ(call(hidden, "list_startup_items"),
              QStringLiteral(R"({"count":1,"startupItems":[{"label":"com.user.sync","program":"\/opt\/user\/agent"}]})"));
    EXPECT_EQ(call(hidden, "list_adware_findings"), QStringLiteral(R"({"count":1,"names":["user-helper"]})"));

    AIToolRegistry open(machine.sources(false));
    EXPECT_TRUE(call(open, "list_startup_items").contains(QStringLiteral("com.") + login + QStringLiteral(".sync")));
}

TEST(AdvisorTools, healthReportUsesTheLastReclaimableAmount)
{
    // Runs once with no saved amount and once with 7 GiB; the tool's score, level and finding
    // titles must equal RecommendationEngine::evaluate on the same snapshot with that amount, or 0
    // when it is absent.
    for (const std::optional<qint64> amount : {std::optional<qint64>(), std::optional<qint64>(7 * GiB)}) {
        Machine machine;
        machine.snapshot.diskFree = 20 * GiB; // 96% used: the engine has something to say
        machine.reclaimable = amount;
        AIToolRegistry registry(machine.sources(true));
        const JSONValue result = await(registry.index().value("get_health_report").run({}));
        const HealthReport expected = RecommendationEngine::evaluate(machine.snapshot, amount.value_or(0));
        EXPECT_EQ(result["score"].toDouble(), expected.score);
        EXPECT_EQ(result["level"].toString(), toString(expected.level));
        const JSONValue::Array findings = result["findings"].toArray();
        ASSERT_EQ(findings.size(), expected.recommendations.size());
        for (qsizetype i = 0; i < findings.size(); ++i)
            EXPECT_EQ(findings[i].toString(), expected.recommendations[i].title);
    }
    // A missing application state counts as nothing reclaimable.
    Machine machine;
    AdvisorSources sources = machine.sources(true);
    sources.lastReclaimable = [] { return std::optional<qint64>(); };
    AIToolRegistry registry(sources);
    EXPECT_EQ(await(registry.index().value("get_health_report").run({}))["score"].toDouble(),
              RecommendationEngine::evaluate(machine.snapshot, 0).score);
}

TEST(AdvisorTools, navigationResolvesAliasesThenRawIds)
{
    struct Case {
        const char *name;
        JSONValue input;
        QString expected;
        std::optional<AppSection> pending;
    };
    const QString unknown = QStringLiteral(R"({"error":"unknown section","ok":false})");
    // Ids match ignoring case and surrounding blanks, so "  DISKMAP " resolves to diskMap; a
    // non-string, a missing key or a non-object input all give the same error and leave no pending
    // navigation.
    const QList<Case> cases{
        {"raw id", JSONValue::object({{"section", "diskMap"}}), R"({"ok":true,"section":"diskMap"})", AppSection::diskMap},
        {"other case and blanks", JSONValue::object({{"section", "  DISKMAP "}}), R"({"ok":true,"section":"diskMap"})",
         AppSection::diskMap},
        {"not a section", JSONValue::object({{"section", "bogus"}}), unknown, std::nullopt},
        {"a number", JSONValue::object({{"section", 3}}), unknown, std::nullopt},
        {"missing key", JSONValue::Object{}, unknown, std::nullopt},
        {"not an object", JSONValue("cleanup"), unknown, std::nullopt},
    };
    for (const Case &c : cases) {
        // A fresh registry for each case, so a pending section cannot carry over.
        AIToolRegistry registry(Machine().sources(true));
        EXPECT_EQ(call(registry, "navigate_to_section", c.input), c.expected) << c.name;
        EXPECT_EQ(registry.pendingNavigation(), c.pending) << c.name;
    }

    AIToolRegistry registry(Machine().sources(true));
    call(registry, "navigate_to_section", JSONValue::object({{"section", "diskMap"}}));
    // A failed call after a successful one leaves the earlier section pending.
    call(registry, "navigate_to_section", JSONValue::object({{"section", "nowhere"}}));
    EXPECT_EQ(registry.pendingNavigation(), AppSection::diskMap);
}

TEST(AdvisorTools, proposalIsStagedAndNothingIsDeleted)
{
    TestEnvironment::reset();
    const QString cache = TestEnvironment::home() + QStringLiteral("/.cache/stale");
    QDir().mkpath(QFileInfo(cache).path());
    QFile file(cache);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    Machine machine;
    // propose_cleanup scans only the six kinds checked below, so the 900 MiB downloads category
    // never reaches the proposal.
    machine.categories = {
        category(CleanupKind::userCaches, {item(cache, 3 * MiB), item("/c2", MiB, false)}),
        category(CleanupKind::trash, {item("/t", MiB / 2)}),
        category(CleanupKind::downloads, {item("/d", 900 * MiB)}),
    };
    AIToolRegistry registry(machine.sources(true));
    // Unselected items still count: userCaches is 3 MiB plus 1 MiB, giving 4 MB, trash's 0.5 MiB
    // rounds up to 1, and the 4.5 MiB total rounds to 5.
    EXPECT_EQ(call(registry, "propose_cleanup"),
              QStringLiteral(R"({"categories":[{"kind":"userCaches","sizeMB":4},{"kind":"trash","sizeMB":1}],)"
                             R"("note":"Awaiting explicit user confirmation; nothing has been deleted.","reclaimableMB":5,)"
                             R"("requiresConfirmation":true})"));
    EXPECT_TRUE(QFile::exists(cache)) << "the tool only stages";
    ASSERT_EQ(machine.recorder->scans.size(), 1);
    EXPECT_EQ(machine.recorder->scans[0],
              (QList<CleanupKind>{CleanupKind::userCaches, CleanupKind::developerJunk, CleanupKind::browserData,
                                  CleanupKind::systemLogs, CleanupKind::trash, CleanupKind::tempFiles}));

    ASSERT_TRUE(registry.pendingProposal());
    const CleanupProposal first = *registry.pendingProposal();
    // The proposal's kinds are those that returned a category, and all three items travel with it.
    EXPECT_EQ(first.kinds, (QList<CleanupKind>{CleanupKind::userCaches, CleanupKind::trash}));
    ASSERT_EQ(first.items.size(), 3);
    EXPECT_EQ(first.items[1].isSelected, false) << "carried as the scanner set it";
    // bytes is the exact sum, 4.5 MiB, not the rounded megabytes.
    EXPECT_EQ(first.bytes, 3 * MiB + MiB + MiB / 2);

    // Calling again stages a replacement with a new id instead of keeping the first proposal.
    call(registry, "propose_cleanup");
    ASSERT_TRUE(registry.pendingProposal());
    EXPECT_NE(registry.pendingProposal()->id, first.id);

    Machine clean;
    AIToolRegistry empty(clean.sources(true));
    EXPECT_EQ(call(empty, "propose_cleanup"),
              QStringLiteral(R"({"categories":[],"note":"Awaiting explicit user confirmation; nothing has been deleted.",)"
                             R"("reclaimableMB":0,"requiresConfirmation":true})"));
    // Having nothing to clean still stages a proposal, empty and of zero bytes.
    ASSERT_TRUE(empty.pendingProposal());
    EXPECT_TRUE(empty.pendingProposal()->items.isEmpty());
    EXPECT_EQ(empty.pendingProposal()->bytes, 0);
}

TEST(AdvisorTools, aDroppedRegistryIsNotWrittenButTheToolStillAnswers)
{
    Machine machine;
    machine.categories = {category(CleanupKind::userCaches, {item("/a", MiB)})};
    auto registry = std::make_unique<AIToolRegistry>(machine.sources(true));
    // Tool values are copied out of the index so they can still be run after the registry is gone.
    const AIToolRegistry::Tool propose = registry->index().value("propose_cleanup");
    const AIToolRegistry::Tool navigate = registry->index().value("navigate_to_section");
    QFuture<JSONValue> pending = propose.run({});
    // Destroying the registry after the proposal run has started must not stop it: the future
    // still yields the 1 MiB result, and navigation still answers ok for help.
    registry.reset();
    EXPECT_EQ(await(pending)["reclaimableMB"].toDouble(), 1);
    EXPECT_EQ(await(navigate.run(JSONValue::object({{"section", "help"}})))["ok"].toBool(), true);
}
