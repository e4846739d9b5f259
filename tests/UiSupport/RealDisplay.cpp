/*
 * Starts an X display for UI tests that need a real window manager, and reruns the current test in
 * a fresh process pointed at it. RealDisplay::start brings up Xvfb, then openbox on that display,
 * and polls with xprop until openbox announces itself. rerunOnRealDisplay builds on it: it sets
 * the environment the rerun inherits to the display's name, the xcb platform and the chosen
 * renderer, then calls rerunInFreshProcess.
 */
#include "RealDisplay.h"

#include "FreshProcess.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

namespace Nimbral::Test {

std::optional<QString> missingDisplayTool()
{
    // Checked in this order, so with several tools absent only the first one missing is named.
    for (const char *tool : {"Xvfb", "openbox", "xprop", "xmessage"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    }
    return std::nullopt;
}

QString RealDisplay::start()
{
    // Guards against a hang only: a loaded machine may take long to start either.
    constexpr int kLimitMs = 120'000;
    // Screen 0 is 1600×1000 pixels at 24-bit depth; an empty name means the server did not come
    // up.
    const QString name = m_server.start({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24")},
                                        kLimitMs);
    if (name.isEmpty()) {
        m_error = QStringLiteral("no X server: ") + m_server.error();
        return {};
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name);
    // openbox is started with DISPLAY set to the new server, so it manages that display and not
    // the caller's.
    m_manager.process.setProcessEnvironment(env);
    m_manager.process.start(QStringLiteral("openbox"), {});
    if (!m_manager.process.waitForStarted(kLimitMs)) {
        m_error = QStringLiteral("openbox could not be started on %1: %2").arg(name, m_manager.process.errorString());
        return {};
    }
    // The manager announces itself on the root window once it runs.
    const QDeadlineTimer deadline(kLimitMs);
    QByteArray probed;
    while (!deadline.hasExpired() && m_manager.process.state() == QProcess::Running) {
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        // Clamped to at least 1 ms, because a negative wait would have no limit.
        probe.waitForFinished(int(qMax<qint64>(deadline.remainingTime(), 1)));
        probed = probe.readAllStandardOutput() + probe.readAllStandardError();
        if (probed.contains("window id"))
            return name;
        // A pause of up to 50 ms between probes that ends early if openbox exits; the loop's state
        // check then stops polling.
        m_manager.process.waitForFinished(50);
    }
    const QString output = QString::fromLocal8Bit(m_manager.process.readAllStandardError()
                                                  + m_manager.process.readAllStandardOutput());
    // Tells apart openbox ending, where its exit code is reported, from it still running without
    // announcing itself, where xprop's last answer is reported.
    if (m_manager.process.state() == QProcess::NotRunning)
        m_error = QStringLiteral("openbox on %1 ended with exit code %2; its output:\n%3")
                      .arg(name)
                      .arg(m_manager.process.exitCode())
                      .arg(output);
    else
        m_error = QStringLiteral("openbox on %1 did not announce itself in %2 s; xprop said:\n%3\nopenbox's output:\n%4")
                      .arg(name)
                      .arg(kLimitMs / 1000)
                      .arg(QString::fromLocal8Bit(probed), output);
    return {};
}

bool rerunOnRealDisplay(bool softwareRenderer)
{
    // Inside the rerun process this returns false, so the test body runs there.
    if (qgetenv("NIMBRAL_FRESH_PROCESS") == "1")
        return false;
    RealDisplay display;
    const QString name = display.start();
    if (name.isEmpty()) {
        ADD_FAILURE() << "no X server with a window manager could be started: " << display.error().toStdString();
        return true;
    }
    const QByteArray displayName = name.toUtf8();
    ScopedEnv x("DISPLAY", displayName.constData());
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    // The renderer the app picks by itself on a machine without a GPU, or
    // none at all.
    ScopedEnv backend("QT_QUICK_BACKEND", softwareRenderer ? "software" : nullptr);
    rerunInFreshProcess();
    return true;
}

} // namespace Nimbral::Test
