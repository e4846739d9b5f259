/*
 * Shows the performance screen over fake metrics and checks four things: every state loads without
 * QML warnings in every screen look; only a figure that changes on screen starts an animation;
 * Spanish figures use Spanish decimals; and the keys and a screen reader stay on one process row
 * while the process list re-ranks. Each test publishes snapshots through FakeMetrics and hands its
 * app state to a PerformanceViewModel. It then shows PerformanceView.qml with that model as "vm"
 * and makes the model a child of the scene root, so disposing the scene deletes it. Looks are
 * shared state, so tests apply the first look at their start or end.
 */
#include "FakeMetrics.h"
#include "LiveChanges.h"
#include "QtPrinters.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"

#include "PerformanceViewModel.h"
#include "Support/Localizer.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <optional>

namespace Nimbral {
namespace {

// Every section is filled, including a present battery, so every card has something to show; only
// the overall CPU figure changes between calls. The Spanish test reads two figures from here:
// 9'800'000'000 used bytes shown as "9,8 GB", and 31.46 °C rounded to "31,5 °C".
SystemSnapshot busySnapshot(double cpu)
{
    SystemSnapshot s;
    s.cpuUsage = cpu;
    // Core 2 is idle at 0.0, which the animation test later raises to 0.5.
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

// Six processes already in falling CPU order, which the re-rank test takes as the starting
// ranking. One name is too long for its column and one holds tags, so the rows get awkward text.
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
    // Each state is a run of samples plus the process listing. "starting" has one bare snapshot
    // and no processes.
    const struct {
        const char *name;
        QList<SystemSnapshot> samples;
        QList<ProcessSample> processes;
    } states[] = {
        {"live", {busySnapshot(0.31), busySnapshot(0.52), busySnapshot(0.47), busySnapshot(0.58)}, processes()},
        {"starting", {plain}, {}},
    };
    // Every look is tried with every state, and the trace names both so a failure shows which pair
    // it was.
    for (const auto &look : Nimbral::Test::screenLooks()) {
        look.apply();
        for (const auto &state : states) {
            SCOPED_TRACE(std::string(state.name) + look.suffix.toStdString());
            Nimbral::Test::FakeMetrics metrics(state.processes);
            for (const SystemSnapshot &s : state.samples)
                metrics.publish(s);
            // With processes present, the test waits until a listing goes out with the last
            // sample, so the list's row count can be checked against it.
            if (!state.processes.isEmpty()) {
                ASSERT_TRUE(metrics.publishAndWaitForProcesses(state.samples.last()));
            }
            // Created before the screen is shown, so warnings raised while loading are also
            // collected.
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
            // The image name joins the state and the look's suffix, such as "performance-live"
            // followed by that suffix.
            Nimbral::Test::grab(scene.window.get(), QStringLiteral("performance-%1%2.png").arg(state.name, look.suffix));
            auto *list = scene.root->findChild<QQuickItem *>(QStringLiteral("processList"));
            ASSERT_TRUE(list);
            // The list's row count must match the state: 6 rows for "live", 0 for "starting".
            EXPECT_EQ(list->property("count").toInt(), state.processes.size());
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
            Nimbral::Test::dispose(scene);
        }
    }
    // Restores the first look, because apply() changed shared state.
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
    // Waits until the process listing is out, so that it cannot start animations in the middle of
    // the per-sample checks.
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
    // Each entry applies one change to a copy of s and names the objects expected to animate. An
    // empty list means the change must start nothing.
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
             // Moves 1 GB from free to app, so the total and the used figure stay the same and
             // only the bar's parts shift.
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
    // The test relies on the last look being the Spanish one, and the ASSERT catches a change in
    // that order.
    const Nimbral::Test::ScreenLook spanish = Nimbral::Test::screenLooks().last();
    ASSERT_EQ(spanish.language, AppLanguage::es);
    spanish.apply();
    SystemSnapshot s = busySnapshot(0.31);
    // Two-decimal loads, so each one must appear with a comma, as in "42,72".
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
    // A figure passes if it appears anywhere inside any shown text, so "9,8 GB" may be part of a
    // longer label.
    for (const char *figure : {"42,72", "46,34", "36,41", "31,5 \u00B0C", "9,8 GB"}) {
        const QString wanted = QString::fromUtf8(figure);
        EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return t.contains(wanted); }))
            << figure << " in " << texts.join(u'|').toStdString();
    }
    // A digit, a point and a digit anywhere in any shown text would mean an English decimal, as in
    // "9.8". Static, so the pattern is compiled once.
    static const QRegularExpression englishDecimal(QStringLiteral("\\d\\.\\d"));
    for (const QString &text : texts)
        EXPECT_FALSE(text.contains(englishDecimal)) << text.toStdString();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    Nimbral::Test::dispose(scene);
    Nimbral::Test::screenLooks().first().apply();
}

} // namespace
} // namespace Nimbral

namespace Nimbral {
namespace {

// A null object, or one with no accessible interface, gives an empty name. The test's comparisons
// then fail instead of crashing.
QString accessibleName(QObject *object)
{
    QAccessibleInterface *face = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return face ? face->text(QAccessible::Name) : QString();
}

QString accessibleDescription(QObject *object)
{
    QAccessibleInterface *face = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return face ? face->text(QAccessible::Description) : QString();
}

// Where the keys went, each with its name as a reader reads it then: every
// item that takes the keys tells its reader so.
struct KeysWent {
    // Records every item that takes active focus, with its accessible name at that moment. An
    // empty record means focus never moved; a record holding an item means the move to it was
    // reported.
    explicit KeysWent(QQuickWindow *window)
    {
        connection = QObject::connect(window, &QQuickWindow::activeFocusItemChanged, [this, window] {
            // Focus can move to no item at all, and that is not recorded.
            if (QQuickItem *item = window->activeFocusItem())
                went.append({item, accessibleName(item)});
        });
    }
    // The lambda captures this, so the connection is cut before the object dies; a later focus
    // change would otherwise write into freed memory.
    ~KeysWent() { QObject::disconnect(connection); }
    bool toldOf(QQuickItem *item) const
    {
        return std::any_of(went.cbegin(), went.cend(), [&](const auto &w) { return w.first == item; });
    }
    QMetaObject::Connection connection;
    // QPointer entries become null if their row is destroyed, so toldOf only matches items that
    // still exist.
    QList<std::pair<QPointer<QQuickItem>, QString>> went;
};

// The busiest processes re-rank at every listing, while a screen reader runs
// behind the keys and still asks about the row they are on and the row they
// just left. Through every moment the keys stay on the same row, which keeps
// its process; a process that drops out keeps its row, last, while the keys
// are on it; and a row the keys are on or have just left is never torn down
// under the reader.
TEST(PerformanceScreenTest, TheKeysStayOnTheirProcessAsTheListReRanks)
{
    Nimbral::Test::screenLooks().first().apply();
    const QList<ProcessSample> ranked = processes();
    // The ranking with the given pids removed; without({ranked[1].pid}) leaves five processes in
    // their original order.
    const auto without = [&](QList<qint32> pids) {
        QList<ProcessSample> rest = ranked;
        rest.removeIf([&](const ProcessSample &p) { return pids.contains(p.pid); });
        return rest;
    };
    // Moves one row to the top. For example, first(3) gives ranked 3, 0, 1, 2, 4, 5.
    const auto first = [&](qsizetype row) {
        QList<ProcessSample> moved = ranked;
        moved.move(row, 0);
        return moved;
    };
    const QList<ProcessSample> reversed(ranked.crbegin(), ranked.crend());
    // CPU figures of 300 and 250 rank both processes above every process in ranked.
    const ProcessSample make{4242, QStringLiteral("make"), 300, 1};
    const ProcessSample cc{4243, QStringLiteral("cc1plus"), 250, 1};
    const QList<ProcessSample> none;
    // Most moments start the keys on row 1, so its name is the one expected to stay under them.
    const QString x11 = ranked[1].name;
    // A new process that took the pid of the one the keys are on.
    const ProcessSample taker{ranked[1].pid, QStringLiteral("burnbeta"), 140, 1, ranked[1].startTime + 500};
    // One step: a key (or none), then a listing; then the process the keys
    // are on and how many rows there are. A process left out of a listing
    // still runs, unless the step ends it; the row of one that ended says so.
    struct Step {
        // 0 means no key is pressed before the listing.
        int key;
        QList<ProcessSample> listing;
        QString keysOn;
        // The expected row count, including a row kept for a dropped process the keys are on. When
        // ranked[1] drops out, 5 listed rows plus the kept one give 6.
        int rows;
        // When true, nothing from ranked is reported as still running, so a process left out of
        // the listing counts as ended.
        bool ends = false;
        // The focused row's accessible description must equal the localized "perf.process.ended"
        // text exactly when this is set.
        bool saysEnded = false;
    };
    // Worked example, "the keys leave the row of a process that dropped out": after ranked[1]
    // drops out, 5 listed rows come first and the kept x11 row is sixth. Up moves the keys to row
    // 5, ranked.last(). At the next listing the kept row is gone and 5 rows remain. A taker shares
    // ranked[1]'s pid but starts 500 later, so it counts as a new process; its row plus the kept
    // one make 7.
    const struct {
        const char *name;
        int row; // where the keys start
        QList<Step> steps;
    } moments[] = {
        {"the row under the keys moves up", 3, {{0, first(3), ranked[3].name, 6}}},
        {"the row under the keys moves down", 0, {{0, reversed, ranked[0].name, 6}}},
        {"a new process ranks above", 2, {{0, QList<ProcessSample>{make} + ranked, ranked[2].name, 7}}},
        {"the process above leaves", 2, {{0, without({ranked[0].pid}), ranked[2].name, 5}}},
        {"the process under the keys drops out", 1, {{0, without({ranked[1].pid}), x11, 6}}},
        {"it drops out as another comes in", 1,
         {{0, QList<ProcessSample>{make} + without({ranked[1].pid}), x11, 7}}},
        {"it drops out and comes back", 1,
         {{0, without({ranked[1].pid}), x11, 6}, {0, reversed, x11, 6}, {0, ranked, x11, 6}}},
        {"the keys leave the row of a process that dropped out", 1,
         {{0, without({ranked[1].pid}), x11, 6},
          {Qt::Key_Up, without({ranked[1].pid}), ranked.last().name, 6},
          {0, without({ranked[1].pid}), ranked.last().name, 5}}},
        {"the keys leave it as new processes come", 1,
         {{0, without({ranked[1].pid}), x11, 6},
          {Qt::Key_Up, QList<ProcessSample>{make} + without({ranked[1].pid}), ranked.last().name, 7},
          {0, QList<ProcessSample>{make, cc} + without({ranked[1].pid}), ranked.last().name, 7}}},
        {"the row the keys just left drops out", 1,
         {{Qt::Key_Down, without({ranked[1].pid}), ranked[2].name, 6},
          {0, without({ranked[1].pid}), ranked[2].name, 5}}},
        {"the list shrinks under its last row", int(ranked.size()) - 1,
         {{0, ranked.mid(0, 3), ranked.last().name, 4}}},
        {"the list empties", 2, {{0, none, ranked[2].name, 1}, {0, none, ranked[2].name, 1}}},
        {"the list empties and fills again", 2, {{0, none, ranked[2].name, 1}, {0, reversed, ranked[2].name, 6}}},
        {"every row changes rank", 1, {{0, reversed, x11, 6}, {0, first(4), x11, 6}, {0, ranked, x11, 6}}},
        {"the process under the keys ends", 1, {{0, without({ranked[1].pid}), x11, 6, true, true}}},
        {"it drops out, then ends", 1,
         {{0, without({ranked[1].pid}), x11, 6}, {0, without({ranked[1].pid}), x11, 6, true, true}}},
        {"it ends and a new process takes its pid", 1,
         {{0, QList<ProcessSample>{taker} + without({ranked[1].pid}), x11, 7, true, true}}},
        {"it ends, then a new process takes its pid", 1,
         {{0, without({ranked[1].pid}), x11, 6, true, true},
          {0, QList<ProcessSample>{taker} + without({ranked[1].pid}), x11, 7, true, true},
          {0, without({ranked[1].pid}) + QList<ProcessSample>{taker}, x11, 7, true, true}}},
        {"the keys leave it as a new process takes its pid", 1,
         {{0, without({ranked[1].pid}), x11, 6, true, true},
          {Qt::Key_Up, QList<ProcessSample>{taker} + without({ranked[1].pid}), ranked.last().name, 7, true},
          {0, QList<ProcessSample>{taker} + without({ranked[1].pid}), ranked.last().name, 6, true}}},
    };
    // Each moment starts with fresh metrics and a fresh screen, so no state carries over between
    // moments.
    for (const auto &m : moments) {
        SCOPED_TRACE(m.name);
        Nimbral::Test::FakeMetrics metrics(ranked);
        ASSERT_TRUE(metrics.publishAndWaitForProcesses(busySnapshot(0.31)));
        Nimbral::Test::WarningCollector warnings;
        auto *vm = new PerformanceViewModel;
        vm->setAppState(metrics.state.get());
        Nimbral::Test::Scene scene = Nimbral::Test::showScreen(QStringLiteral("PerformanceView.qml"),
                                                               {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 1500);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        vm->setParent(scene.root);
        // Key clicks only reach an active window.
        scene.window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(scene.window.get()));
        auto *list = scene.root->findChild<QQuickItem *>(QStringLiteral("processList"));
        ASSERT_TRUE(list);
        ASSERT_TRUE(Nimbral::Test::waitUntil([&] { return list->property("count").toInt() == ranked.size(); }));
        // enter() puts the keys on row 0; each Down then moves one row, which the check on
        // currentIndex confirms.
        QMetaObject::invokeMethod(list, "enter");
        for (int i = 0; i < m.row; ++i)
            QTest::keyClick(scene.window.get(), Qt::Key_Down);
        const auto focused = [&] { return scene.window->activeFocusItem(); };
        ASSERT_EQ(list->property("currentIndex").toInt(), m.row);
        ASSERT_EQ(focused(), list->property("currentItem").value<QQuickItem *>());
        ASSERT_EQ(accessibleName(focused()), ranked[m.row].name);
        // A listing while the keys rest there: the rows they passed on the
        // way are no longer ones a reader may still ask about.
        ASSERT_TRUE(metrics.publishAndWaitForProcesses(busySnapshot(0.31)));

        for (qsizetype i = 0; i < m.steps.size(); ++i) {
            const Step &step = m.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            // The row the keys leave, for a reader that still asks about it.
            QPointer<QQuickItem> left;
            // The row being left is held as a QPointer, so a check can later tell whether it was
            // destroyed.
            if (step.key != 0) {
                left = focused();
                QTest::keyClick(scene.window.get(), Qt::Key(step.key));
                ASSERT_NE(focused(), left.data());
            }
            QPointer<QQuickItem> on = focused();
            // Created after the key press, so it records only focus moves caused by the listing
            // itself.
            std::optional<KeysWent> keys(scene.window.get());
            // Dropped processes still run unless the step ends them.
            metrics.setAlsoRunning(step.ends ? none : ranked);
            metrics.setProcesses(step.listing);
            ASSERT_TRUE(metrics.publishAndWaitForProcesses(busySnapshot(0.31)));
            ASSERT_TRUE(Nimbral::Test::waitUntil([&] { return list->property("count").toInt() == step.rows; }))
                << list->property("count").toInt() << " rows";
            // Waits for the animations to settle, then runs pending deferred deletes. A row torn
            // down by the listing is then truly gone, and QPointers to it become null before the
            // checks.
            ASSERT_TRUE(Nimbral::Test::waitUntilStill(scene.window.get()));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(accessibleName(focused()), step.keysOn) << "the keys stayed on their process";
            EXPECT_EQ(accessibleDescription(focused()) == L(QStringLiteral("perf.process.ended")), step.saysEnded);
            // Every process has its own row, with its own name and figures.
            QStringList shown;
            // An ended row shows only its name; any other row shows its name followed by its CPU
            // text.
            for (int row = 0; row < vm->processes()->count(); ++row) {
                const QVariantMap values = vm->processes()->get(row);
                shown << values["name"].toString() + (values["ended"].toBool() ? QString() : " " + values["cpuText"].toString());
            }
            QStringList listed;
            // The expected text is the rounded CPU with a percent sign; 41.2 becomes "41%".
            for (const ProcessSample &p : step.listing)
                listed << p.name + " " + QString::number(std::llround(p.cpuPercent)) + u'%';
            // Only the listed rows are compared. A kept row for a dropped process comes after
            // them.
            EXPECT_EQ(shown.mid(0, step.listing.size()), listed);
            EXPECT_TRUE(on && focused() == on.data()) << "the row under the keys is the same row";
            EXPECT_EQ(focused(), list->property("currentItem").value<QQuickItem *>()) << "the keys are on a row of the list";
            EXPECT_TRUE(keys->went.isEmpty()) << "the row under the keys was said again";
            if (step.key != 0) {
                EXPECT_TRUE(left && left->parentItem()) << "the row the keys just left is still there";
            }
            // The row of the keys says where it ranks.
            const int at = list->property("currentIndex").toInt();
            int rank = 0;
            for (QQuickItem *child : on ? on->childItems() : QList<QQuickItem *>{})
                rank = std::max(rank, child->property("rank").toInt());
            EXPECT_EQ(rank, at + 1);
        }
        // Down goes on to the next row and says it.
        const int from = list->property("currentIndex").toInt();
        // On the last row Down has nowhere to go, so this check is skipped.
        if (from < list->property("count").toInt() - 1) {
            KeysWent keys(scene.window.get());
            QTest::keyClick(scene.window.get(), Qt::Key_Down);
            EXPECT_EQ(list->property("currentIndex").toInt(), from + 1);
            EXPECT_TRUE(keys.toldOf(focused()));
            EXPECT_FALSE(accessibleName(focused()).isEmpty());
        }
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        Nimbral::Test::dispose(scene);
    }
}

} // namespace
} // namespace Nimbral
