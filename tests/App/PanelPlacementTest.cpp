/*
 * Checks where a panel opens beside an icon. The pure `PanelPlacement::position` is tried with
 * icons at each edge and corner of an available area and with panel heights up to one taller than
 * the area. A live `QQuickWindow`, followed by a `PanelPlacement` instance, is checked to be
 * placed again inside the screen's available area after it grows.
 */
#include "PanelPlacement.h"

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

namespace Nimbral {
namespace {

using Nimbral::Test::waitUntil;

// An icon of 24 pixels at the middle of one edge of `area`.
QRect iconAt(const QRect &area, const char *edge)
{
    // The icon is 24 pixels square, so `- 23` puts its last row or column on the area's last one.
    // For "bottom" with this file's area, bottom() is 999, so the icon spans 976 to 999. Any
    // unmatched name gives the top-left corner.
    const QSize icon(24, 24);
    const QString e = QString::fromLatin1(edge);
    if (e == QLatin1String("top"))
        return {QPoint(area.center().x(), area.top()), icon};
    if (e == QLatin1String("bottom"))
        return {QPoint(area.center().x(), area.bottom() - 23), icon};
    if (e == QLatin1String("left"))
        return {QPoint(area.left(), area.center().y()), icon};
    if (e == QLatin1String("right"))
        return {QPoint(area.right() - 23, area.center().y()), icon};
    if (e == QLatin1String("bottom-right corner"))
        return {QPoint(area.right() - 23, area.bottom() - 23), icon};
    return {QPoint(area.left(), area.top()), icon}; // top-left corner
}

TEST(PanelPlacementTest, ThePanelStaysOnScreenBesideTheIconAtEveryEdgeWhateverItsSize)
{
    // A screen with a top bar of 30 pixels, as the available area says.
    const QRect area(0, 30, 1600, 970);
    const char *edges[] = {"top", "bottom", "left", "right", "bottom-right corner", "top-left corner"};
    // Opened small, then grown by a quick scan's result, then taller than the screen.
    const QSize sizes[] = {{320, 120}, {320, 293}, {320, 700}, {320, 1200}};
    for (const char *edge : edges) {
        const QRect icon = iconAt(area, edge);
        for (const QSize &size : sizes) {
            // Labels every failure with the edge and the height, since one loop covers 24
            // combinations.
            SCOPED_TRACE(std::string(edge) + " " + std::to_string(size.height()));
            const QRect panel(PanelPlacement::position(icon, area, size), size);
            // The heights 120, 293 and 700 fit in the 970-pixel area and must lie wholly inside
            // it; 1200 does not fit.
            if (size.height() <= area.height()) {
                EXPECT_TRUE(area.contains(panel)) << panel.x() << "," << panel.y();
                // The panel, the icon and an 8-pixel gap must all fit before the icon is required
                // to stay uncovered: 700 + 24 + 8 = 732 ≤ 970, so every fitting height here is
                // held to it.
                if (size.height() + icon.height() + 8 <= area.height()) {
                    EXPECT_FALSE(panel.intersects(icon)) << "the icon stays visible";
                }
            } else {
                // A panel taller than the area is pinned to the area's top (30), and its lower
                // part is allowed off screen.
                EXPECT_EQ(panel.top(), area.top()) << "its top, with the way out, stays reachable";
            }
        }
    }
    // Without an icon position: the top right of the free area.
    const QRect panel(PanelPlacement::position(QRect(), area, QSize(320, 293)), QSize(320, 293));
    // An empty icon rect asks for the fallback. With this area the panel must start right of x 799
    // and begin above y 514, the area's centre.
    EXPECT_TRUE(area.contains(panel));
    EXPECT_GT(panel.left(), area.center().x());
    EXPECT_LT(panel.top(), area.center().y());
}

TEST(PanelPlacementTest, ThePanelOpensAwayFromTheEdgeTheIconSitsAt)
{
    // A panel at the bottom edge opens above its icon, at the top below it,
    // at a side edge beside it towards the middle; it stays in line with the
    // icon wherever it fits.
    const QRect area(0, 30, 1600, 970);
    const QSize size(320, 293);
    // Each case pairs a test that the panel lies on the side away from the icon's edge with a test
    // that it lines up with the icon.
    const struct {
        const char *edge;
        bool (*awayFromEdge)(const QRect &panel, const QRect &icon);
        bool (*inLine)(const QRect &panel, const QRect &icon);
    } cases[] = {
        {"bottom", [](const QRect &p, const QRect &i) { return p.bottom() < i.top(); },
         [](const QRect &p, const QRect &i) { return p.left() <= i.center().x() && i.center().x() <= p.right(); }},
        {"top", [](const QRect &p, const QRect &i) { return p.top() > i.bottom(); },
         [](const QRect &p, const QRect &i) { return p.left() <= i.center().x() && i.center().x() <= p.right(); }},
        {"left", [](const QRect &p, const QRect &i) { return p.left() > i.right(); },
         [](const QRect &p, const QRect &i) { return p.top() <= i.center().y() && i.center().y() <= p.bottom(); }},
        {"right", [](const QRect &p, const QRect &i) { return p.right() < i.left(); },
         [](const QRect &p, const QRect &i) { return p.top() <= i.center().y() && i.center().y() <= p.bottom(); }},
        {"bottom-right corner", [](const QRect &p, const QRect &i) { return p.bottom() < i.top(); },
         [](const QRect &p, const QRect &i) { return p.right() >= i.left() - 4 * i.width(); }},
    };
    for (const auto &c : cases) {
        const QRect icon = iconAt(area, c.edge);
        const QRect panel(PanelPlacement::position(icon, area, size), size);
        EXPECT_TRUE(c.awayFromEdge(panel, icon)) << c.edge << ": panel at " << panel.x() << "," << panel.y();
        EXPECT_TRUE(c.inLine(panel, icon)) << c.edge << ": panel at " << panel.x() << "," << panel.y();
        EXPECT_TRUE(area.contains(panel)) << c.edge;
    }
}

TEST(PanelPlacementTest, AShownPanelThatGrowsIsPlacedAgain)
{
    // Uses the real primary screen's available area, so the numbers depend on the platform the
    // test runs on.
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    for (const char *edge : {"bottom", "top", "left", "right"}) {
        SCOPED_TRACE(edge);
        QQuickWindow panel;
        panel.resize(200, 100);
        PanelPlacement placement;
        const QRect icon = iconAt(area, edge);
        placement.follow(&panel, [icon] { return icon; });
        // `place()` positions the window once before it is shown; later moves must come from
        // `follow` alone.
        placement.place();
        panel.show();
        ASSERT_TRUE(waitUntil([&] { return panel.isExposed() || panel.isVisible(); }));
        // The quick scan's result makes it taller.
        panel.resize(200, area.height() * 3 / 4);
        // Polls because the test makes no further `place()` call, so the grown window must be
        // moved into the area without one.
        EXPECT_TRUE(waitUntil([&] {
            return panel.height() == area.height() * 3 / 4 && area.contains(QRect(panel.position(), panel.size()));
        })) << panel.x() << "," << panel.y() << " " << panel.width() << "x" << panel.height();
        // Hidden before this loop's window and placement are destroyed and the next edge starts.
        panel.hide();
    }
}

} // namespace
} // namespace Nimbral
