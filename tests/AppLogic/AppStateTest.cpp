/*
 * Tests AppState: the launch section it starts on, its ownership of a MetricsCenter that is never
 * started, the animated flag that go() raises only while announcing a change, and the published
 * reclaimable size, which only the most recently started run may set. NullSampler and
 * NullProcesses give a centre with nothing to sample, so no test depends on the host machine.
 */
#include "AppState.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include <cstdlib>
#include <optional>

using namespace Nimbral;

namespace {

// Returns an empty snapshot every time, so the centre built from it has no real system data.
class NullSampler final : public SystemMetricsSampler
{
public:
    SystemSnapshot snapshot() override { return {}; }
};

class NullProcesses final : public ProcessSampler
{
public:
    QList<ProcessSample> topProcesses(int) override { return {}; }
};

// Returns a raw pointer; each AppState given it becomes its QObject parent, as
// OwnsAnIdleMetricsCentre checks.
MetricsCenter *newCentre()
{
    return new MetricsCenter(std::make_unique<NullSampler>(), std::make_shared<NullProcesses>(), {});
}

} // namespace

TEST(AppStateTest, StartsAtTheLaunchSectionElseTheDashboard)
{
    const AppState fromLaunch(AppSection::privacy, newCentre());
    EXPECT_EQ(fromLaunch.section(), AppSection::privacy);
    EXPECT_EQ(fromLaunch.sectionId(), QStringLiteral("privacy"));

    const AppState fallback(std::nullopt, newCentre());
    EXPECT_EQ(fallback.section(), AppSection::dashboard);
    EXPECT_FALSE(fallback.lastReclaimable().has_value());
    EXPECT_FALSE(fallback.lastReclaimableValue().isValid());
    EXPECT_FALSE(fallback.sectionChangeAnimated());
}

TEST(AppStateTest, OwnsAnIdleMetricsCentre)
{
    MetricsCenter *centre = newCentre();
    QPointer<MetricsCenter> watch(centre);
    {
        // The inner scope ends the state's life, so the QPointer below can show that the centre
        // was deleted with it.
        const AppState state(std::nullopt, centre);
        EXPECT_EQ(state.metrics(), centre);
        EXPECT_EQ(centre->parent(), &state);
        EXPECT_FALSE(centre->isRunning());
    }
    EXPECT_TRUE(watch.isNull()); // released with the state
}

// go() sets sectionChangeAnimated only while sectionChanged is emitted; setSection and
// setSectionId leave it false. The four changes below are go, setSection, go and setSectionId,
// which gives the recorded flags {true, false, true, false}.
TEST(AppStateTest, GoAnnouncesAnAnimatedChangeAndASetDoesNot)
{
    AppState state(std::nullopt, newCentre());
    QSignalSpy changed(&state, &AppState::sectionChanged);
    // The flag as views see it while the change is announced.
    QList<bool> animated;
    QObject::connect(&state, &AppState::sectionChanged, &state,
                     [&] { animated.append(state.sectionChangeAnimated()); });

    state.go(AppSection::cleanup);
    EXPECT_EQ(state.section(), AppSection::cleanup);
    EXPECT_FALSE(state.sectionChangeAnimated()) << "cleared once announced, so later changes (hover) do not animate";

    state.setSection(AppSection::help);
    EXPECT_EQ(state.section(), AppSection::help);

    state.go(QStringLiteral("largeFiles"));
    EXPECT_EQ(state.section(), AppSection::largeFiles);
    EXPECT_EQ(changed.count(), 3);

    // Nothing changes for the current section or an id that names none.
    state.go(AppSection::largeFiles);
    // Ids are matched case-sensitively here, so "largefiles" names no section and nothing is
    // emitted.
    state.go(QStringLiteral("largefiles"));
    state.setSectionId(QStringLiteral("nowhere"));
    EXPECT_EQ(state.section(), AppSection::largeFiles);
    EXPECT_EQ(changed.count(), 3);

    state.setSectionId(QStringLiteral("diskMap"));
    EXPECT_EQ(state.section(), AppSection::diskMap);
    EXPECT_EQ(animated, (QList<bool>{true, false, true, false}));
    EXPECT_FALSE(state.sectionChangeAnimated());
}

TEST(AppStateTest, LastReclaimableIsAbsentUntilPublished)
{
    AppState state(std::nullopt, newCentre());
    QSignalSpy changed(&state, &AppState::lastReclaimableChanged);
    // Zero is a published size, distinct from "absent".
    state.setLastReclaimable(0);
    EXPECT_EQ(state.lastReclaimable(), 0);
    EXPECT_EQ(state.lastReclaimableValue(), QVariant::fromValue<qint64>(0));
    state.setLastReclaimableValue(QVariant::fromValue<qint64>(5'000'000'000));
    EXPECT_EQ(state.lastReclaimable(), 5'000'000'000);
    state.setLastReclaimableValue(QVariant());
    EXPECT_FALSE(state.lastReclaimable().has_value());
    // A value that is not a number clears the size. Four calls give three signals, the last
    // leaving the size absent as it already was.
    state.setLastReclaimableValue(QStringLiteral("lots"));
    EXPECT_FALSE(state.lastReclaimable().has_value());
    EXPECT_EQ(changed.count(), 3);
}

TEST(AppStateTest, OnlyTheLatestReclaimableRunMayPublish)
{
    // One step of a run-finish order, with `after` the size expected to be published once that
    // step is done.
    struct Step {
        char run; // which run finishes: 'a' (older) or 'b' (newer)
        qint64 bytes;
        std::optional<qint64> after;
    };
    const QList<QList<Step>> orders{
        {{'a', 10, std::nullopt}, {'b', 20, 20}},
        {{'b', 20, 20}, {'a', 10, 20}},
        {{'b', 20, 20}, {'b', 0, 0}},
    };
    for (const QList<Step> &order : orders) {
        AppState state(std::nullopt, newCentre());
        // Each start hands out a new token; `b`, started last, is the only one whose finish
        // publishes. In the orders below, `a` is ignored both before and after `b`, and `b` may
        // publish again, even 0.
        const quint64 a = state.reclaimableRunStarted();
        const quint64 b = state.reclaimableRunStarted();
        for (const Step &step : order) {
            state.reclaimableRunFinished(step.run == 'a' ? a : b, step.bytes);
            EXPECT_EQ(state.lastReclaimable(), step.after) << step.run << " " << step.bytes;
        }
    }
}

// The application's own construction: this test program has no "--section",
// so the environment decides, and the real centre is made but not started.
TEST(AppStateTest, DefaultStateReadsTheLaunchSectionOfThisProcess)
{
    ::setenv("NIMBRAL_SECTION", " Uninstall", 1);
    // The variable is set before construction because the default constructor reads it. "
    // Uninstall" is trimmed and matched without case to the uninstaller section.
    const AppState state;
    EXPECT_EQ(state.section(), AppSection::uninstaller);
    ASSERT_NE(state.metrics(), nullptr);
    EXPECT_EQ(state.metrics()->parent(), &state);
    EXPECT_FALSE(state.metrics()->isRunning());
    EXPECT_TRUE(state.metrics()->cpuHistory().isEmpty());
    ::unsetenv("NIMBRAL_SECTION");
}
