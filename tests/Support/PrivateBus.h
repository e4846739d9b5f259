#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace Nimbral::Test {

// A throw-away D-Bus daemon of this test alone. Tests run in parallel on one
// session bus, so a test that owns a well-known name (a fake notification
// service, say) must do it here. No service is ever activated on it, so a
// name nobody owns stays unowned.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

    // A new connection to the bus under the given local name (one per role:
    // the code under test, a fake service, ...).
    QDBusConnection connect(const QString &name);

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace Nimbral::Test
