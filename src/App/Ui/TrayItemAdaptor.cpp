/*
 * Finds the status-notifier item object that Qt registered for this process's tray icon and puts a
 * second adaptor for the same interface on it, so that the bus reads the tool tip and the icon
 * pictures from here. takeOver scans the process's per-icon connections, locates Qt's adaptor by
 * its class info, and builds this adaptor with Qt's as m_qt. Properties not held here are read
 * from m_qt through qtProperty, calls are forwarded to it by name, and its change signals are
 * relayed by the constructor. The streaming operators at the end put the picture and tool-tip
 * structures on the bus.
 */
#include "TrayItemAdaptor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QImage>
#include <QMetaClassInfo>
#include <QMetaObject>
#include <QtEndian>

namespace Nimbral {

namespace {

constexpr char kInterface[] = "org.kde.StatusNotifierItem";
constexpr char kPath[] = "/StatusNotifierItem";
// Larger pictures only cost the bus; hosts scale the ones they get.
constexpr int kLargestPicture = 64;

// Returns the first child adaptor whose "D-Bus Interface" class info equals the status-notifier
// interface name, or null when the object has none.
QDBusAbstractAdaptor *qtAdaptorOf(QObject *item)
{
    for (QObject *child : item->children()) {
        auto *adaptor = qobject_cast<QDBusAbstractAdaptor *>(child);
        if (!adaptor)
            continue;
        const QMetaObject *meta = adaptor->metaObject();
        const int info = meta->indexOfClassInfo("D-Bus Interface");
        if (info >= 0 && qstrcmp(meta->classInfo(info).value(), kInterface) == 0)
            return adaptor;
    }
    return nullptr;
}

} // namespace

TrayItemAdaptor *TrayItemAdaptor::takeOver(const QIcon &icon)
{
    // Registered before any adaptor exists, so the bus can marshal the IconPixmap and ToolTip
    // properties built from these types.
    qDBusRegisterMetaType<TrayPicture>();
    qDBusRegisterMetaType<TrayPictures>();
    qDBusRegisterMetaType<TrayToolTip>();
    // Qt registers each tray icon on a connection of its own, named as the
    // item's bus name: "org.kde.StatusNotifierItem-<pid>-<n>". The newest
    // one holding an item is this process's icon (probes of whether a tray
    // exists number their own and hold none).
    QObject *item = nullptr;
    // Tries 1 to 16 and keeps the last open connection with an object at the item path, so the
    // highest such number wins; if none holds one, item stays null and takeOver returns null.
    for (int n = 1; n <= 16; ++n) {
        const QDBusConnection connection(QStringLiteral("%1-%2-%3")
                                             .arg(QLatin1String(kInterface))
                                             .arg(QCoreApplication::applicationPid())
                                             .arg(n));
        if (!connection.isConnected())
            continue;
        if (QObject *registered = connection.objectRegisteredAt(QLatin1String(kPath)))
            item = registered;
    }
    // Without Qt's adaptor there is nothing to forward the other properties and calls to, so no
    // takeover happens.
    QDBusAbstractAdaptor *qt = item ? qtAdaptorOf(item) : nullptr;
    if (!qt)
        return nullptr;
    // The bus answers for an interface with the object's last adaptor of it.
    auto *adaptor = new TrayItemAdaptor(item, qt);
    // setIcon fills the pictures and emits NewIcon at once, so hosts read them before the first
    // tool tip arrives.
    adaptor->setIcon(icon);
    return adaptor;
}

// The item becomes this adaptor's parent, so it lives as long as Qt's object. Each of Qt's change
// signals is tied to the same-named signal here; NewToolTip is not, because setToolTip emits its
// own.
TrayItemAdaptor::TrayItemAdaptor(QObject *item, QDBusAbstractAdaptor *qtAdaptor)
    : QDBusAbstractAdaptor(item), m_qt(qtAdaptor)
{
    // Qt's signals reach the bus only through the adaptor that answers.
    for (const char *signal : {SIGNAL(NewAttentionIcon()), SIGNAL(NewIcon()), SIGNAL(NewOverlayIcon()),
                               SIGNAL(NewMenu()), SIGNAL(NewStatus(QString)), SIGNAL(NewTitle())})
        connect(qtAdaptor, signal, this, signal);
}

// For each size the icon lists, up to 64 px on the longer side, renders that size and copies it
// pixel by pixel. A 16 by 16 size gives width 16, height 16 and 16 * 16 * 4 = 1024 bytes. A null
// icon, or one listing only larger sizes, gives an empty list.
TrayPictures TrayItemAdaptor::pictures(const QIcon &icon)
{
    TrayPictures result;
    if (icon.isNull())
        return result;
    for (const QSize &size : icon.availableSizes()) {
        if (qMax(size.width(), size.height()) > kLargestPicture)
            continue;
        QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        TrayPicture picture{image.width(), image.height(), {}};
        // Widened to qsizetype before multiplying, so the byte count is computed outside int.
        picture.argb.resize(qsizetype(image.width()) * image.height() * 4);
        auto *out = reinterpret_cast<quint32 *>(picture.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        result.append(picture);
    }
    return result;
}

void TrayItemAdaptor::setIcon(const QIcon &icon)
{
    m_pictures = pictures(icon);
    emit NewIcon();
}

void TrayItemAdaptor::setToolTip(const QString &title, const QString &body)
{
    // Unchanged text emits nothing, so a tool tip refreshed on every metrics sample only reaches
    // the bus when a figure changed.
    if (title == m_title && body == m_body)
        return;
    m_title = title;
    m_body = body;
    emit NewToolTip();
}

QVariant TrayItemAdaptor::qtProperty(const char *name) const
{
    // Once Qt's adaptor is gone, every forwarded property reads as an invalid QVariant, so strings
    // come out empty and ItemIsMenu false.
    return m_qt ? m_qt->property(name) : QVariant();
}

QString TrayItemAdaptor::attentionIconName() const { return qtProperty("AttentionIconName").toString(); }
QString TrayItemAdaptor::attentionMovieName() const { return qtProperty("AttentionMovieName").toString(); }
QString TrayItemAdaptor::category() const { return qtProperty("Category").toString(); }
QString TrayItemAdaptor::iconName() const { return qtProperty("IconName").toString(); }
QString TrayItemAdaptor::id() const { return qtProperty("Id").toString(); }
bool TrayItemAdaptor::itemIsMenu() const { return qtProperty("ItemIsMenu").toBool(); }
QString TrayItemAdaptor::overlayIconName() const { return qtProperty("OverlayIconName").toString(); }
QString TrayItemAdaptor::status() const { return qtProperty("Status").toString(); }
QString TrayItemAdaptor::title() const { return qtProperty("Title").toString(); }

QDBusObjectPath TrayItemAdaptor::menu() const
{
    const QDBusObjectPath path = qtProperty("Menu").value<QDBusObjectPath>();
    // An empty path from Qt is answered with "/NO_DBUSMENU" instead, since an empty string is not
    // a valid object path.
    return path.path().isEmpty() ? QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")) : path;
}

// Qt's icon name and the pictures set by setIcon, with the title and body from setToolTip.
TrayToolTip TrayItemAdaptor::toolTip() const { return {iconName(), m_pictures, m_title, m_body}; }

// The activation calls go to Qt's adaptor by name, so clicks still reach QSystemTrayIcon as
// before; with Qt's adaptor gone they do nothing.
void TrayItemAdaptor::Activate(int x, int y)
{
    if (m_qt)
        QMetaObject::invokeMethod(m_qt, "Activate", Q_ARG(int, x), Q_ARG(int, y));
}

void TrayItemAdaptor::ContextMenu(int x, int y)
{
    if (m_qt)
        QMetaObject::invokeMethod(m_qt, "ContextMenu", Q_ARG(int, x), Q_ARG(int, y));
}

void TrayItemAdaptor::Scroll(int delta, const QString &orientation)
{
    if (m_qt)
        QMetaObject::invokeMethod(m_qt, "Scroll", Q_ARG(int, delta), Q_ARG(QString, orientation));
}

void TrayItemAdaptor::SecondaryActivate(int x, int y)
{
    if (m_qt)
        QMetaObject::invokeMethod(m_qt, "SecondaryActivate", Q_ARG(int, x), Q_ARG(int, y));
}

// A picture goes on the bus as a structure of width, height and bytes, in that order; the reading
// operator below must take the fields in the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const TrayPicture &picture)
{
    argument.beginStructure();
    argument << picture.width << picture.height << picture.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, TrayPicture &picture)
{
    argument.beginStructure();
    argument >> picture.width >> picture.height >> picture.argb;
    argument.endStructure();
    return argument;
}

// The same field order as TrayToolTip: icon name, pictures, title, body.
QDBusArgument &operator<<(QDBusArgument &argument, const TrayToolTip &tip)
{
    argument.beginStructure();
    argument << tip.iconName << tip.pictures << tip.title << tip.body;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, TrayToolTip &tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.pictures >> tip.title >> tip.body;
    argument.endStructure();
    return argument;
}

} // namespace Nimbral
