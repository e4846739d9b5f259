/*
 * Checks that AnimationPacer paces at frameMs only while a window is exposed and not fully
 * covered, and that animations still reach their end value while covered. Coverage is faked by
 * handing XCB visibility events to an UnseenWindowFilter; the pacer's interval follows without
 * another pace() call.
 */
#include "AnimationPacer.h"
#include "QmlTestHarness.h"
#include "UnseenWindowFilter.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QVariantAnimation>

#include <xcb/xcb.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Builds a visibility-notify event for the window's X id and passes it straight to the filter, as
// if the X server had sent it.
void tellVisibility(UnseenWindowFilter &filter, QWindow *window, uint8_t state)
{
    xcb_visibility_notify_event_t event{};
    event.response_type = XCB_VISIBILITY_NOTIFY;
    event.window = xcb_window_t(window->winId());
    event.state = state;
    filter.nativeEventFilter("xcb_generic_event_t", &event, nullptr);
}

TEST(AnimationPacerTest, TicksEveryFrameOnlyWhileAWindowCanBeSeen)
{
    AnimationPacer pacer;
    pacer.pace();
    EXPECT_EQ(pacer.interval(), AnimationPacer::unseenMs) << "no window at all";

    Scene scene = showSnippet(QStringLiteral("Item {}"), 80, 60);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickWindow *window = scene.window.get();
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    pacer.pace();
    EXPECT_EQ(pacer.interval(), AnimationPacer::frameMs) << "a window in view";

    auto *filter = new UnseenWindowFilter(window);
    tellVisibility(*filter, window, XCB_VISIBILITY_FULLY_OBSCURED);
    EXPECT_EQ(pacer.interval(), AnimationPacer::unseenMs) << "its only window covered";
    tellVisibility(*filter, window, XCB_VISIBILITY_UNOBSCURED);
    EXPECT_EQ(pacer.interval(), AnimationPacer::frameMs) << "uncovered again";

    // Hiding alone, with no visibility event, sends the interval back to unseenMs.
    window->hide();
    EXPECT_EQ(pacer.interval(), AnimationPacer::unseenMs) << "hidden";
}

TEST(AnimationPacerTest, AnimationsRunToTheirEndSeenOrNot)
{
    auto *pacer = new AnimationPacer(qApp);
    pacer->install();
    Scene scene = showSnippet(QStringLiteral("Item {}"), 80, 60);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    auto *filter = new UnseenWindowFilter(scene.window.get());
    // Each pass runs a 120 ms animation, first with the window uncovered, then fully covered; it
    // must stop at exactly 1.0 in both.
    for (const bool seen : {true, false}) {
        SCOPED_TRACE(seen ? "seen" : "covered");
        tellVisibility(*filter, scene.window.get(),
                       seen ? XCB_VISIBILITY_UNOBSCURED : XCB_VISIBILITY_FULLY_OBSCURED);
        QVariantAnimation animation;
        animation.setStartValue(0.0);
        animation.setEndValue(1.0);
        animation.setDuration(120);
        animation.start();
        EXPECT_TRUE(waitUntil([&] { return animation.state() == QAbstractAnimation::Stopped; }));
        EXPECT_DOUBLE_EQ(animation.currentValue().toDouble(), 1.0);
    }
    // The pacer belongs to qApp and outlives this test, so it is uninstalled before later tests
    // run.
    pacer->uninstall();
}

} // namespace
} // namespace Nimbral
