#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QPointer>

namespace Nimbral {

// One picture of a status-notifier item: ARGB32 in network byte order.
struct TrayPicture {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using TrayPictures = QList<TrayPicture>;

// A status-notifier item's tool tip: (icon name, pictures, title, body).
struct TrayToolTip {
    QString iconName;
    TrayPictures pictures;
    QString title;
    QString body;
};

// Qt's status-notifier item gives its tool tip a title only, so the figures
// could only be a second line of the title. This adaptor takes over the
// item's interface on Qt's own object: it answers the tool tip as a title
// and a body and the pictures from the icon it is given, and hands every
// other property, call and signal to and from Qt's adaptor unchanged (the
// menu and activation stay Qt's).
class TrayItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString AttentionIconName READ attentionIconName)
    Q_PROPERTY(Nimbral::TrayPictures AttentionIconPixmap READ noPictures)
    Q_PROPERTY(QString AttentionMovieName READ attentionMovieName)
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(Nimbral::TrayPictures IconPixmap READ iconPixmap)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString OverlayIconName READ overlayIconName)
    Q_PROPERTY(Nimbral::TrayPictures OverlayIconPixmap READ noPictures)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(Nimbral::TrayToolTip ToolTip READ toolTip)

public:
    // Takes over the item Qt registered for this process's tray icon, if
    // there is one (a status-notifier host runs); null otherwise.
    static TrayItemAdaptor *takeOver(const QIcon &icon);

    void setIcon(const QIcon &icon);
    void setToolTip(const QString &title, const QString &body);

    // The pictures an item offers for an icon: the sizes it has up to 64 px.
    static TrayPictures pictures(const QIcon &icon);

    QString attentionIconName() const;
    QString attentionMovieName() const;
    QString category() const;
    QString iconName() const;
    TrayPictures iconPixmap() const { return m_pictures; }
    QString id() const;
    bool itemIsMenu() const;
    QDBusObjectPath menu() const;
    QString overlayIconName() const;
    QString status() const;
    QString title() const;
    TrayToolTip toolTip() const;
    TrayPictures noPictures() const { return {}; }

public slots:
    void Activate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString &orientation);
    void SecondaryActivate(int x, int y);

signals:
    void NewAttentionIcon();
    void NewIcon();
    void NewOverlayIcon();
    void NewMenu();
    void NewStatus(const QString &status);
    void NewTitle();
    void NewToolTip();

private:
    TrayItemAdaptor(QObject *item, QDBusAbstractAdaptor *qtAdaptor);
    QVariant qtProperty(const char *name) const;

    QPointer<QDBusAbstractAdaptor> m_qt;
    TrayPictures m_pictures;
    QString m_title;
    QString m_body;
};

QDBusArgument &operator<<(QDBusArgument &argument, const TrayPicture &picture);
const QDBusArgument &operator>>(const QDBusArgument &argument, TrayPicture &picture);
QDBusArgument &operator<<(QDBusArgument &argument, const TrayToolTip &tip);
const QDBusArgument &operator>>(const QDBusArgument &argument, TrayToolTip &tip);

} // namespace Nimbral

Q_DECLARE_METATYPE(Nimbral::TrayPicture)
Q_DECLARE_METATYPE(Nimbral::TrayToolTip)
