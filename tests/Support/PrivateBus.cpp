/*
 * Starts a private dbus-daemon from a config file written into a fresh folder under the runtime
 * directory, reads the address it prints and hands out named connections to it. An empty address
 * means a setup step failed; the destructor drops the connections made through connect() before it
 * stops the daemon.
 */
#include "PrivateBus.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace Nimbral::Test {

PrivateBus::PrivateBus()
{
    // In the runtime folder: the socket's path has a limit of its own.
    QTemporaryDir folder(TestEnvironment::runtime() + QStringLiteral("/bus-XXXXXX"));
    if (!folder.isValid())
        return;
    // The folder must outlive this constructor, since the daemon's socket is made inside it.
    folder.setAutoRemove(false);
    const QString dir = folder.path();
    const QString config = dir + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // No <servicedir>: nothing is ever auto-started on this bus.
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(dir)
                   .toUtf8());
    file.close();

    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start();
    if (!m_daemon.waitForStarted())
        return;
    // --print-address=1 writes the address to stdout; this waits up to 30 s per silent spell for
    // its first full line. If none comes, the address stays empty and isRunning() is false.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(30'000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Each name handed out by connect() is dropped before the daemon goes away.
    for (const QString &name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // Ten seconds to end on SIGTERM, then SIGKILL.
        if (!m_daemon.waitForFinished(10'000))
            m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

QDBusConnection PrivateBus::connect(const QString &name)
{
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace Nimbral::Test
