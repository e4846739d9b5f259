/*
 * Tests that UnseenWindowFilter marks its window unseen when X11 reports the window fully covered,
 * or when the window is minimised, and that drawing is held back until the window shows again. It
 * also tests that AnimationPacer's timer interval follows whether any window can be seen.
 * tellVisibility builds a visibility event for the window's X id and feeds it straight to the
 * filter's nativeEventFilter, so no window manager has to cover anything. Each test shows a QML
 * snippet with showSnippet and polls with waitUntil, because frames and window state change
 * asynchronously.
 */
#include "AnimationPacer.h"
#include "QmlTestHarness.h"
#include "UnseenWindowFilter.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariantAnimation>

#include <functional>
#include <xcb/xcb.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Reports `state` for the window's own X id as if the xcb event stream had delivered it, so the
// filter sees exactly one visibility event per call.
void tellVisibility(UnseenWindowFilter &filter, QWindow *window, uint8_t state)
{
    // Value-initialised so that the sequence number and padding are zero and only the three fields
    // set below carry meaning.
    xcb_visibility_notify_event_t event{};
    event.response_type = XCB_VISIBILITY_NOTIFY;
    event.window = xcb_window_t(window->winId());
    event.state = state;
    // "xcb_generic_event_t" is the event-type name Qt's xcb platform passes to native event
    // filters; the result pointer is not needed here.
    filter.nativeEventFilter("xcb_generic_event_t", &event, nullptr);
}

TEST(UnseenWindowFilterTest, AWindowNoOneSeesDrawsNothingUntilItShowsAgain)
{
    // Each case pairs a way of hiding the window with the matching way of showing it again. For
    // covering, a partially obscured report already counts as seen again.
    const struct {
        const char *name;
        std::function<void(UnseenWindowFilter &, QQuickWindow *)> hide;
        std::function<void(UnseenWindowFilter &, QQuickWindow *)> show;
    } cases[] = {
        {"covered by other windows",
         [](UnseenWindowFilter &f, QQuickWindow *w) { tellVisibility(f, w, XCB_VISIBILITY_FULLY_OBSCURED); },
         [](UnseenWindowFilter &f, QQuickWindow *w) { tellVisibility(f, w, XCB_VISIBILITY_PARTIALLY_OBSCURED); }},
        {"minimised",
         [](UnseenWindowFilter &, QQuickWindow *w) { w->setWindowState(Qt::WindowMinimized); },
         [](UnseenWindowFilter &, QQuickWindow *w) { w->setWindowState(Qt::WindowNoState); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WarningCollector warnings;
        Scene scene = showSnippet(QStringLiteral("Rectangle { width: 120; height: 80; color: 'red' }"), 120, 80);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickWindow *window = scene.window.get();
        // Frames are counted from frameSwapped, so a frame that is held back never increments
        // `frames`.
        auto *filter = new UnseenWindowFilter(window);
        int frames = 0;
        // A direct connection runs the counter in whichever thread emits frameSwapped, so the
        // count is current by the time the waitUntil lambdas read it.
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; }, Qt::DirectConnection);
        grab(window);

        // Seen: a change is drawn.
        frames = 0;
        scene.root->setProperty("color", QColor(Qt::green));
        ASSERT_TRUE(waitUntil([&] { return frames > 0; }));
        EXPECT_FALSE(filter->unseen());

        c.hide(*filter, window);
        // Minimising goes through the window system, so the unseen flag may be set only later;
        // hence the wait instead of an immediate check.
        ASSERT_TRUE(waitUntil([&] { return filter->unseen(); }));
        frames = 0;
        UpdateRequests asked(window);
        scene.root->setProperty("color", QColor(Qt::blue));
        // The window asked for the frame of that change: it would be drawn now.
        ASSERT_TRUE(waitUntil([&] { return asked.count() > 0; }));
        // The update request was seen above, yet no frame followed. This shows that the filter
        // held the frame back, rather than that no redraw was ever asked for.
        EXPECT_EQ(frames, 0) << "a change while unseen is held back";

        c.show(*filter, window);
        EXPECT_TRUE(waitUntil([&] { return frames > 0; })) << "and drawn once the window shows again";
        EXPECT_FALSE(filter->unseen());
        // The centre of the 120×80 rectangle is blue, so the change made while unseen was drawn,
        // not dropped.
        EXPECT_EQ(QColor(window->grabWindow().pixel(60, 40)), QColor(Qt::blue));
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// Only visibility-notify events for the filter's own window id change its state. The send-event
// bit (0x80) in response_type is not what decides this, so a report sent by another client still
// counts.
TEST(UnseenWindowFilterTest, OnlyItsOwnWindowsVisibilityCounts)
{
    Scene scene = showSnippet(QStringLiteral("Item {}"), 50, 50);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    UnseenWindowFilter filter(scene.window.get());
    xcb_visibility_notify_event_t event{};
    event.response_type = XCB_VISIBILITY_NOTIFY;
    // One past the window's id names some other window, whose coverage must be ignored.
    event.window = xcb_window_t(scene.window->winId()) + 1;
    event.state = XCB_VISIBILITY_FULLY_OBSCURED;
    filter.nativeEventFilter("xcb_generic_event_t", &event, nullptr);
    EXPECT_FALSE(filter.unseen());
    // Another kind of event with the same bytes is not a visibility report.
    event.window = xcb_window_t(scene.window->winId());
    // An expose event has a different response type, so the same bytes are not read as a
    // visibility report.
    event.response_type = XCB_EXPOSE;
    filter.nativeEventFilter("xcb_generic_event_t", &event, nullptr);
    EXPECT_FALSE(filter.unseen());
    event.response_type = XCB_VISIBILITY_NOTIFY | 0x80; // sent by another client
    filter.nativeEventFilter("xcb_generic_event_t", &event, nullptr);
    EXPECT_TRUE(filter.unseen());
}

// Only a window that is shown, exposed and not fully covered gives the per-frame interval; with
// none, the pacer uses unseenMs.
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
    // No further pace() call is made here, so the interval must follow the filter's report by
    // itself.
    EXPECT_EQ(pacer.interval(), AnimationPacer::unseenMs) << "its only window covered";
    tellVisibility(*filter, window, XCB_VISIBILITY_UNOBSCURED);
    EXPECT_EQ(pacer.interval(), AnimationPacer::frameMs) << "uncovered again";

    window->hide();
    EXPECT_EQ(pacer.interval(), AnimationPacer::unseenMs) << "hidden";
}

TEST(AnimationPacerTest, AnimationsRunToTheirEndSeenOrNot)
{
    // install() is matched by uninstall() at the end, so the pacing does not outlast this test.
    auto *pacer = new AnimationPacer(qApp);
    pacer->install();
    Scene scene = showSnippet(QStringLiteral("Item {}"), 80, 60);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    auto *filter = new UnseenWindowFilter(scene.window.get());
    for (const bool seen : {true, false}) {
        SCOPED_TRACE(seen ? "seen" : "covered");
        tellVisibility(*filter, scene.window.get(),
                       seen ? XCB_VISIBILITY_UNOBSCURED : XCB_VISIBILITY_FULLY_OBSCURED);
        QVariantAnimation animation;
        animation.setStartValue(0.0);
        animation.setEndValue(1.0);
        // The same 120 ms animation runs once while seen and once while covered, when ticks come
        // at the slower unseen pace.
        animation.setDuration(120);
        animation.start();
        EXPECT_TRUE(waitUntil([&] { return animation.state() == QAbstractAnimation::Stopped; }));
        // The animation must stop on its end value exactly, not on whatever value the last tick
        // before the end produced.
        EXPECT_DOUBLE_EQ(animation.currentValue().toDouble(), 1.0);
    }
    pacer->uninstall();
}

} // namespace
} // namespace Nimbral
