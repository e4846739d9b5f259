#include "AppFonts.h"
#include "SymbolMap.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <thread>

namespace Nimbral {
namespace {

// The rectangle of pixels with any ink, or an empty one.
QRect inkBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QImage blank(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

struct GlyphCase {
    const char *symbol;
    int pixelSize;
    int box;
};

const GlyphCase kCases[] = {
    {"gauge.with.dots.needle.50percent", 19, 19}, // sidebar rows
    {"sparkles", 32, 36},                          // the tray's fallback picture
    {"trash.fill", 24, 40},
    {"power", 60, 72},
    {"checkmark", 12, 16},
};

// Symbols come from the bundled font's own copy: every glyph is there, in the
// pen's colour, centred where text drawn with Qt::AlignCenter would put it.
TEST(IconGlyphTest, GlyphsAreDrawnCentredInThePensColourWhereTextWouldBe)
{
    const QString family = AppFonts::icons(); // the same copy, through the database
    for (const GlyphCase &c : kCases) {
        SCOPED_TRACE(c.symbol);
        const QString glyph = SymbolMap::glyph(QString::fromLatin1(c.symbol));
        ASSERT_FALSE(glyph.isEmpty());
        EXPECT_TRUE(AppFonts::iconFont(c.pixelSize).isValid());

        QImage drawn = blank(c.box);
        {
            QPainter p(&drawn);
            p.setPen(QColor(0, 200, 0));
            AppFonts::drawIconGlyph(&p, QRectF(0, 0, c.box, c.box), glyph, c.pixelSize);
        }
        const QRect ink = inkBounds(drawn);
        ASSERT_FALSE(ink.isEmpty());
        const QRgb centre = drawn.pixel(ink.center());
        if (qAlpha(centre) == 255) {
            EXPECT_EQ(QColor(centre), QColor(0, 200, 0));
        }

        QImage asText = blank(c.box);
        {
            QPainter p(&asText);
            QFont font(family);
            font.setPixelSize(c.pixelSize);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QRectF(0, 0, c.box, c.box), Qt::AlignCenter, glyph);
        }
        const QRect expected = inkBounds(asText);
        ASSERT_FALSE(expected.isEmpty());
        // Hinting may move an edge by a pixel; the glyph itself does not move.
        EXPECT_NEAR(ink.center().x(), expected.center().x(), 1.0);
        EXPECT_NEAR(ink.center().y(), expected.center().y(), 1.0);
        EXPECT_NEAR(ink.width(), expected.width(), 2.0);
        EXPECT_NEAR(ink.height(), expected.height(), 2.0);
    }
}

// Each thread keeps its own fonts: items may paint on the render thread.
TEST(IconGlyphTest, AnotherThreadDrawsTheSameGlyph)
{
    const QString glyph = SymbolMap::glyph(QStringLiteral("trash.fill"));
    const auto draw = [&] {
        QImage image = blank(40);
        QPainter p(&image);
        p.setPen(Qt::white);
        AppFonts::drawIconGlyph(&p, QRectF(0, 0, 40, 40), glyph, 24);
        p.end();
        return image;
    };
    const QImage here = draw();
    QImage there;
    std::thread worker([&] { there = draw(); });
    worker.join();
    EXPECT_FALSE(inkBounds(here).isEmpty());
    EXPECT_EQ(here, there);
}

} // namespace
} // namespace Nimbral
