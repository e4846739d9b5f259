/*
 * Reveals a local file or folder in the desktop's file manager by calling the FileManager1
 * ShowItems method on the session bus, without waiting for it. If there is no bus connection, or
 * the call comes back as an error, the item's parent folder is opened through QDesktopServices
 * instead. URLs that are not local files are ignored.
 */
#include "FileManagerBridge.h"

#include "WindowActivation.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace Nimbral {

FileManagerBridge::FileManagerBridge(QObject *parent) : QObject(parent) {}

QUrl FileManagerBridge::fallbackFolder(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // The item's folder, e.g. /home/a/notes.txt gives /home/a.
    return QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath());
}

void FileManagerBridge::reveal(const QUrl &url) const
{
    if (!url.isLocalFile())
        return;
    const QUrl folder = fallbackFolder(url);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // A startup id made for this request lets the file manager come to the
    // front where the desktop prevents focus stealing.
    call << QStringList{QString::fromUtf8(url.toEncoded())} << WindowActivation::startupIdForRequest();
    // The watcher has no parent and deletes itself once answered. A call that gets no reply within
    // 5000 ms finishes with an error, so a file manager that hangs still leads to the fallback
    // folder.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher *w) {
        if (QDBusPendingReply<>(*w).isError())
            QDesktopServices::openUrl(folder);
        w->deleteLater();
    });
}

} // namespace Nimbral
