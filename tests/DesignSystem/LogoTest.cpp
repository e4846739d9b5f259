/*
 * Checks the logo's geometry and its rendered tray icon. LogoPainter::layout gives every measure
 * as a fraction of the tile's side. Teardrop::path and Sparkle4::path give the outlines as exact
 * vertex lists. AppBrand renders the icon at 1x and 2x and keeps the menu bar icon from its first
 * use. The last test switches the shared Theme palette, so it leaves the theme set to aqua when it
 * finishes.
 */
#include "AppBrand.h"
#include "LogoPainter.h"
#include "Sparkle4.h"
#include "Teardrop.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace Nimbral {
namespace {

TEST(LogoTest, MeasuresAreFractionsOfTheSide)
{
    const LogoPainter::Layout l = LogoPainter::layout(100);
    EXPECT_NEAR(l.cornerRadius, 22.37, 1e-9);
    EXPECT_NEAR(l.ringDiameter, 60, 1e-9);
    EXPECT_NEAR(l.lineWidth, 3, 1e-9);
    EXPECT_NEAR(l.dropFrame.width(), 30, 1e-9);
    EXPECT_NEAR(l.dropFrame.height(), 51.5, 1e-9);
    // The drop frame is centred on the tile, so at side 100 its centre is (50, 50).
    EXPECT_EQ(l.dropFrame.center(), QPointF(50, 50));
    EXPECT_NEAR(l.bigSparkle.width(), 14, 1e-9);
    EXPECT_NEAR(l.smallSparkle.width(), 6, 1e-9);
    // The big sparkle sits up and to the right, at (71.2, 28.8), which is mirrored across the
    // tile's diagonal because 71.2 + 28.8 = 100.
    EXPECT_NEAR(l.bigSparkle.center().x(), 71.2, 1e-9);
    EXPECT_NEAR(l.bigSparkle.center().y(), 28.8, 1e-9);
    EXPECT_NEAR(l.smallSparkle.center().x(), 35, 1e-9);
    EXPECT_NEAR(l.smallSparkle.center().y(), 62, 1e-9);
}

TEST(LogoTest, TeardropRunsFromTheTipRoundTheBottomAndBack)
{
    // This 30 x 51.5 frame is the drop frame that the layout gives at side 100.
    const QPainterPath p = Teardrop::path(QRectF(0, 0, 30, 51.5));
    // The tip, 57 arc points, and the line back to the tip.
    ASSERT_EQ(p.elementCount(), 1 + 57 + 1);
    // The tip is the top middle of the frame, (15, 0), and the path both starts and ends there.
    EXPECT_EQ(QPointF(p.elementAt(0)), QPointF(15, 0));
    EXPECT_EQ(QPointF(p.elementAt(p.elementCount() - 1)), QPointF(15, 0));
    // Starting from 0 and using a strict comparison, the scan keeps the first point with the
    // greatest y; that point must be the bottom centre (15, 51.5), so the arc touches the frame's
    // lower edge.
    double lowest = 0;
    QPointF lowestPoint;
    for (int i = 0; i < p.elementCount(); ++i)
        if (p.elementAt(i).y > lowest) {
            lowest = p.elementAt(i).y;
            lowestPoint = p.elementAt(i);
        }
    EXPECT_NEAR(lowestPoint.x(), 15, 1e-9);
    EXPECT_NEAR(lowestPoint.y(), 51.5, 1e-9);
}

TEST(LogoTest, TeardropWithTheTipOnTheCentreCapsTheRatio)
{
    // 20 x 10: r = 10, the centre is at the top edge, d = 0.
    const QPainterPath p = Teardrop::path(QRectF(0, 0, 20, 10));
    const QPointF c(10, 0);
    // Elements 1 and 57 are the first and last arc points; each is turned into an angle around the
    // centre (10, 0).
    const QPointF first = p.elementAt(1);
    const QPointF last = p.elementAt(57);
    const double a0 = std::atan2(first.y() - c.y(), first.x() - c.x());
    const double a1 = std::atan2(last.y() - c.y(), last.x() - c.x());
    // A negative difference is wrapped into 0..360 so that the sweep is measured the long way
    // round.
    double sweep = (a1 - a0) * 180 / std::numbers::pi;
    if (sweep < 0)
        sweep += 360;
    // The expected sweep is the one a cosine of 0.999 gives: acos(0.999) is about 2.56 degrees, so
    // 180 + 2 * 87.44 is about 354.9, just above the 354 floor.
    EXPECT_NEAR(sweep, 180 + 2 * (90 - std::acos(0.999) * 180 / std::numbers::pi), 1e-6);
    EXPECT_GT(sweep, 354);
    EXPECT_EQ(QPointF(p.elementAt(0)), QPointF(10, 0));
    EXPECT_EQ(QPointF(p.elementAt(58)), QPointF(10, 0));
}

TEST(LogoTest, SparkleHasEightVerticesFromTheTop)
{
    // In a 10 x 20 frame, the four tips span a centred 10 x 10 square, from y 5 to 15 and x 0 to
    // 10. The inner vertices sit 1.6 from the centre (5, 10) on the diagonals, and they are listed
    // clockwise from the top tip.
    const QPainterPath p = Sparkle4::path(QRectF(0, 0, 10, 20));
    const QPointF expected[] = {{5, 5}, {5 + 1.6 * std::cos(-std::numbers::pi / 4), 10 + 1.6 * std::sin(-std::numbers::pi / 4)},
                                {10, 10}, {5 + 1.6 * std::cos(std::numbers::pi / 4), 10 + 1.6 * std::sin(std::numbers::pi / 4)},
                                {5, 15}, {5 - 1.6 * std::cos(std::numbers::pi / 4), 10 + 1.6 * std::sin(std::numbers::pi / 4)},
                                {0, 10}, {5 - 1.6 * std::cos(std::numbers::pi / 4), 10 - 1.6 * std::sin(std::numbers::pi / 4)}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(p.elementAt(k).x, expected[k].x(), 1e-9) << k;
        EXPECT_NEAR(p.elementAt(k).y, expected[k].y(), 1e-9) << k;
    }
}

// Counts pixels whose alpha is above 32, so faint anti-aliased edges do not count as covered.
int visiblePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 32)
                ++count;
    return count;
}

TEST(LogoTest, TrayIconIsDrawnAtItsSizes)
{
    for (const double scale : {1.0, 2.0}) {
        // Scale 2 must give a 36-pixel-wide image; the logical size of 18 is multiplied out.
        const auto icon = AppBrand::renderIcon(18, scale);
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(icon->width(), int(18 * scale));
        // The tile covers most of the square; the white mark is on it.
        EXPECT_GT(visiblePixels(*icon), icon->width() * icon->height() * 0.7) << scale;
        int white = 0;
        for (int y = 0; y < icon->height(); ++y)
            for (int x = 0; x < icon->width(); ++x) {
                const QColor c = icon->pixelColor(x, y);
                // Only opaque, near-white pixels count as the mark; more than four must appear at
                // each scale.
                if (c.alpha() > 200 && c.red() > 200 && c.green() > 200 && c.blue() > 200)
                    ++white;
            }
        EXPECT_GT(white, 4) << scale;
    }
}

TEST(LogoTest, TrayIconKeepsThePaletteOfItsFirstUse)
{
    // The first call to menuBarIcon is made under purple, and kept copies that image.
    Theme::setCurrent(AppPalette::purple());
    const auto &first = AppBrand::menuBarIcon();
    ASSERT_TRUE(first.has_value());
    const QImage kept = *first;
    Theme::setCurrent(AppPalette::mint());
    // After the switch to mint, the cached icon is unchanged, while a fresh render at the same
    // pixel ratio differs, so only renderIcon follows the current palette.
    EXPECT_EQ(*AppBrand::menuBarIcon(), kept);
    EXPECT_NE(*AppBrand::renderIcon(18, kept.devicePixelRatio()), kept);
    Theme::setCurrent(AppPalette::aqua());
}

} // namespace
} // namespace Nimbral
