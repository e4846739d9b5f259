#include "RealDisplay.h"

#include "FreshProcess.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace Nimbral::Test {

std::optional<QString> missingDisplayTool()
{
    for (const char *tool : {"Xvfb", "openbox", "xprop", "xmessage"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    }
    return std::nullopt;
}

QString RealDisplay::start()
{
    m_server.process.setProgram(QStringLiteral("Xvfb"));
    m_server.process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                   QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                   QStringLiteral("tcp")});
    m_server.process.start();
    if (!m_server.process.waitForStarted())
        return {};
    while (!m_server.process.canReadLine() && m_server.process.waitForReadyRead(30'000)) {
    }
    const QString number = QString::fromUtf8(m_server.process.readLine()).trimmed();
    if (number.isEmpty())
        return {};
    const QString name = QStringLiteral(":") + number;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name);
    m_manager.process.setProcessEnvironment(env);
    m_manager.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_manager.process.start(QStringLiteral("openbox"), {});
    if (!m_manager.process.waitForStarted())
        return {};
    // The manager announces itself on the root window once it runs.
    for (int i = 0; i < 600; ++i) {
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        probe.waitForFinished();
        if (probe.readAllStandardOutput().contains("window id"))
            return name;
        QTest::qWait(50);
    }
    return {};
}

bool rerunOnRealDisplay(bool softwareRenderer)
{
    if (qgetenv("NIMBRAL_FRESH_PROCESS") == "1")
        return false;
    RealDisplay display;
    const QString name = display.start();
    if (name.isEmpty()) {
        ADD_FAILURE() << "no X server with a window manager could be started";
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
