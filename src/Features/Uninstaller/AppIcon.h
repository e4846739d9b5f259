#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// An application's own icon: a bundle's icon file, or a Flatpak
// application's icon from the icon theme, else the generic application icon
// of the theme. `hasImage` is false when none of these could be found, so the
// card can draw its own mark instead.
class AppIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY sourceChanged)
    Q_PROPERTY(QString themeName READ themeName WRITE setThemeName NOTIFY sourceChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY hasImageChanged)

public:
    explicit AppIcon(QQuickItem *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    QString themeName() const { return m_themeName; }
    void setThemeName(const QString &name);
    bool hasImage() const { return !m_image.isNull(); }

    void paint(QPainter *painter) override;

    // The icon file a bundle names in its property list, inside
    // "Contents/Resources" (".icns" added when the name has no extension).
    static QString bundleIconPath(const QString &bundlePath);

signals:
    void sourceChanged();
    void hasImageChanged();

private:
    void reload();

    QString m_path;
    QString m_themeName;
    QImage m_image;
};

} // namespace Nimbral
