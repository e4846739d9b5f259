#include "Support/NotificationManager.h"

#include "Support/AppIdentity.h"

#include <QDBusMessage>
#include <QMutexLocker>
#include <QStringList>
#include <QVariantMap>

namespace Nimbral {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

NotificationManager &NotificationManager::shared()
{
    static NotificationManager instance(QDBusConnection::sessionBus());
    return instance;
}

NotificationManager::NotificationManager(const QDBusConnection &bus, Clock clock)
    : m_bus(bus)
    , m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

void NotificationManager::requestAuthorizationIfNeeded() {}

void NotificationManager::notify(const QString &id, const QString &title, const QString &body,
                                 double minIntervalSeconds)
{
    const QDateTime now = m_clock();
    if (!admit(id, now, minIntervalSeconds))
        return;
    post(requestIdentifier(id, now), title, body);
}

QString NotificationManager::requestIdentifier(const QString &id, const QDateTime &at)
{
    return id + QLatin1Char('-') + QString::number(at.toSecsSinceEpoch());
}

bool NotificationManager::admit(const QString &id, const QDateTime &now, double minIntervalSeconds)
{
    QMutexLocker lock(&m_mutex);
    const auto last = m_lastSent.constFind(id);
    // A clock set back gives a negative elapsed time: still too early.
    if (last != m_lastSent.constEnd() && static_cast<double>(last->msecsTo(now)) / 1000.0 < minIntervalSeconds)
        return false;
    // Stamped before posting, whether or not the post later succeeds.
    m_lastSent.insert(id, now);
    return true;
}

void NotificationManager::post(const QString &requestId, const QString &title, const QString &body)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, service, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    hints.insert(QString::fromLatin1(requestIdHint), requestId);
    // Lets the server tie the notification to the app's entry (its name,
    // icon and settings).
    hints.insert(QStringLiteral("desktop-entry"), AppIdentity::applicationId());
    call << AppIdentity::name()        // app_name
         << uint(0)                    // replaces_id: never replace an earlier one
         << AppIdentity::iconName()    // app_icon
         << title << body
         << QStringList()              // actions
         << hints
         << int(-1);                   // expire_timeout: the server's default
    // Fire and forget: the reply (or the error of a missing service) is not awaited.
    call.setAutoStartService(true);
    m_bus.send(call);
}

} // namespace Nimbral
