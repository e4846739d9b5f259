/*
 * Checks that the theme's focus ring is visible, both on paper and on screen. For every palette,
 * the ring colour must be opaque and reach a contrast of at least 3.0 against each focus surface,
 * and contrastRatio itself is checked against known values. Rendered QML snippets are grabbed
 * before and after focus changes, and ring-coloured or high-contrast pixels around the focused
 * item are counted. The tests change the global Theme, so each one that does sets it back to aqua
 * when it finishes.
 */
#include "AppPalette.h"
#include "InputModality.h"
#include "QmlTestHarness.h"
#include "Theme.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

TEST(FocusRingTest, RingStandsOutFromEverySurfaceOfEveryTheme)
{
    for (const AppPalette &palette : AppPalette::all()) {
        const QColor ring = palette.focusRing();
        // A translucent ring would blend with whatever lies under it, so the colour checked for
        // contrast would not be the colour actually drawn.
        EXPECT_EQ(ring.alpha(), 255) << palette.id.toStdString();
        for (const QColor &surface : palette.focusSurfaces())
            EXPECT_GE(contrastRatio(ring, surface), 3.0)
                << palette.id.toStdString() << " on " << surface.name().toStdString();
    }
}

TEST(FocusRingTest, ContrastRatioFollowsTheGuidelinesFormula)
{
    struct Case {
        QColor a, b;
        double ratio;
    };
    // The order of the pair must not matter: black on white and white on black both give 21. Two
    // identical colours give 1.0, the lowest possible ratio, and grey 0x777777 on white sits just
    // under 4.5.
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56), 1.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString() << " " << c.b.name().toStdString();
}

// A ring appears around a control reached by Tab, in a light and a dark
// theme, and not around one that was clicked.
TEST(FocusRingTest, DrawnForKeyboardFocusOnlyInLightAndDarkThemes)
{
    for (const char *theme : {"light", "aqua"}) {
        SCOPED_TRACE(theme);
        Theme::setCurrent(AppPalette::with(QString::fromLatin1(theme)));
        WarningCollector warnings;
        Scene scene = showSnippet(QStringLiteral(R"(
            Item {
                width: 420
                height: 280
                WindowBackground { anchors.fill: parent }
                SecondaryButton { objectName: "first"; x: 40; y: 40; text: "First" }
                PrimaryButton { objectName: "second"; x: 40; y: 120; text: "Second" }
                SettingsToggle { objectName: "toggle"; x: 40; y: 200; width: 300; title: "Toggle" }
            })"),
                                  420, 280);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickItem *first = findNamed(scene.root, QStringLiteral("first"));
        QQuickItem *second = findNamed(scene.root, QStringLiteral("second"));
        // The measured item is the inner "switch" of the SettingsToggle, because that child takes
        // the focus.
        QQuickItem *toggle = findNamed(findNamed(scene.root, QStringLiteral("toggle")), QStringLiteral("switch"));
        ASSERT_TRUE(first && second && toggle);
        const QColor ring = Theme::current().focusRing();

        const QImage unfocused = grab(scene.window.get());
        EXPECT_EQ(ringPixels(unfocused, first, ring), 0) << "nothing focused yet";
        // The switch may already show pixels of the ring colour when unfocused, so they are
        // counted here as a baseline. Later checks compare against this number instead of zero.
        const int switchBefore = ringPixels(unfocused, toggle, ring);
        QTest::keyClick(scene.window.get(), Qt::Key_Tab);
        // Focus is awaited rather than assumed, so the grab that follows shows the focused state.
        ASSERT_TRUE(waitUntil([&] { return first->hasActiveFocus(); }));
        const QImage focused = grab(scene.window.get(), QStringLiteral("focus-ring-%1.png").arg(QLatin1String(theme)));
        EXPECT_GT(ringPixels(focused, first, ring), 40);

        // Two more Tabs move focus from "first" through "second" to the toggle's switch.
        QTest::keyClick(scene.window.get(), Qt::Key_Tab);
        QTest::keyClick(scene.window.get(), Qt::Key_Tab);
        ASSERT_TRUE(waitUntil([&] { return toggle->hasActiveFocus(); }));
        EXPECT_GT(ringPixels(grab(scene.window.get(), QStringLiteral("focus-ring-switch-%1.png").arg(QLatin1String(theme))),
                             toggle, ring),
                  switchBefore + 40);

        // A click gives focus without a ring.
        const QPointF centre = first->mapToScene(QPointF(first->width() / 2, first->height() / 2));
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centre.toPoint());
        ASSERT_TRUE(waitUntil([&] { return first->hasActiveFocus(); }));
        // After a click, InputModality no longer reports keyboard input, and the ring is expected
        // to follow that state.
        EXPECT_FALSE(InputModality::instance().keyboard());
        const QImage clicked = grab(scene.window.get());
        EXPECT_EQ(ringPixels(clicked, first, ring), 0);
        // After the click, the switch is back to its unfocused pixel count, so its ring is gone as
        // well.
        EXPECT_EQ(ringPixels(clicked, toggle, ring), switchBefore);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    // Theme is global, so it is restored to aqua for whatever runs next.
    Theme::setCurrent(AppPalette::aqua());
}

// The pixels around `item` that stand out from `fill` as a ring must.
int pixelsStandingOutFrom(const QImage &image, QQuickItem *item, const QColor &fill)
{
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // The box is grown by 3 pixels on each side so that a ring drawn outside the item's bounds is
    // counted. It is then clipped to the image so that pixelColor stays in range.
    const QRect area = box.adjusted(-3, -3, 3, 3).toAlignedRect().intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += contrastRatio(image.pixelColor(x, y), fill) >= 3.0 ? 1 : 0;
    return count;
}

TEST(FocusRingTest, TheChosenSegmentsRingStandsOutFromItsFillInEveryTheme)
{
    for (const AppPalette &palette : AppPalette::all()) {
        SCOPED_TRACE(palette.id.toStdString());
        Theme::setCurrent(palette);
        WarningCollector warnings;
        Scene scene = showSnippet(QStringLiteral(R"(
            Item {
                width: 360
                height: 120
                WindowBackground { anchors.fill: parent }
                SettingsSegments {
                    objectName: "picker"
                    x: 30; y: 40; width: 300
                    options: [{ value: "a", label: "One" }, { value: "b", label: "Two" }]
                    current: "a"
                }
            })"),
                                  360, 120);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickItem *segment = findNamed(scene.root, QStringLiteral("segment-a"));
        QQuickItem *picker = findNamed(scene.root, QStringLiteral("picker"));
        ASSERT_TRUE(segment && picker);
        // The segment fill is read from the picker's "tint" property.
        const QColor fill = picker->property("tint").value<QColor>();
        // Labels and borders that already stand out are counted before focus is given. The
        // difference taken afterwards then holds only the ring.
        const int before = pixelsStandingOutFrom(grab(scene.window.get()), segment, fill);
        QTest::keyClick(scene.window.get(), Qt::Key_Tab);
        ASSERT_TRUE(waitUntil([&] { return segment->hasActiveFocus(); }));
        const QImage focused = grab(scene.window.get(), QStringLiteral("focus-ring-segment-%1.png").arg(palette.id));
        // Round a 150 × 26 segment a ring makes some 300 pixels of its own.
        EXPECT_GT(pixelsStandingOutFrom(focused, segment, fill) - before, 200);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    // Restores the global theme changed by the loop.
    Theme::setCurrent(AppPalette::aqua());
}

} // namespace
} // namespace Nimbral
