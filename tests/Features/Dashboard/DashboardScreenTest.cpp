/*
 * Dashboard screen tests follow one pattern. A FakeMetrics publishes snapshots into its app state,
 * and a DashboardViewModel reads that state. DashboardView.qml is shown with the model as "vm".
 * The model is reparented under the scene root, and the test waits for the scene to settle, checks
 * items, properties or warnings, then disposes the scene. The tests cover loading in every look,
 * the hero button, which figures animate per sample, and where keyboard focus stays while
 * recommendations reorder.
 */
#include "FakeMetrics.h"
#include "LiveChanges.h"
#include "QtPrinters.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"

#include "DashboardViewModel.h"
#include "Support/Localizer.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace Nimbral {
namespace {

SystemSnapshot healthySnapshot()
{
    SystemSnapshot s;
    s.cpuUsage = 0.18;
    s.perCoreUsage = {0.2, 0.1, 0.3, 0.1, 0.2, 0.15, 0.1, 0.25};
    s.memory.total = 16'000'000'000;
    s.memory.used = 6'400'000'000;
    s.memoryPressure = 0.34;
    s.diskTotal = 500'000'000'000;
    s.diskFree = 245'300'000'000;
    s.diskPurgeable = 3'200'000'000;
    BatteryInfo b;
    b.isPresent = true;
    b.isCharging = true;
    b.isPluggedIn = true;
    b.chargePercent = 82;
    b.healthPercent = 91;
    s.battery = b;
    return s;
}

SystemSnapshot strainedSnapshot()
{
    // Starts from the healthy sample so only the strained figures differ: CPU 92%, pressure 0.88,
    // 30 of 500 GB free (6%), serious thermal, and an unplugged battery at 12%.
    SystemSnapshot s = healthySnapshot();
    s.cpuUsage = 0.92;
    s.memoryPressure = 0.88;
    s.diskFree = 30'000'000'000;
    s.thermal = ThermalLevel::serious;
    s.battery->isCharging = false;
    s.battery->isPluggedIn = false;
    s.battery->chargePercent = 12;
    s.battery->healthPercent = 71;
    return s;
}

// One scenario: samples are published in order, so the second and third strained samples have a
// healthy one in the history before them; reclaimable is handed to setLastReclaimable as is,
// nullopt included.
struct State {
    const char *name;
    QList<SystemSnapshot> samples;
    std::optional<qint64> reclaimable;
};

TEST(DashboardScreenTest, EveryStateLoadsWithoutWarningsInEveryLook)
{
    SystemSnapshot noBattery = healthySnapshot();
    noBattery.battery.reset();
    SystemSnapshot empty; // before the first real sample
    const QList<State> states = {

        {"healthy", {healthySnapshot()}, 1'800'000'000},
        {"strained", {healthySnapshot(), strainedSnapshot(), strainedSnapshot()}, 7'400'000'000},
        {"nobattery", {noBattery, noBattery}, std::nullopt},
        {"empty", {empty}, std::nullopt},
    };
    // A look changes global styling, so each look is applied before every state is rendered under
    // it.
    for (const auto &look : Nimbral::Test::screenLooks()) {
        look.apply();
        for (const State &state : states) {
            // The trace uses the same name and suffix as the screenshot file, so a failure points
            // to its image.
            SCOPED_TRACE(std::string(state.name) + look.suffix.toStdString());
            Nimbral::Test::FakeMetrics metrics;
            for (const SystemSnapshot &s : state.samples)
                metrics.publish(s);
            metrics.state->setLastReclaimable(state.reclaimable);
            // The collector is created before the view loads, so warnings raised while loading are
            // caught.
            Nimbral::Test::WarningCollector warnings;
            auto *vm = new DashboardViewModel;
            vm->setAppState(metrics.state.get());
            Nimbral::Test::Scene scene = Nimbral::Test::showScreen(QStringLiteral("DashboardView.qml"),
                                                 {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 900);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            // With the scene root as QObject parent, the view model is deleted together with that
            // root.
            vm->setParent(scene.root);
            // The wait comes before the grab and the warning check, so the image and warnings are
            // taken after the first animations end.
            ASSERT_TRUE(Nimbral::Test::waitUntilStill(scene.window.get())); // bars and rings finish their first animation
            Nimbral::Test::grab(scene.window.get(), QStringLiteral("dashboard-%1%2.png").arg(state.name, look.suffix));
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
            Nimbral::Test::dispose(scene);
        }
    }
    // The first look is restored so later tests start from the default styling.
    Nimbral::Test::screenLooks().first().apply();
}

TEST(DashboardScreenTest, HeroButtonOpensSmartCleanup)
{
    Nimbral::Test::screenLooks().first().apply();
    Nimbral::Test::FakeMetrics metrics;
    metrics.publish(healthySnapshot());
    auto *vm = new DashboardViewModel;
    vm->setAppState(metrics.state.get());
    Nimbral::Test::Scene scene =
        Nimbral::Test::showScreen(QStringLiteral("DashboardView.qml"), {{QStringLiteral("vm"), QVariant::fromValue(vm)}});
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    vm->setParent(scene.root);
    auto *button = scene.root->findChild<QObject *>(QStringLiteral("smartScanButton"));
    ASSERT_TRUE(button);
    // The clicked signal is emitted through the meta-object system rather than with a simulated
    // mouse press.
    QMetaObject::invokeMethod(button, "clicked");
    EXPECT_EQ(metrics.state->section(), AppSection::cleanup);
    Nimbral::Test::dispose(scene);
}

TEST(DashboardScreenTest, OnlyAFigureThatChangesOnScreenStartsAnAnimation)
{
    Nimbral::Test::screenLooks().first().apply();
    SystemSnapshot s = healthySnapshot();
    s.memoryPressure = 0.65; // a score of 90
    Nimbral::Test::FakeMetrics metrics;
    // Full histories of one value: an unchanged sample leaves the charts as they are.
    for (qsizetype i = 0; i < MetricsCenter::historyLimit; ++i)
        metrics.publish(s);
    Nimbral::Test::WarningCollector warnings;
    auto *vm = new DashboardViewModel;
    vm->setAppState(metrics.state.get());
    Nimbral::Test::Scene scene = Nimbral::Test::showScreen(QStringLiteral("DashboardView.qml"),
                                                           {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 900);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    vm->setParent(scene.root);
    // The expected lists name the object paths of the animations each sample starts; a path given
    // twice expects two animations on that item.
    const QString cpu = QStringLiteral("dashboardView/statCard-2/statValue");
    Nimbral::Test::expectAnimationsPerSample(scene, metrics, s, {
        {"the same sample", [](SystemSnapshot &) {}, {}},
        // "18%" to "25%": two characters roll; the chart is redrawn, not animated.
        {"CPU moves", [](SystemSnapshot &x) { x.cpuUsage = 0.25; }, {cpu, cpu}},
        {"CPU moves by less than a whole percent", [](SystemSnapshot &x) { x.cpuUsage = 0.2501; }, {}},
        // "82%" to "72%": one character rolls and the bar shortens.
        {"the battery drains",
         [](SystemSnapshot &x) { x.battery->chargePercent = 72; },
         {QStringLiteral("dashboardView/statCard-3"), QStringLiteral("dashboardView/statCard-3/statValue")}},
        {"memory pressure rises", [](SystemSnapshot &x) { x.memoryPressure = 0.7; },
         {QStringLiteral("dashboardView/statCard-1/statValue"), QStringLiteral("dashboardView/statCard-1/statValue")}},
        // The score drops from 90 to 80: the ring moves and one figure rolls.
        {"running hot", [](SystemSnapshot &x) { x.thermal = ThermalLevel::serious; },
         {QStringLiteral("dashboardView/heroCard/scoreFigure"),
          QStringLiteral("dashboardView/heroCard/scoreFigure/scoreText")}},
    });
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    Nimbral::Test::dispose(scene);
}

// The card whose button has the keys: its symbol, or nothing.
QString cardUnderTheKeys(QQuickWindow *window)
{
    // Returns empty unless the focused item is a recommendation button; the card is then the
    // nearest ancestor that defines actionSection, and its systemImage is what is returned.
    QQuickItem *item = window->activeFocusItem();
    if (!item || item->objectName() != QStringLiteral("recommendationAction"))
        return {};
    for (QQuickItem *card = item->parentItem(); card; card = card->parentItem()) {
        if (card->property("actionSection").isValid())
            return card->property("systemImage").toString();
    }
    return {};
}

// The recommendations re-order, come and go with every sample. The keys on a
// card's button stay on that card, on the same button; a card that goes
// under the keys stays, last, while they are on it; and a button the keys
// just left is never torn down under a reader still asking about it.
TEST(DashboardScreenTest, TheKeysStayOnTheirCardAsTheRecommendationsChange)
{
    // The tests below set the first look themselves rather than rely on what an earlier test left
    // applied.
    Nimbral::Test::screenLooks().first().apply();
    SystemSnapshot base = healthySnapshot();
    base.memoryPressure = 0.65; // memory, then the junk to clean
    SystemSnapshot busy = base;
    busy.cpuUsage = 0.9; // and the CPU, between them
    SystemSnapshot calm = base;
    calm.memoryPressure = 0.3; // the junk alone
    SystemSnapshot full = base;
    full.memoryPressure = 0.9; // memory, graver
    const QString memory = QStringLiteral("memorychip"), trash = QStringLiteral("trash");
    struct Step {
        bool leave; // the keys go to the hero's button first
        SystemSnapshot sample;
        QString keysOn; // the card under the keys ("" once they left)
        // Expected recommendation count after this step's sample.
        int cards;
        int gone = 0; // of them, kept after their cause went (last)
        // When set, applied with setLastReclaimable before the sample, so the junk card sees the
        // new figure; 0 clears its cause.
        std::optional<qint64> reclaimable = {};
    };
    // Each moment starts from base with 2 GB reclaimable (two cards). For example, in "the card
    // under the keys goes", calm lowers memory pressure; the memory card stays as the last of two
    // cards, one of them gone, and keeps the keys.
    const struct {
        const char *name;
        QString start; // the card whose button takes the keys
        QList<Step> steps;
    } moments[] = {
        {"a card comes above the one under the keys", trash, {{false, busy, trash, 3}, {false, base, trash, 2}}},
        {"the card above goes", trash, {{false, calm, trash, 1}, {false, base, trash, 2}}},
        {"the card under the keys goes", memory, {{false, calm, memory, 2, 1}, {false, calm, memory, 2, 1}}},
        {"the card under the keys turns graver", memory, {{false, full, QStringLiteral("memorychip.fill"), 2}}},
        {"the keys leave a card that went", memory,
         {{false, calm, memory, 2, 1}, {true, calm, {}, 2, 1}, {false, calm, {}, 1}}},
        {"the card the keys just left goes", memory, {{true, calm, {}, 2, 1}, {false, base, {}, 2}}},
        {"the Trash is emptied under the keys on the junk card", trash,
         {{false, base, trash, 2, 1, 0}, {false, base, trash, 2, 1}}},
        {"the junk comes back under the keys", trash,
         {{false, base, trash, 2, 1, 0}, {false, base, trash, 2, 0, 1'410'000'000}}},
        {"the cause goes and the keys leave", trash,
         {{false, calm, trash, 1}, {false, calm, trash, 2, 1, 0}, {true, calm, {}, 2, 1}, {false, calm, {}, 1}}},
    };
    for (const auto &m : moments) {
        SCOPED_TRACE(m.name);
        Nimbral::Test::FakeMetrics metrics;
        metrics.publish(base);
        // The reclaimable figure is set before the view is built, so the first model already holds
        // the junk card.
        metrics.state->setLastReclaimable(2'000'000'000);
        Nimbral::Test::WarningCollector warnings;
        auto *vm = new DashboardViewModel;
        vm->setAppState(metrics.state.get());
        Nimbral::Test::Scene scene = Nimbral::Test::showScreen(QStringLiteral("DashboardView.qml"),
                                                               {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, 1000, 900);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        vm->setParent(scene.root);
        // Without an active window no item gets active focus, and the focus checks below would
        // fail.
        scene.window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(scene.window.get()));
        ASSERT_EQ(vm->recommendations()->count(), 2);
        const QList<QQuickItem *> buttons =
            Nimbral::Test::itemsNamed(scene.window->contentItem(), QStringLiteral("recommendationAction"));
        // Focus is tried on each button in turn until it lands on the starting card; the assert
        // after the loop fails if no button belongs to that card.
        for (QQuickItem *button : buttons) {
            button->forceActiveFocus(Qt::TabFocusReason);
            if (cardUnderTheKeys(scene.window.get()) == m.start)
                break;
        }
        ASSERT_EQ(cardUnderTheKeys(scene.window.get()), m.start);
        // A sample while the keys rest there.
        metrics.publish(base);
        auto *hero = scene.root->findChild<QQuickItem *>(QStringLiteral("smartScanButton"));
        ASSERT_TRUE(hero);
        for (qsizetype i = 0; i < m.steps.size(); ++i) {
            const Step &step = m.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            QPointer<QQuickItem> left;
            // QPointer nulls itself if the left button is deleted, which the check at the end of
            // the step relies on.
            if (step.leave) {
                left = scene.window->activeFocusItem();
                hero->forceActiveFocus(Qt::TabFocusReason);
            }
            // The focused item before the sample, to check afterwards that focus stayed on the
            // same object.
            QPointer<QQuickItem> on = scene.window->activeFocusItem();
            if (step.reclaimable)
                metrics.state->setLastReclaimable(*step.reclaimable);
            metrics.publish(step.sample);
            ASSERT_TRUE(Nimbral::Test::waitUntilStill(scene.window.get()));
            // Items released with deleteLater are deleted now, so a torn-down button shows as a
            // null QPointer before the checks.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(vm->recommendations()->count(), step.cards);
            // The badge and the summary count the cards of now; a card kept
            // after its cause went says so, and no figure of then.
            const QString now = Localizer::shared().formatCount(step.cards - step.gone);
            auto *badge = scene.root->findChild<QQuickItem *>(QStringLiteral("recommendationCount"));
            ASSERT_TRUE(badge);
            EXPECT_EQ(badge->property("text").toString(), now);
            EXPECT_TRUE(vm->summary().contains(now)) << vm->summary().toStdString();
            for (int card = 0; card < vm->recommendations()->count(); ++card) {
                const QVariantMap values = vm->recommendations()->get(card);
                // Gone cards are kept last: with 2 cards and 1 gone, only index 1 must show the
                // gone title and detail.
                const bool went = card >= step.cards - step.gone;
                EXPECT_EQ(values["title"].toString() == L(QStringLiteral("dash.rec.gone.title")), went) << card;
                EXPECT_EQ(values["detail"].toString() == L(QStringLiteral("dash.rec.gone.detail")), went) << card;
            }
            // When the keys left or no card is expected, there is no card to match.
            if (!step.leave && !step.keysOn.isEmpty()) {
                EXPECT_EQ(cardUnderTheKeys(scene.window.get()), step.keysOn) << "the keys stayed on their card";
            }
            EXPECT_TRUE(on && on == scene.window->activeFocusItem()) << "the keys are on the same control";
            if (step.leave) {
                // A non-null parent shows the button is still attached to the scene, not only
                // undeleted.
                EXPECT_TRUE(left && left->parentItem()) << "the button the keys just left is still there";
            }
        }
        // Warnings are checked once per moment, covering every step of it.
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        Nimbral::Test::dispose(scene);
    }
}

} // namespace
} // namespace Nimbral
