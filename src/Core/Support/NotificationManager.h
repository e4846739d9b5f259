#pragma once

#include <QDateTime>
#include <QDBusConnection>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

namespace Nimbral {

class NotificationActions;

// The program's only way of reaching the user outside its windows: desktop
// notifications through org.freedesktop.Notifications on the session bus,
// with a minimum interval per identifier so a condition seen on every sample
// raises at most one notification per interval.
class NotificationManager final
{
public:
    using Clock = std::function<QDateTime()>;

    // The process-wide manager on the session bus, created on first use.
    static NotificationManager &shared();

    // A manager posting on `bus`; `clock` gives "now" (the wall clock when empty).
    // Created on the thread whose event loop handles the notifications'
    // actions (the main thread).
    explicit NotificationManager(const QDBusConnection &bus, Clock clock = {});
    ~NotificationManager();
    NotificationManager(const NotificationManager &) = delete;
    NotificationManager &operator=(const NotificationManager &) = delete;

    // The desktop has no permission to ask for; kept so callers need not care.
    void requestAuthorizationIfNeeded();

    // Posts one notification unless one with the same identifier was let
    // through less than `minIntervalSeconds` ago. A dropped notification is
    // lost, not delayed. Never blocks on the bus and never reports failure:
    // with no notification service the post is simply lost. Any thread.
    void notify(const QString &id, const QString &title, const QString &body, double minIntervalSeconds);

    // Called with a notification's identifier when the user clicks it (its
    // "default" action), on the thread the manager was created on.
    void setDefaultActionHandler(std::function<void(const QString &id)> handler);

    // "<id>-<whole seconds since 1970>": notifications of different seconds
    // never share an identifier, so a later one never replaces an earlier one.
    static QString requestIdentifier(const QString &id, const QDateTime &at);

    // The hint that carries the request identifier to the notification service.
    static constexpr const char *requestIdHint = "x-nimbral-request-id";

private:
    bool admit(const QString &id, const QDateTime &now, double minIntervalSeconds);
    void post(const QString &id, const QString &requestId, const QString &title, const QString &body);

    QDBusConnection m_bus;
    Clock m_clock;
    QMutex m_mutex; // guards m_lastSent: the check and the stamp are one step
    QHash<QString, QDateTime> m_lastSent;
    std::unique_ptr<NotificationActions> m_actions;
};

} // namespace Nimbral
