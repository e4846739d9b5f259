/*
 * Checks the proportion bar two ways. segmentRects is given fraction lists for a bar 400 wide and
 * 10 high, and the x, width and height of each rectangle are compared with expected values. A
 * canvas with two coloured segments is then painted into a transparent image, whose pixels are
 * sampled for full colour, faintness, the gap between segments and the rounded ends.
 */
#include "ProportionBarCanvas.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QVariantMap>

#include <cmath>
#include <limits>

using namespace Nimbral;

TEST(ProportionBarTest, SegmentsTakeTheirShareAtLeastTwoWideAndTwoApart)
{
    struct Case {
        const char *what;
        QList<double> fractions;
        QList<QPair<double, double>> xAndWidth;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Widths are not shrunk to make room for the gaps. In the sliver case the first width is
    // 399.6; the next segment starts at 401.6 (399.6 plus the 2 gap) and its 0.4 is raised to 2;
    // the last starts at 405.6 and its 0 is raised to 2. The row therefore runs past 400. NaN and
    // both infinities come out like zero.
    const QList<Case> cases{
        {"none", {}, {}},
        {"shares", {0.5, 0.3, 0.2}, {{0, 200}, {202, 120}, {324, 80}}},
        {"a sliver and nothing", {0.999, 0.001, 0.0}, {{0, 399.6}, {401.6, 2}, {405.6, 2}}},
        {"all zero, as when the total is zero", {0, 0, 0}, {{0, 2}, {4, 2}, {8, 2}}},
        {"not a number", {nan, inf, -inf}, {{0, 2}, {4, 2}, {8, 2}}},
    };
    for (const Case &c : cases) {
        const QList<QRectF> rects = ProportionBarCanvas::segmentRects(c.fractions, 400, 10);
        ASSERT_EQ(rects.size(), c.xAndWidth.size()) << c.what;
        for (qsizetype i = 0; i < rects.size(); ++i) {
            EXPECT_NEAR(rects.at(i).x(), c.xAndWidth.at(i).first, 1e-9) << c.what << " " << i;
            EXPECT_NEAR(rects.at(i).width(), c.xAndWidth.at(i).second, 1e-9) << c.what << " " << i;
            EXPECT_EQ(rects.at(i).height(), 10) << c.what;
        }
    }
}

TEST(ProportionBarTest, PaintsEachSegmentInItsColourFaintWhenUnselectedInsideACapsule)
{
    ProportionBarCanvas bar;
    bar.setSize(QSizeF(200, 10));
    bar.setSegments({QVariantMap{{"color", QColor(Qt::red)}, {"fraction", 0.5}, {"selected", true}},
                     QVariantMap{{"color", QColor(Qt::blue)}, {"fraction", 0.5}, {"selected", false}}});
    QImage image(200, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    bar.paint(&painter);
    painter.end();

    // Half of 200 is 100, so red covers 0 to 100 and blue starts at 102. Pixels 50 and 150 at
    // mid-height lie inside one segment each.
    const QColor full = image.pixelColor(50, 5);
    EXPECT_EQ(full.red(), 255);
    EXPECT_EQ(full.alpha(), 255);
    const QColor faint = image.pixelColor(150, 5);
    EXPECT_GT(faint.blue(), 200);
    // 64 out of 255 is about a quarter opacity for the unselected segment.
    EXPECT_NEAR(faint.alpha(), 64, 2);
    // The 2-point gap between them, and the rounded ends.
    EXPECT_EQ(image.pixelColor(101, 5).alpha(), 0);
    // These corner pixels lie outside the capsule's rounded ends, so nothing is drawn there.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(199, 9).alpha(), 0);
}
