/*
 * Shows an application's icon as a Qt Quick item, taking the image from the icon theme by name,
 * then from a ".app" bundle's own icon file, then from the theme's generic executable icon, in
 * that order. Setting path or themeName emits sourceChanged and calls reload, which gets the image
 * from the file-local lookUp and emits hasImageChanged only when the image goes from null to
 * present or back. lookUp keeps every result in a static, process-wide cache keyed by theme name
 * and path, and never evicts anything. paint scales the image to fit the item, keeps its aspect
 * ratio and centres it.
 */
#include "AppIcon.h"

#include "Platform/BundleInfo.h"
#include "Platform/SmallFile.h"

#include <QHash>
#include <QIcon>
#include <QPainter>

namespace Nimbral {

namespace {

// Passed to SmallFile::read as the largest bundle icon file it is asked to read.
constexpr qint64 kMaxIconBytes = 16 * 1024 * 1024;
constexpr int kIconPixels = 128;

QImage themeImage(const QString &name)
{
    const QIcon icon = QIcon::fromTheme(name);
    // A null image here means the theme has no such icon, so lookUp moves on to its next source.
    return icon.isNull() ? QImage() : icon.pixmap(kIconPixels, kIconPixels).toImage();
}

// Icons are looked up on the main thread while cards scroll into view, so
// each source is read once.
QImage lookUp(const QString &path, const QString &themeName)
{
    static QHash<QString, QImage> cache;
    // The newline keeps the two parts apart, so theme "a" with path "bc" and theme "ab" with path
    // "c" give different keys ("a\nbc" and "ab\nc").
    const QString key = themeName + QLatin1Char('\n') + path;
    const auto it = cache.constFind(key);
    if (it != cache.cend())
        return *it;
    QImage image;
    if (!themeName.isEmpty())
        image = themeImage(themeName);
    if (image.isNull() && path.endsWith(QLatin1String(".app"))) {
        const QString file = AppIcon::bundleIconPath(path);
        // Read as a small regular file: a link or a FIFO there must not
        // lead elsewhere or hang the window.
        if (const std::optional<QByteArray> data = file.isEmpty() ? std::nullopt : SmallFile::read(file, kMaxIconBytes))
            image = QImage::fromData(*data);
    }
    if (image.isNull())
        image = themeImage(QStringLiteral("application-x-executable"));
    // The result is stored even when it is null because the generic icon is missing too, so the
    // same key never runs a lookup again.
    cache.insert(key, image);
    return image;
}

} // namespace

AppIcon::AppIcon(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QString AppIcon::bundleIconPath(const QString &bundlePath)
{
    const std::optional<BundleInfo::Values> info = BundleInfo::read(bundlePath);
    if (!info || !info->iconFile)
        return {};
    QString name = *info->iconFile;
    // Only a plain file name inside the bundle's resources.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")
        || name == QLatin1String("."))
        return {};
    // For example "AppIcon" becomes "AppIcon.icns", while "AppIcon.png" is kept as it is.
    if (!name.contains(QLatin1Char('.')))
        name += QStringLiteral(".icns");
    return bundlePath + QStringLiteral("/Contents/Resources/") + name;
}

void AppIcon::setPath(const QString &path)
{
    if (m_path == path)
        return;
    m_path = path;
    emit sourceChanged();
    reload();
}

void AppIcon::setThemeName(const QString &name)
{
    if (m_themeName == name)
        return;
    m_themeName = name;
    emit sourceChanged();
    reload();
}

void AppIcon::reload()
{
    const bool had = hasImage();
    // With neither source set, nothing is looked up, not even the generic icon, so hasImage
    // becomes false.
    m_image = m_path.isEmpty() && m_themeName.isEmpty() ? QImage() : lookUp(m_path, m_themeName);
    if (had != hasImage())
        emit hasImageChanged();
    update();
}

void AppIcon::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    // For example, a 256×128 image in a 64×64 item fits as 64×32 and is drawn 16 pixels down from
    // the top.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

} // namespace Nimbral
