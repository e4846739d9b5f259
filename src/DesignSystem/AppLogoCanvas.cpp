#include "AppLogoCanvas.h"

#include "LogoPainter.h"
#include "Theme.h"

namespace Nimbral {

AppLogoCanvas::AppLogoCanvas(QQuickItem *parent) : QQuickPaintedItem(parent), m_glow(Theme::brandGlow())
{
    setAntialiasing(true);
}

void AppLogoCanvas::setLogoSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    emit logoSizeChanged();
    update();
}

void AppLogoCanvas::setGlow(const QColor &glow)
{
    if (glow == m_glow)
        return;
    m_glow = glow;
    emit glowChanged();
    update();
}

void AppLogoCanvas::paint(QPainter *painter)
{
    // The tile colours are read from the palette in force each time.
    const QPointF topLeft((width() - m_size) / 2, (height() - m_size) / 2);
    LogoPainter::paint(painter, topLeft, m_size, m_glow, Theme::current());
}

} // namespace Nimbral
