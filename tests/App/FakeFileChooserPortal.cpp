/*
 * Acts as the portal's file chooser on a D-Bus connection; registerOn must come first, since
 * OpenFile, respond, release and leave all send through the connection it stores. Each OpenFile
 * call is recorded, then answered by pace: a Response signal queued to follow the reply, a reply
 * withheld until release, or nothing.
 */
#include "FakeFileChooserPortal.h"

#include <QTimer>

namespace Nimbral::Test {

bool FakeFileChooserPortal::registerOn(QDBusConnection bus)
{
    m_bus = bus;
    return bus.isConnected()
           && bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                 QDBusConnection::ExportAllSlots)
           && bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

QDBusObjectPath FakeFileChooserPortal::OpenFile(const QString &parentWindow, const QString &title,
                                                const QVariantMap &options, const QDBusMessage &message)
{
    // A unique name such as ":1.42" becomes "1_42", giving a handle of
    // .../request/1_42/<handle_token>.
    QString sender = message.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                               .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    m_requests.append({parentWindow, title, options, handle});
    if (m_pace == Pace::Held) {
        message.setDelayedReply(true);
        m_held.append({message, handle});
    } else if (m_pace == Pace::AtOnce) {
        // Captures the answer now, so a later answer() call does not change this request's
        // response; the zero-delay timer lets the call's reply go out first.
        QTimer::singleShot(0, this, [this, handle, response = m_response, uris = m_uris] {
            respond(handle, response, uris);
        });
    }
    return QDBusObjectPath(handle);
}

void FakeFileChooserPortal::respond(const QString &handle, uint response, const QStringList &uris)
{
    QDBusMessage signal = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                     QStringLiteral("Response"));
    signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
    m_bus.send(signal);
}

void FakeFileChooserPortal::release()
{
    for (const auto &[call, handle] : std::exchange(m_held, {})) {
        // Unlike AtOnce, held requests get the answer in force at release time, and each reply is
        // sent before its signal.
        m_bus.send(call.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        respond(handle, m_response, m_uris);
    }
}

void FakeFileChooserPortal::leave()
{
    // The connection closes once no one holds it.
    const QString name = m_bus.name();
    m_bus = QDBusConnection(QString());
    m_held.clear();
    QDBusConnection::disconnectFromBus(name);
}

} // namespace Nimbral::Test
