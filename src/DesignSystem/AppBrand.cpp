#include "AppBrand.h"

#include "LogoPainter.h"
#include "Theme.h"

#include <QGuiApplication>
#include <QScreen>

namespace Nimbral {

std::optional<QImage> AppBrand::renderIcon(double size, double scale)
{
    QImage image = LogoPainter::render(size, scale, Theme::brandGlow(), Theme::current());
    if (image.isNull())
        return std::nullopt;
    return image;
}

const std::optional<QImage> &AppBrand::menuBarIcon()
{
    static const std::optional<QImage> icon = [] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const double scale = screen ? screen->devicePixelRatio() : 2.0;
        return renderIcon(18, scale);
    }();
    return icon;
}

} // namespace Nimbral
