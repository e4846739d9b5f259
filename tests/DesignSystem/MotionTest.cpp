/*
 * Checks Motion::stepped, an easing curve that advances in discrete steps whose number depends on
 * the duration. Then checks that the QML items UsageBar, ProgressRing and DashboardHeroCard start
 * their named animations only when a change would be visible. Scenes come from showSnippet.
 * startsAnimation waits for any running animation to stop before each change, so a case's steps
 * run in order and each result reflects only that one change.
 */
#include "Motion.h"
#include "QmlTestHarness.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <functional>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

TEST(MotionTest, SteppedCurvesFollowTheirCurveInStepsOfFixedLength)
{
    // The cases fit 50 ms per step: 500 ms gives 10 and 600 ms gives 12, 10 ms still gives one
    // step, and 60 s gives maxSteps.
    const struct {
        int type;
        int durationMs;
        int steps;
    } cases[] = {
        {QEasingCurve::InOutQuad, 500, 10},
        {QEasingCurve::InOutQuad, 700, 14},
        {QEasingCurve::OutCubic, 400, 8},
        {QEasingCurve::OutCubic, 600, 12},
        {QEasingCurve::OutCubic, 10, 1},
        {QEasingCurve::InOutQuad, 60000, Motion::maxSteps},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.durationMs);
        const QEasingCurve stepped = Motion::stepped(c.type, c.durationMs);
        const QEasingCurve plain(QEasingCurve::Type(c.type));
        // Both ends are exact, so an animation starts and lands exactly on its values.
        EXPECT_DOUBLE_EQ(stepped.valueForProgress(0), 0);
        EXPECT_DOUBLE_EQ(stepped.valueForProgress(1), 1);
        QSet<qreal> values;
        qreal previous = 0;
        // Samples 1000 progress points in (0, 1]. Values must never decrease, and the number of
        // distinct values must equal the step count.
        for (int i = 1; i <= 1000; ++i) {
            const qreal t = i / 1000.0;
            const qreal v = stepped.valueForProgress(t);
            EXPECT_GE(v, previous);
            previous = v;
            values.insert(v);
        }
        EXPECT_EQ(values.size(), c.steps) << "one drawn value per step";
        // At the end of each step the value is the curve's own.
        for (int k = 1; k <= c.steps; ++k) {
            const qreal t = qreal(k) / c.steps;
            EXPECT_NEAR(stepped.valueForProgress(t), plain.valueForProgress(t), 1e-9) << k;
        }
    }
}

// Finds the animation by objectName anywhere below root; a missing one counts as not running.
bool running(QObject *root, const char *name)
{
    QObject *animation = root->findChild<QObject *>(QLatin1String(name));
    return animation && animation->property("running").toBool();
}

// Lets the scene settle, then sets `property` and tells whether the
// animation named `name` started.
bool startsAnimation(Scene &scene, QObject *target, const char *property, const QVariant &value, const char *name)
{
    // Fails the test if the animation never stops, but carries on, so the check below may then
    // report a stale animation.
    EXPECT_TRUE(waitUntil([&] { return !running(scene.root, name); }));
    target->setProperty(property, value);
    // Checked right after the setter, so the animation must start during the property change
    // itself.
    return running(scene.root, name);
}

TEST(MotionTest, OnlyAChangeThatShowsStartsAnAnimation)
{
    struct Step {
        QVariant value;
        bool animates;
    };
    const struct {
        const char *name;
        QString qml;
        const char *property;
        const char *animation;
        QList<Step> steps;
    } cases[] = {
        // 200 pixels wide: 0.5 and 0.501 both fill 100 of them.
        {"usage bar",
         QStringLiteral("UsageBar { width: 200; fraction: 0.5 }"),
         "fraction",
         "usageMotion",
         {{0.5, false}, {0.501, false}, {0.6, true}, {0.6, false}}},
        // A 100-wide ring is about 314 pixels round: a thousandth moves it
        // by a third of one.
        {"ring",
         QStringLiteral("ProgressRing { width: 100; height: 100; progress: 0.5; colors: ['red'] }"),
         "progress",
         "ringMotion",
         {{0.5, false}, {0.501, false}, {0.52, true}, {0.52, false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Collects QML warnings raised during the case; the case requires none.
        WarningCollector warnings;
        Scene scene = showSnippet(c.qml, 200, 120);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        grab(scene.window.get());
        for (const Step &step : c.steps) {
            // Each case sets the current value again, then changes it by less than a pixel, then
            // by a visible amount, then repeats that value; only the visible change may animate.
            EXPECT_EQ(startsAnimation(scene, scene.root, c.property, step.value, c.animation), step.animates)
                << step.value.toString().toStdString();
        }
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// Here green and 80 are the card's starting values, so setting them again must not animate, while
// a new colour and a new score each must.
TEST(MotionTest, TheHeroColourEasesOnlyToANewColour)
{
    WarningCollector warnings;
    Scene scene = showSnippet(QStringLiteral("DashboardHeroCard { width: 700; score: 80; levelColor: 'green' }"),
                              760, 300);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    grab(scene.window.get());
    EXPECT_FALSE(startsAnimation(scene, scene.root, "levelColor", QColor("green"), "levelMotion"));
    EXPECT_FALSE(startsAnimation(scene, scene.root, "score", 80, "ringMotion"));
    EXPECT_TRUE(startsAnimation(scene, scene.root, "levelColor", QColor("orange"), "levelMotion"));
    EXPECT_TRUE(startsAnimation(scene, scene.root, "score", 60, "ringMotion"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
