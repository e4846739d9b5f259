#include "FakeMetrics.h"
#include "LiveChanges.h"
#include "QtPrinters.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"

#include "PerformanceViewModel.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

namespace Nimbral {
namespace {

SystemSnapshot busySnapshot(double cpu)
{
    SystemSnapshot s;
    s.cpuUsage = cpu;
    s.perCoreUsage = {0.92, 0.1, 0.0, 0.45, 0.66, 0.3, 0.88, 0.2};
    s.loadAverage = {2.41, 1.87, 1.52};
    s.memory.total = 16'000'000'000;
    s.memory.used = 9'800'000'000;
    s.memory.app = 6'200'000'000;
    s.memory.wired = 2'100'000'000;
    s.memory.compressed = 1'500'000'000;
    s.memory.free = 6'200'000'000;
    s.memoryPressure = 0.63;
    s.diskTotal = 500'000'000'000;
    s.diskFree = 245'300'000'000;
    s.diskPurgeable = 3'200'000'000;
    s.thermal = ThermalLevel::fair;
    s.uptime = 93'784;
    BatteryInfo b;
    b.isPresent = true;
    b.isPluggedIn = true;
    b.isCharging = true;
    b.chargePercent = 76;
    b.healthPercent = 88;
    b.cycleCount = 312;
    b.temperatureC = 31.46;
    b.condition = QStringLiteral("Normal");
    s.battery = b;
    return s;
}

QList<ProcessSample> processes()
{
    return {{412, QStringLiteral("firefox-esr"), 132.6, 1'240'000'000},
            {1201, QStringLiteral("Xwayland"), 41.2, 210'000'000},
            {988, QStringLiteral("a-process-with-a-very-long-name-that-cannot-fit-in-its-column --and-flags"), 22.0, 95'000'000},
            {77, QStringLiteral("<b>gnome-shell</b>"), 9.5, 420'000'000},
            {3005, QStringLiteral("nimbral"), 3.1, 180'000'000},
            {1, QStringLiteral("systemd"), 0.2, 12'000'000}};
}

TEST(PerformanceScreenTest, EveryStateLoadsWithoutWarningsInEveryLook)
{
    SystemSnapshot plain; // no battery, no cores: the reader gave nothing
    plain.cpuUsage = 0.05;
    plain.memory.total = 8'000'000'000;
    const struct {
        const char *name;
        QList<SystemSnapshot> samples;
        QList<ProcessSample> processes;
    } states[] = {
        {"live", {busySnapshot(0.31), busySnapshot(0.52), busySnapshot(0.47), busySnapshot(0.58)}, processes()},
        {"starting", {plain}, {}},
    };
    for (const auto &look : Nimbral::Test::screenLooks()) {
        look.apply();
        for (const auto &state : states) {
            SCOPED_TRACE(std::string(state.name) + look.suffix.toStdString());
            Nimbral::Test::FakeMetrics metrics(state.processes);
            for (const SystemSnapshot &s : state.samples)
                metrics.publish(s);
            if (!state.processes.isEmpty()) {
                ASSERT_TRUE(metrics.publishAndWaitForProcesses(state.samples.last()));
            }
            Nimbral::Test::WarningCollector warnings;
            auto *vm = new PerformanceViewModel;
            vm->setAppState(metrics.state.get());
            Nimbral::Test::Scene scene = Nimbral::Test::showScreen(QStringLiteral("PerformanceView.qml"),
                                                 {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 1500);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            vm->setParent(scene.root);
            // A further sample while shown: the view follows it without warnings.
            metrics.publish(state.samples.last());
            ASSERT_TRUE(Nimbral::Test::waitUntilStill(scene.window.get())); // bars and rings finish their first animation
            Nimbral::Test::grab(scene.window.get(), QStringLiteral("performance-%1%2.png").arg(state.name, look.suffix));
            auto *list = scene.root->findChild<QQuickItem *>(QStringLiteral("processList"));
            ASSERT_TRUE(list);
            EXPECT_EQ(list->property("count").toInt(), state.processes.size());
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
            Nimbral::Test::dispose(scene);
        }
    }
    Nimbral::Test::screenLooks().first().apply();
}

TEST(PerformanceScreenTest, OnlyAFigureThatChangesOnScreenStartsAnAnimation)
{
    Nimbral::Test::screenLooks().first().apply();
    SystemSnapshot s = busySnapshot(0.31);
    Nimbral::Test::FakeMetrics metrics(processes());
    // A full CPU history of one value: an unchanged sample leaves the chart as it is.
    for (qsizetype i = 0; i < MetricsCenter::historyLimit; ++i)
        metrics.publish(s);
    ASSERT_TRUE(metrics.publishAndWaitForProcesses(s));
    Nimbral::Test::WarningCollector warnings;
    auto *vm = new PerformanceViewModel;
    vm->setAppState(metrics.state.get());
    Nimbral::Test::Scene scene = Nimbral::Test::showScreen(QStringLiteral("PerformanceView.qml"),
                                                           {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 1500);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    vm->setParent(scene.root);
    const QString header = QStringLiteral("performanceView/cpuHeader");
    const QString memoryBar = QStringLiteral("performanceView/memoryBar");
    Nimbral::Test::expectAnimationsPerSample(scene, metrics, s, {
        {"the same sample", [](SystemSnapshot &) {}, {}},
        {"an idle core gets busy", [](SystemSnapshot &x) { x.perCoreUsage[2] = 0.5; },
         {QStringLiteral("performanceView/perCoreBars/core-2")}},
        // The ring moves and "31%" rolls to "52%" in the card's header.
        {"CPU moves", [](SystemSnapshot &x) { x.cpuUsage = 0.52; },
         {QStringLiteral("performanceView/gauge-0"), header, header}},
        {"memory pressure rises", [](SystemSnapshot &x) { x.memoryPressure = 0.7; },
         {QStringLiteral("performanceView/gauge-1"), QStringLiteral("performanceView/pressureBar")}},
        {"apps take a gigabyte of the free memory",
         [](SystemSnapshot &x) {
             x.memory.app += 1'000'000'000;
             x.memory.free -= 1'000'000'000;
         },
         {memoryBar, memoryBar}},
        {"the battery drains: its figure is text", [](SystemSnapshot &x) { x.battery->chargePercent = 66; }, {}},
    });
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    Nimbral::Test::dispose(scene);
}

} // namespace
} // namespace Nimbral

namespace Nimbral {
namespace {

// In Spanish every figure of the screen is written the Spanish way: the load
// averages and the battery's temperature among the byte sizes, and no number
// anywhere with an English decimal point.
TEST(PerformanceScreenTest, EveryFigureIsWrittenInTheScreensLanguage)
{
    const Nimbral::Test::ScreenLook spanish = Nimbral::Test::screenLooks().last();
    ASSERT_EQ(spanish.language, AppLanguage::es);
    spanish.apply();
    SystemSnapshot s = busySnapshot(0.31);
    s.loadAverage = {42.72, 46.34, 36.41};
    Nimbral::Test::FakeMetrics metrics(processes());
    metrics.publish(s);
    ASSERT_TRUE(metrics.publishAndWaitForProcesses(s));
    Nimbral::Test::WarningCollector warnings;
    auto *vm = new PerformanceViewModel;
    vm->setAppState(metrics.state.get());
    Nimbral::Test::Scene scene = Nimbral::Test::showScreen(QStringLiteral("PerformanceView.qml"),
                                                           {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 1500);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    vm->setParent(scene.root);
    ASSERT_TRUE(Nimbral::Test::waitUntilStill(scene.window.get()));
    const QStringList texts = Nimbral::Test::shownTexts(scene.root);
    for (const char *figure : {"42,72", "46,34", "36,41", "31,5 \u00B0C", "9,8 GB"}) {
        const QString wanted = QString::fromUtf8(figure);
        EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return t.contains(wanted); }))
            << figure << " in " << texts.join(u'|').toStdString();
    }
    static const QRegularExpression englishDecimal(QStringLiteral("\\d\\.\\d"));
    for (const QString &text : texts)
        EXPECT_FALSE(text.contains(englishDecimal)) << text.toStdString();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    Nimbral::Test::dispose(scene);
    Nimbral::Test::screenLooks().first().apply();
}

} // namespace
} // namespace Nimbral

#include <QAccessible>
#include <QPointer>
#include <optional>

namespace Nimbral {
namespace {

QString accessibleName(QObject *object)
{
    QAccessibleInterface *face = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return face ? face->text(QAccessible::Name) : QString();
}

// Where the keys went, each with its name as a reader reads it then: every
// item that takes the keys tells its reader so.
struct KeysWent {
    explicit KeysWent(QQuickWindow *window)
    {
        connection = QObject::connect(window, &QQuickWindow::activeFocusItemChanged, [this, window] {
            if (QQuickItem *item = window->activeFocusItem())
                went.append({item, accessibleName(item)});
        });
    }
    ~KeysWent() { QObject::disconnect(connection); }
    bool toldOf(QQuickItem *item) const
    {
        return std::any_of(went.cbegin(), went.cend(), [&](const auto &w) { return w.first == item; });
    }
    QMetaObject::Connection connection;
    QList<std::pair<QPointer<QQuickItem>, QString>> went;
};

// The busiest processes re-rank at every listing. The keys stay on the
// process they were on, which keeps its name; a process that leaves the list
// under the keys hands them to a row that is told to the reader; and Down
// goes on from there to the next row, told too.
TEST(PerformanceScreenTest, TheKeysStayOnTheirProcessAsTheListReRanks)
{
    Nimbral::Test::screenLooks().first().apply();
    const QList<ProcessSample> ranked = processes();
    const auto without = [&](qint32 pid) {
        QList<ProcessSample> rest = ranked;
        rest.removeIf([&](const ProcessSample &p) { return p.pid == pid; });
        return rest;
    };
    QList<ProcessSample> reversed(ranked.crbegin(), ranked.crend());
    const struct {
        const char *name;
        int row;                    // where the keys are before the listing
        QList<ProcessSample> next;  // the next listing
        bool listed;                // the keys' process is in it
    } cases[] = {
        {"every process changes rank", 1, reversed, true},
        {"a new process ranks above", 2, QList<ProcessSample>{{4242, QStringLiteral("make"), 300, 1}} + ranked, true},
        {"the process above leaves", 2, without(ranked[0].pid), true},
        {"the process under the keys leaves", 1, without(ranked[1].pid), false},
        {"the list shrinks under its last row", int(ranked.size()) - 1, ranked.mid(0, 3), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Nimbral::Test::FakeMetrics metrics(ranked);
        ASSERT_TRUE(metrics.publishAndWaitForProcesses(busySnapshot(0.31)));
        Nimbral::Test::WarningCollector warnings;
        auto *vm = new PerformanceViewModel;
        vm->setAppState(metrics.state.get());
        Nimbral::Test::Scene scene = Nimbral::Test::showScreen(QStringLiteral("PerformanceView.qml"),
                                                               {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 1500);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        vm->setParent(scene.root);
        scene.window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(scene.window.get()));
        auto *list = scene.root->findChild<QQuickItem *>(QStringLiteral("processList"));
        ASSERT_TRUE(list);
        ASSERT_TRUE(Nimbral::Test::waitUntil([&] { return list->property("count").toInt() == ranked.size(); }));
        QMetaObject::invokeMethod(list, "enter");
        for (int i = 0; i < c.row; ++i)
            QTest::keyClick(scene.window.get(), Qt::Key_Down);
        const auto focused = [&] { return scene.window->activeFocusItem(); };
        ASSERT_EQ(list->property("currentIndex").toInt(), c.row);
        ASSERT_EQ(focused(), list->property("currentItem").value<QQuickItem *>());
        const QString was = accessibleName(focused());
        ASSERT_EQ(was, ranked[c.row].name);

        std::optional<KeysWent> keys(scene.window.get());
        metrics.setProcesses(c.next);
        ASSERT_TRUE(metrics.publishAndWaitForProcesses(busySnapshot(0.31)));
        // A process that left under the keys keeps its row, last, while they are on it.
        const int count = int(c.next.size()) + (c.listed ? 0 : 1);
        ASSERT_TRUE(Nimbral::Test::waitUntil([&] { return list->property("count").toInt() == count; }));
        ASSERT_TRUE(Nimbral::Test::waitUntilStill(scene.window.get()));
        QQuickItem *now = focused();
        ASSERT_TRUE(now);
        EXPECT_EQ(now, list->property("currentItem").value<QQuickItem *>()) << "the keys are on a row of the list";
        const QString name = accessibleName(now);
        EXPECT_EQ(name, was) << "the keys stayed on their process";
        EXPECT_TRUE(keys->went.isEmpty()) << "the row under the keys was said again";
        if (!c.listed) {
            EXPECT_EQ(list->property("currentIndex").toInt(), count - 1);
            // Once the keys leave it, the next listing drops it.
            QTest::keyClick(scene.window.get(), Qt::Key_Up);
            ASSERT_TRUE(metrics.publishAndWaitForProcesses(busySnapshot(0.31)));
            ASSERT_TRUE(Nimbral::Test::waitUntil([&] { return list->property("count").toInt() == c.next.size(); }));
            EXPECT_EQ(accessibleName(focused()), c.next[count - 2].name);
        }
        // Down goes on to the next row and says it.
        if (list->property("currentIndex").toInt() < list->property("count").toInt() - 1) {
            const int from = list->property("currentIndex").toInt();
            keys.emplace(scene.window.get());
            QTest::keyClick(scene.window.get(), Qt::Key_Down);
            EXPECT_EQ(list->property("currentIndex").toInt(), from + 1);
            EXPECT_EQ(accessibleName(focused()), c.next[from + 1].name);
            EXPECT_TRUE(keys->toldOf(focused()));
        }
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        Nimbral::Test::dispose(scene);
    }
}

} // namespace
} // namespace Nimbral
