/*
 * Renders the brand mark through LogoPainter with the theme's glow and current palette and hands
 * it to the desktop. applyDesktopIdentity names the application and sets the window icon, using an
 * icon-theme entry when one exists and otherwise rendering five sizes on a worker. menuBarIcon
 * renders one image once and keeps it for the life of the process.
 */
#include "AppBrand.h"

#include "LogoPainter.h"
#include "Theme.h"
#include "Support/AppIdentity.h"
#include "Support/MainThreadFuture.h"

#include <QIcon>
#include <QPixmap>

#include <QFuture>
#include <QGuiApplication>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

namespace Nimbral {

std::optional<QImage> AppBrand::renderIcon(double size, double scale)
{
    QImage image = LogoPainter::render(size, scale, Theme::brandGlow(), Theme::current());
    // A null image from the painter becomes an empty optional, so callers never receive a blank
    // image.
    if (image.isNull())
        return std::nullopt;
    return image;
}

void AppBrand::applyDesktopIdentity()
{
    QCoreApplication::setApplicationName(AppIdentity::name());
    QGuiApplication::setApplicationDisplayName(AppIdentity::name());
    QGuiApplication::setDesktopFileName(AppIdentity::applicationId());
    const QString name = AppIdentity::iconName();
    // A theme icon wins outright: nothing is rendered and the worker never starts.
    if (QIcon::hasThemeIcon(name)) {
        QGuiApplication::setWindowIcon(QIcon::fromTheme(name));
        return;
    }
    // Drawing the mark in five sizes takes longer than the first frame of the
    // window: it is drawn off the GUI thread, and windows get it when done.
    onMainThread(QtConcurrent::run([glow = Theme::brandGlow(), palette = Theme::current()] {
        QList<QImage> images;
        for (int size : {16, 32, 64, 128, 256}) {
            QImage image = LogoPainter::render(size, 1.0, glow, palette);
            // A size that renders null is skipped; if all do, the fallback icon is empty and only
            // the theme lookup remains.
            if (!image.isNull())
                images.append(std::move(image));
        }
        return images;
    })).then(qApp, [name](const QList<QImage> &images) {
        QIcon fallback;
        for (const QImage &image : images)
            fallback.addPixmap(QPixmap::fromImage(image));
        QGuiApplication::setWindowIcon(QIcon::fromTheme(name, fallback));
    });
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
