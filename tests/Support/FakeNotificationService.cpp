#include "FakeNotificationService.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace Nimbral::Test {

bool FakeNotificationService::registerOn(QDBusConnection bus)
{
    return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
        && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

bool FakeNotificationService::waitUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(30'000);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QObject::connect(this, &FakeNotificationService::notified, &loop, &QEventLoop::quit);
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

bool FakeNotificationService::waitForCount(qsizetype count)
{
    return waitUntil([&] { return m_received.size() >= count; });
}

QList<ReceivedNotification> FakeNotificationService::collect()
{
    const auto markerAt = [this]() -> qsizetype {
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
    QList<ReceivedNotification> result = m_received.mid(m_collected, marker - m_collected);
    m_collected = marker + 1;
    return result;
}

uint FakeNotificationService::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                     const QString &summary, const QString &body, const QStringList &,
                                     const QVariantMap &hints, int expireTimeout)
{
    m_received.append({appName, replacesId, summary, body, hints, expireTimeout, appIcon});
    emit notified();
    return uint(m_received.size());
}

} // namespace Nimbral::Test
