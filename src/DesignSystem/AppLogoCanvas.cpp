#include "AppLogoCanvas.h"

#include "LogoPainter.h"
#include "PaintedProperty.h"
#include "Theme.h"

namespace Nimbral {

AppLogoCanvas::AppLogoCanvas(QQuickItem *parent) : QQuickPaintedItem(parent), m_glow(Theme::brandGlow())
{
    setAntialiasing(true);
}

void AppLogoCanvas::setLogoSize(qreal size) { setPainted(this, m_size, size, &AppLogoCanvas::logoSizeChanged); }

void AppLogoCanvas::setGlow(const QColor &glow) { setPainted(this, m_glow, glow, &AppLogoCanvas::glowChanged); }

void AppLogoCanvas::paint(QPainter *painter)
{
    // The tile colours are read from the palette in force each time.
    const QPointF topLeft((width() - m_size) / 2, (height() - m_size) / 2);
    LogoPainter::paint(painter, topLeft, m_size, m_glow, Theme::current());
}

} // namespace Nimbral
