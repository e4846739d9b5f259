/*
 * Records each Notify call in m_received and emits notified, which wakes waitUntil; waitUntil runs
 * short nested event loops until a predicate holds or kHangGuardMs passes, and waitForCount and
 * collect are predicates over m_received. collect keeps a cursor, m_collected, so each call
 * returns only what arrived since the previous marker. invokeAction sends its signals on the
 * connection stored by registerOn, so registerOn must come first.
 */
#include "FakeNotificationService.h"

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace Nimbral::Test {

bool FakeNotificationService::registerOn(QDBusConnection bus)
{
    m_bus = bus;
    return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
        && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

bool FakeNotificationService::waitUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(Nimbral::Test::kHangGuardMs);
    // Each pass runs a fresh loop that quits on the next notified or after 100 ms, so done() is
    // checked again at least every 100 ms even when nothing arrives, and the deadline bounds the
    // whole wait.
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QObject::connect(this, &FakeNotificationService::notified, &loop, &QEventLoop::quit);
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Returns a last check of done() rather than the loop's exit reason, so a predicate that
    // turned true just as the deadline passed still counts.
    return done();
}

bool FakeNotificationService::waitForCount(qsizetype count)
{
    return waitUntil([&] { return m_received.size() >= count; });
}

QList<ReceivedNotification> FakeNotificationService::collect()
{
    const auto markerAt = [this]() -> qsizetype {
        // The search starts at m_collected, so markers consumed by earlier collects are not found
        // again.
        for (qsizetype i = m_collected; i < m_received.size(); ++i) {
            if (m_received[i].summary == markerSummary())
                return i;
        }
        return -1;
    };
    if (!waitUntil([&] { return markerAt() >= 0; })) {
        ADD_FAILURE() << "the marker notification never arrived";
        return {};
    }
    const qsizetype marker = markerAt();
    // With m_collected 2 and the marker at 5 this returns entries 2, 3 and 4; the cursor then
    // moves to 6, past the marker.
    QList<ReceivedNotification> result = m_received.mid(m_collected, marker - m_collected);
    m_collected = marker + 1;
    return result;
}

uint FakeNotificationService::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                     const QString &summary, const QString &body, const QStringList &actions,
                                     const QVariantMap &hints, int expireTimeout)
{
    m_received.append({appName, replacesId, summary, body, hints, expireTimeout, appIcon, actions});
    emit notified();
    // The reply uses numberOf on the new entry's index, so the first notification gets 1, the
    // number tests pass back to invokeAction.
    return numberOf(m_received.size() - 1);
}

void FakeNotificationService::invokeAction(uint number, const QString &action, const QString &activationToken)
{
    const QString path = QStringLiteral("/org/freedesktop/Notifications");
    const QString interface = QStringLiteral("org.freedesktop.Notifications");
    // The token signal is sent before ActionInvoked, so a client sees the token before it handles
    // the click.
    if (!activationToken.isEmpty()) {
        QDBusMessage token = QDBusMessage::createSignal(path, interface, QStringLiteral("ActivationToken"));
        token << number << activationToken;
        m_bus.send(token);
    }
    QDBusMessage invoked = QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"));
    invoked << number << action;
    m_bus.send(invoked);
}

} // namespace Nimbral::Test
