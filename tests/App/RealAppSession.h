#pragma once

#include "VirtualXServer.h"
#include "WaitUntil.h"

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

// The real app in a session of its own: a virtual X display and the app's
// process, as the tests of launching and of the desktop identity use them.
namespace Nimbral::Test {

// A virtual X display of this test alone, on a number no other program holds.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        m_server.start({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1440x900x24")});
    }
    // Empty when no server could be started; error() says why.
    QString name() const { return m_server.name(); }
    QString error() const { return m_server.error(); }

private:
    VirtualXServer m_server;
};

// The real app on the virtual display, staying after its first frame.
class RunningApp {
public:
    RunningApp(const QString &display, const QString &busAddress, const QStringList &arguments,
               const QMap<QString, QString> &launcher = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        for (auto it = launcher.begin(); it != launcher.end(); ++it)
            env.insert(it.key(), it.value());
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        env.insert(QStringLiteral("NIMBRAL_LAUNCH_PROBE"), QStringLiteral("stay"));
        env.remove(QStringLiteral("NIMBRAL_SECTION"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(NIMBRAL_APP_PATH), arguments);
    }
    ~RunningApp()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10'000);
        }
    }
    // Waits (up to its own limit) for a probe line holding `text`; returns it.
    QString waitForLine(const QString &text, int ms = 60'000)
    {
        waitUntil([&] { return lineWith(text).has_value() || m_process.state() == QProcess::NotRunning; }, ms);
        return lineWith(text).value_or(QString());
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }
    // Keeps this process's event loop running meanwhile: the app may be
    // waiting for an answer from it.
    bool waitForExit(int ms)
    {
        return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, ms);
    }
    int exitCode() const { return m_process.exitCode(); }
    QString output()
    {
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output;
    }

private:
    std::optional<QString> lineWith(const QString &text)
    {
        for (const QString &line : output().split(u'\n')) {
            if (line.contains(text))
                return line;
        }
        return std::nullopt;
    }

    QProcess m_process;
    QString m_output;
};

inline bool realSessionToolsPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

} // namespace Nimbral::Test
