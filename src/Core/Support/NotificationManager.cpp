#include "Support/NotificationManager.h"

#include "Support/AppIdentity.h"
#include "Support/Localizer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>
#include <QMutexLocker>
#include <QStringList>
#include <QVariantMap>

namespace Nimbral {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

// Which notification the server's numbers stand for, and what to do when one
// is clicked. Lives on the manager's thread; posts from other threads reach
// it queued.
class NotificationActions : public QObject
{
    Q_OBJECT

public:
    explicit NotificationActions(const QDBusConnection &bus) : m_bus(bus)
    {
        m_bus.connect(service, objectPath, service, QStringLiteral("ActionInvoked"), this,
                      SLOT(actionInvoked(uint,QString)));
        m_bus.connect(service, objectPath, service, QStringLiteral("NotificationClosed"), this,
                      SLOT(notificationClosed(uint,uint)));
        m_bus.connect(service, objectPath, service, QStringLiteral("ActivationToken"), this,
                      SLOT(activationToken(uint,QString)));
    }

    // Notes the server's number for notification `id` once it answers.
    void posted(const QDBusPendingCall &pending, const QString &id)
    {
        auto *watcher = new QDBusPendingCallWatcher(pending, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher *w) {
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isValid())
                m_posted.insert(reply.value(), id);
            w->deleteLater();
        });
    }

    std::function<void(const QString &)> handler;

private slots:
    void actionInvoked(uint number, const QString &action)
    {
        // Only the default action of one of our own notifications (the signal
        // reaches every client of the server).
        const auto found = m_posted.constFind(number);
        if (found == m_posted.constEnd() || action != QLatin1String("default") || !handler)
            return;
        // On Wayland the server hands a token first, which lets the window
        // come to the front; Qt takes it from here when it activates one.
        const QString token = m_tokens.take(number);
        if (!token.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
        handler(*found);
    }
    void activationToken(uint number, const QString &token)
    {
        if (m_posted.contains(number))
            m_tokens.insert(number, token);
    }
    void notificationClosed(uint number, uint)
    {
        m_posted.remove(number);
        m_tokens.remove(number);
    }

private:
    QDBusConnection m_bus;
    QHash<uint, QString> m_posted;
    QHash<uint, QString> m_tokens;
};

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
    if (m_bus.isConnected())
        m_actions = std::make_unique<NotificationActions>(m_bus);
}

NotificationManager::~NotificationManager() = default;

void NotificationManager::setDefaultActionHandler(std::function<void(const QString &id)> handler)
{
    if (m_actions)
        m_actions->handler = std::move(handler);
}

void NotificationManager::requestAuthorizationIfNeeded() {}

void NotificationManager::notify(const QString &id, const QString &title, const QString &body,
                                 double minIntervalSeconds)
{
    const QDateTime now = m_clock();
    if (!admit(id, now, minIntervalSeconds))
        return;
    post(id, requestIdentifier(id, now), title, body);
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

void NotificationManager::post(const QString &id, const QString &requestId, const QString &title,
                               const QString &body)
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
         // Clicking the notification opens the app on what it is about.
         << QStringList{QStringLiteral("default"), L(QStringLiteral("menu.open"))}
         << hints
         << int(-1);                   // expire_timeout: the server's default
    // Never waited for: the reply only tells which number the server gave
    // it, for its actions; a missing service just gives an error reply.
    call.setAutoStartService(true);
    const QDBusPendingCall pending = m_bus.asyncCall(call);
    if (NotificationActions *actions = m_actions.get())
        QMetaObject::invokeMethod(actions, [actions, pending, id] { actions->posted(pending, id); },
                                  Qt::QueuedConnection);
}

} // namespace Nimbral

#include "NotificationManager.moc"
