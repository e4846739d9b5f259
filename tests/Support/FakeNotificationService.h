#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace Nimbral::Test {

// One call of org.freedesktop.Notifications.Notify as it arrived on the bus.
struct ReceivedNotification {
    QString appName;
    uint replacesId = 0;
    QString summary;
    QString body;
    QVariantMap hints;
    int expireTimeout = 0;
    QString appIcon;
    QStringList actions; // pairs of action key and label
};

// A stand-in desktop notification server that records what it is sent.
// Register it on a private bus (see PrivateBus), never the session bus.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Owns the well-known name on `bus`; false when that failed.
    bool registerOn(QDBusConnection bus);

    const QList<ReceivedNotification> &received() const { return m_received; }
    // The number the server gave the n-th notification received (from 0).
    static uint numberOf(qsizetype index) { return uint(index + 1); }

    // What the server says when the user clicks notification `number`
    // (action "default") or one of its buttons; on Wayland a token comes
    // first.
    void invokeAction(uint number, const QString &action, const QString &activationToken = QString());

    // Runs the event loop until `done` holds (or a generous wait has
    // passed); returns `done()`.
    bool waitUntil(const std::function<bool()> &done);
    // Until `count` notifications have arrived in all.
    bool waitForCount(qsizetype count);

    // The summary of a marker notification: post one after the calls under
    // test, then `collect()`. D-Bus keeps one sender's messages in order, so
    // once the marker is in, everything posted before it is in too, and
    // anything dropped is known not to be on its way.
    static QString markerSummary() { return QStringLiteral("<marker>"); }
    // Waits for the next marker and returns what arrived before it since the
    // previous collect (markers left out). Empty, with a test failure, if no
    // marker comes.
    QList<ReceivedNotification> collect();

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);

signals:
    void notified();

private:
    QDBusConnection m_bus{QString()};
    QList<ReceivedNotification> m_received;
    qsizetype m_collected = 0;
};

} // namespace Nimbral::Test
