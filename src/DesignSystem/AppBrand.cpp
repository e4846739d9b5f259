#include "AppBrand.h"

#include "LogoPainter.h"
#include "Theme.h"
#include "Support/AppIdentity.h"

#include <QIcon>
#include <QPixmap>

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

void AppBrand::applyDesktopIdentity()
{
    QCoreApplication::setApplicationName(AppIdentity::name());
    QGuiApplication::setApplicationDisplayName(AppIdentity::name());
    QGuiApplication::setDesktopFileName(AppIdentity::applicationId());
    QIcon fallback;
    for (int size : {16, 32, 64, 128, 256})
        if (const std::optional<QImage> image = renderIcon(size, 1.0))
            fallback.addPixmap(QPixmap::fromImage(*image));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(AppIdentity::iconName(), fallback));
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
