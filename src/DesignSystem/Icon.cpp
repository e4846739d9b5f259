/*
 * Draws a named symbol as a glyph from the icon font, enlarged by kGlyphScale, in either a flat
 * colour or a diagonal gradient. Names that SymbolMap cannot resolve get a ring drawn with the
 * same brush. The implicit size follows size times the scale, so layouts make room for the
 * enlarged glyph.
 */
#include "Icon.h"

#include "AppFonts.h"
#include "PaintedProperty.h"
#include "SymbolMap.h"

#include <QLinearGradient>
#include <QPainter>

namespace Nimbral {

namespace {
// A Material glyph fills less of its em box than a system symbol of the same
// point size, so glyphs are drawn a little larger to match.
constexpr qreal kGlyphScale = 1.2;
} // namespace

Icon::Icon(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(m_size * kGlyphScale, m_size * kGlyphScale);
}

void Icon::setName(const QString &name) { setPainted(this, m_name, name, &Icon::nameChanged); }

void Icon::setSize(qreal size)
{
    // Unlike the other setters, this one also resets the implicit size, which is why it does not
    // just call setPainted.
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    setImplicitSize(size * kGlyphScale, size * kGlyphScale);
    emit sizeChanged();
    update();
}

void Icon::setColor(const QColor &color) { setPainted(this, m_color, color, &Icon::colorChanged); }

void Icon::setGradient(const QVariantList &colors) { setPainted(this, m_gradient, colors, &Icon::gradientChanged); }

bool Icon::known() const { return SymbolMap::codepoint(m_name).has_value(); }

void Icon::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    const qreal side = std::min(box.width(), box.height());
    // The square centred in the item bounds the gradient and the fallback ring, so a non-square
    // item still gets a round ring and a diagonal gradient.
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);

    QBrush brush(m_color);
    // A gradient needs at least two colours; with fewer, the plain color is used.
    if (m_gradient.size() >= 2) {
        QLinearGradient g(square.topLeft(), square.bottomRight());
        for (int i = 0; i < m_gradient.size(); ++i)
            g.setColorAt(double(i) / double(m_gradient.size() - 1), m_gradient.at(i).value<QColor>());
        brush = QBrush(g);
    }

    const QString glyph = SymbolMap::glyph(m_name);
    if (glyph.isEmpty()) {
        // Unknown names draw a neutral ring so the layout holds.
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(brush, std::max<qreal>(1.0, m_size / 12)));
        // The ring spans the middle half of the square, with a pen m_size / 12 wide but never
        // thinner than 1. A 16-point icon gets a pen of about 1.33.
        painter->drawEllipse(square.adjusted(side * 0.25, side * 0.25, -side * 0.25, -side * 0.25));
        return;
    }

    painter->setRenderHint(QPainter::TextAntialiasing);
    // The pen carries the brush, because glyphs are drawn with the pen. The size passed on is size
    // × 1.2, rounded and at least 1; for example, 16 gives 19.
    painter->setPen(QPen(brush, 1));
    AppFonts::drawIconGlyph(painter, box, glyph, std::max(1, qRound(m_size * kGlyphScale)));
}

} // namespace Nimbral
