/*
 * Checks the shadow code two ways: ShadowImage on its own, and the QML shadow items as the
 * software scene graph draws them. ShadowImage::render gives one whole image plus the item-space
 * point its top-left pixel stands for. ShadowImage::make gives a small image with tiles, each
 * drawn from a source rectangle into a target rectangle. The first test draws those tiles onto a
 * blank canvas and compares the result with the whole image. The fixture tests force the software
 * graphics API before each window is made, grab or render the window, and sample pixels at logical
 * coordinates.
 */
#include "AppPalette.h"
#include "QmlTestHarness.h"
#include "ShadowImage.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cmath>
#include <functional>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    // Walks a's size only, so b must have the same size.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Alpha counts as a channel too, so a tile drawn at the wrong opacity shows up even
            // where the colours agree; 0 means the images match exactly.
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

TEST(ShadowTest, NinePatchDrawsTheSameShadowAsTheWholeImage)
{
    ShadowImage::Style card{18, 9, 0, 0, 10, QColor(0, 0, 0, 72), true};
    ShadowImage::Style glow{20, 7, 0, 0, 7, QColor(40, 120, 255, 115), false};
    ShadowImage::Style bar{1.5, 3, 0.2, 0, 0, QColor(255, 0, 0, 178), false};
    ShadowImage::Style skewed{12, 8, 0.5, -6, -4, QColor(0, 80, 0, 200), true};
    // The narrow, flat and tiny sizes make the tiles meet or overlap; "empty" checks that a zero
    // size yields no tiles.
    const struct {
        const char *name;
        ShadowImage::Style style;
        QSizeF size;
        int scale;
    } cases[] = {
        {"large card", card, {600, 300}, 1},
        {"narrow card", card, {30, 300}, 1},
        {"flat card", card, {600, 20}, 1},
        {"card at twice the density", card, {320, 180}, 2},
        {"button glow", glow, {200, 40}, 1},
        {"selection bar", bar, {3, 18}, 1},
        {"shadow up and to the left", skewed, {300, 200}, 1},
        {"empty", card, {0, 0}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QPointF origin;
        // origin is in item units before scaling; the composing below turns it back into pixels.
        const QImage whole = ShadowImage::render(c.style, c.size, c.scale, &origin);
        const ShadowImage::NinePatch patch = ShadowImage::make(c.style, c.size, c.scale);
        // For an empty size only the tile list is checked: whole is not looked at and may be null.
        if (c.size.isEmpty()) {
            EXPECT_TRUE(patch.patches.isEmpty());
            continue;
        }
        ASSERT_FALSE(whole.isNull());
        // Same pixel size and format as the converted whole image, so largestDifference compares
        // like with like.
        QImage composed(whole.size(), QImage::Format_ARGB32_Premultiplied);
        composed.fill(Qt::transparent);
        {
            QPainter painter(&composed);
            // Scale comes before translate, so the offset is in item units: pixel = scale × (point
            // − origin). At scale 2 with origin (−20, −20), a tile targeted at (0, 0) lands at
            // pixel (40, 40).
            painter.scale(c.scale, c.scale);
            painter.translate(-origin);
            for (const ShadowImage::Patch &tile : patch.patches)
                painter.drawImage(tile.target, patch.image, tile.source);
        }
        // Up to 2 per channel is allowed for the rounding of stretched tiles.
        EXPECT_LE(largestDifference(whole.convertToFormat(QImage::Format_ARGB32_Premultiplied), composed), 2);
        // It is a shadow at all: something opaque enough shows.
        int strongest = 0;
        // The peak alpha must exceed half the style colour's alpha; for the card's alpha of 72
        // that means at least 37.
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                strongest = std::max(strongest, qAlpha(whole.pixel(x, y)));
        EXPECT_GT(strongest, c.style.color.alpha() / 2);
        // The image stays small however large the item.
        EXPECT_LT(patch.image.width(), 200 * c.scale);
        EXPECT_LT(patch.image.height(), 200 * c.scale);
    }
}

TEST(ShadowTest, HollowShadowLeavesTheItemItselfClear)
{
    // An opaque colour makes any shadow leaking into the card show as non-zero alpha.
    const ShadowImage::Style card{18, 9, 0, 0, 10, QColor(0, 0, 0, 255), true};
    QPointF origin;
    const QImage whole = ShadowImage::render(card, {200, 120}, 1, &origin);
    // Well inside the card, and on its lower edge where the moved shadow is
    // at its strongest.
    for (const QPointF inside : {QPointF(100, 60), QPointF(100, 117), QPointF(4, 60)})
        EXPECT_EQ(qAlpha(whole.pixel((inside - origin).toPoint())), 0) << inside.x() << "," << inside.y();
    // Four units below the 120-high card must be over half opaque, so the shadow is still there
    // just outside the card.
    EXPECT_GT(qAlpha(whole.pixel((QPointF(100, 124) - origin).toPoint())), 128) << "below the card";
}

// Takes logical coordinates and scales them by the grab's device pixel ratio, truncating, so the
// tests below read the same spot on any screen density.
QColor at(const QImage &image, int x, int y)
{
    const double s = image.devicePixelRatio();
    return QColor(image.pixel(int(x * s), int(y * s)));
}

// The software scene graph draws no shader effect; these must still show.
class SoftwareBackend : public ::testing::Test {
protected:
    // The API only applies to windows made after it is set; expectSoftware checks that it did.
    void SetUp() override { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    // Puts back the aqua palette, since the card test switches themes.
    void TearDown() override { Theme::setCurrent(AppPalette::aqua()); }

    static void expectSoftware(const Scene &scene)
    {
        ASSERT_EQ(scene.window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software)
            << "the program ran other windows before this test";
    }
};

TEST_F(SoftwareBackend, LightCardsShowTheirShadowOutsideAndTheirFillInside)
{
    // Each palette gets its own scene, its own warnings and its own grabbed file.
    for (const AppPalette &palette : {AppPalette::light(), AppPalette::aqua()}) {
        SCOPED_TRACE(palette.id.toStdString());
        Theme::setCurrent(palette);
        WarningCollector warnings;
        Scene scene = showSnippet(QStringLiteral("Rectangle { width: 300; height: 220; color: '#b4b4b4'; "
                                                 "CardBackground { x: 40; y: 20; width: 220; height: 140 } }"),
                                  300, 220);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        expectSoftware(scene);
        const QImage image = grab(scene.window.get(), QStringLiteral("shadow-card-%1.png").arg(palette.id));
        // Five units above the window's bottom, well clear of the card, which spans y 20 to 160.
        const QColor background = at(image, 150, 215);
        EXPECT_EQ(background, QColor(0xb4, 0xb4, 0xb4));
        // Below the card's lower edge, the shadow darkens the background.
        EXPECT_LT(at(image, 150, 166).value(), background.value() - 20);
        // Inside, the fill over the background alone, no shadow under it.
        QQuickItem *fill = findNamed(scene.root, QStringLiteral("cardFill"));
        ASSERT_TRUE(fill);
        const QColor paint = fill->property("color").value<QColor>();
        const double a = paint.alphaF();
        // Only red is checked, blended as alpha over the grey: a fill of red 255 at alpha 0.5
        // gives 255·0.5 + 180·0.5 = 217.5, rounded to 218, within 2. A shadow under the fill would
        // pull the value down.
        const int expected = int(std::lround(paint.red() * a + 0xb4 * (1 - a)));
        EXPECT_NEAR(at(image, 150, 90).red(), expected, 2);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

TEST_F(SoftwareBackend, ButtonGlowSelectionGlowAndHaloAreDrawn)
{
    WarningCollector warnings;
    Scene scene = showSnippet(
        QStringLiteral("Rectangle { width: 400; height: 300; color: 'black'\n"
                       "  PrimaryButton { objectName: 'button'; x: 40; y: 30; width: 160; text: 'Go'; "
                       "                  glow: 'red'; gradientColors: ['red', 'red'] }\n"
                       "  SoftShadow { x: 300; y: 40; width: 3; height: 18; radius: 1.5; blur: 3; spread: 0.2;"
                       "               color: Qt.rgba(0, 1, 0, 0.7) }\n"
                       "  Rectangle { x: 300; y: 40; width: 3; height: 18; radius: 1.5; color: 'lime' }\n"
                       "  Halo { x: 190; y: 90; width: 210; height: 210; radius: 120; color: Qt.rgba(0, 0, 1, 0.5) }\n"
                       "  SidebarRow { objectName: 'row'; y: 240; width: 180; sectionId: 'dashboard'; symbol: 'gauge';"
                       "               tint: 'lime'; isSelected: true }\n"
                       "}"),
        400, 300);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    expectSoftware(scene);
    const QImage image = grab(scene.window.get(), QStringLiteral("shadow-glows.png"));
    QQuickItem *button = findNamed(scene.root, QStringLiteral("button"));
    ASSERT_TRUE(button);
    // Four units under the button's bottom edge, truncated to a whole pixel.
    const int below = int(button->y() + button->height()) + 4;
    EXPECT_GT(at(image, 120, below).red(), 40) << "the button's glow under its lower edge";
    // The bar spans x 300–302 and y 40–57, so (299, 49) is one pixel left of its middle, and (290,
    // 49) ten pixels left must have faded to almost nothing.
    EXPECT_GT(at(image, 299, 49).green(), 40) << "the selection bar's glow beside it";
    EXPECT_LT(at(image, 290, 49).green(), 10) << "and fading out";
    QQuickItem *bar = findNamed(scene.root, QStringLiteral("selectionBar"));
    ASSERT_TRUE(bar);
    // The selection bar's left edge at mid-height in scene coordinates; the glow must show 2
    // pixels outside it.
    const QPointF barLeft = bar->mapToScene(QPointF(0, bar->height() / 2));
    EXPECT_GT(at(image, int(barLeft.x()) - 2, int(barLeft.y())).green(), 40) << "the sidebar's selection glow";
    // The halo covers x 190–399 and y 90–299; its centre is (295, 195) and (192, 92) is 2 pixels
    // in from its corner.
    EXPECT_GT(at(image, 295, 195).blue(), 90) << "the halo's centre";
    EXPECT_LT(at(image, 192, 92).blue(), 10) << "the halo's corner";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// The drawn frame, not a fresh full repaint: what the user sees.
QImage frame(QQuickWindow *window)
{
    // Three rounds of events let the pending update be drawn before the grab. RGB32 drops alpha,
    // so the pixel compares look at colour only.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return window->grabWindow().convertToFormat(QImage::Format_RGB32);
}

bool sameArea(const QImage &a, const QImage &b, const QRect &area)
{
    // Bounds are inclusive: QRect(0, 0, 90, 320) checks x 0–89 and y 0–319. Stops at the first
    // pixel that differs.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

TEST_F(SoftwareBackend, HaloIsACircleNotASquare)
{
    WarningCollector warnings;
    // As the idle heroes have it: 210 square, the gradient reaching 120.
    Scene scene = showSnippet(QStringLiteral("Rectangle { width: 210; height: 210; color: 'black'\n"
                                             "  Halo { anchors.fill: parent; radius: 120; color: 'blue' } }"),
                              210, 210);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    expectSoftware(scene);
    const QImage image = grab(scene.window.get(), QStringLiteral("halo-round.png"));
    // Points 90 units from the centre must glow. Points 110 units out lie beyond the 105
    // half-width and must stay black. At 30° the outer point is (200, 160), inside the window. At
    // 0° and 90° it falls at x or y 215 and is skipped.
    const QPointF centre(105, 105);
    for (const double angle : {0.0, 30.0, 45.0, 60.0, 90.0, 135.0, 225.0, 315.0}) {
        SCOPED_TRACE(angle);
        const QPointF direction(std::cos(angle * M_PI / 180), std::sin(angle * M_PI / 180));
        // Inside the circle it glows; outside it, in the square's corners
        // the gradient still reaches, nothing.
        EXPECT_GT(at(image, int(centre.x() + 90 * direction.x()), int(centre.y() + 90 * direction.y())).blue(), 20);
        const QPoint outside = (centre + 110 * direction).toPoint();
        if (QRect(0, 0, 210, 210).contains(outside)) {
            EXPECT_EQ(at(image, outside.x(), outside.y()).blue(), 0) << outside.x() << "," << outside.y();
        }
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// Each case builds a fresh scene and compares the frame drawn before and after one change. The
// 90-wide corner strip must be left unchanged. The pixel 4 units under the changed item's middle
// must differ from the plain background.
TEST_F(SoftwareBackend, ShadowsStayUnderTheirItemWhateverChangesSize)
{
    // A stand-in sidebar at the window's corner, a card and a button.
    const QString qml = QStringLiteral(
        "Rectangle { id: root; width: 420; height: 320; color: '#b4b4b4'\n"
        "  Rectangle { objectName: 'corner'; width: 90; height: root.height; color: '#306090'\n"
        "    Text { x: 8; y: 8; text: 'Nimbral'; color: 'white' } }\n"
        "  CardBackground { objectName: 'card'; x: 130; y: 30; width: root.width - 170; height: 90\n"
        "    visible: true }\n"
        "  PrimaryButton { objectName: 'button'; x: 130; y: 200; text: 'Clean' }\n"
        "}");
    const struct {
        const char *name;
        const char *item;
        std::function<void(QQuickItem *root, QQuickWindow *window)> change;
    } cases[] = {
        {"card grows", "card", [](QQuickItem *root, QQuickWindow *) {
             findNamed(root, QStringLiteral("card"))->setHeight(140); }},
        {"card shrinks", "card", [](QQuickItem *root, QQuickWindow *) {
             findNamed(root, QStringLiteral("card"))->setHeight(50); }},
        {"button label widens", "button", [](QQuickItem *root, QQuickWindow *) {
             findNamed(root, QStringLiteral("button"))->setProperty("text", QStringLiteral("Clean 1.2 GB of junk")); }},
        {"window resizes", "card", [](QQuickItem *root, QQuickWindow *window) {
             // The window and the root are both widened, so the card, whose width is root.width −
             // 170, grows from 250 to 350.
             window->resize(520, 320);
             root->setWidth(520); }},
        {"card shown again", "card", [](QQuickItem *root, QQuickWindow *) {
             QQuickItem *card = findNamed(root, QStringLiteral("card"));
             card->setVisible(false);
             // The hidden state is handled before the resize, so the height changes while the card
             // is hidden, and it is then shown at its new size.
             QCoreApplication::processEvents();
             card->setHeight(120);
             card->setVisible(true); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WarningCollector warnings;
        Scene scene = showSnippet(qml, 420, 320);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        expectSoftware(scene);
        const QImage before = frame(scene.window.get());
        c.change(scene.root, scene.window.get());
        const QImage after = frame(scene.window.get());
        grab(scene.window.get(), QStringLiteral("shadow-after-%1.png").arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
        EXPECT_TRUE(sameArea(before, after, QRect(0, 0, 90, 320))) << "the corner is left as it was";
        QQuickItem *item = findNamed(scene.root, QString::fromLatin1(c.item));
        ASSERT_TRUE(item);
        const QPointF below = item->mapToScene(QPointF(item->width() / 2, item->height() + 4));
        const QColor background(0xb4, 0xb4, 0xb4);
        const QColor under(after.pixel(below.toPoint()));
        EXPECT_NE(under, background) << "the shadow is drawn under the item";
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

} // namespace
} // namespace Nimbral
