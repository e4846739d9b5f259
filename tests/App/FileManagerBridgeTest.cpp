#include "FileManagerBridge.h"
#include "FreshProcess.h"
#include "PrivateBus.h"
#include "RealDisplay.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WindowOnServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QCursor>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// A file manager that records what it is asked to show.
class FakeFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        calls.append(message.arguments());
        connection.send(message.createReply());
        return true;
    }
    QList<QVariantList> calls;
};

// The fake file manager on a private session bus of this process's own.
struct FileManagerOnBus {
    PrivateBus bus;
    FakeFileManager fileManager;
    bool start()
    {
        if (!bus.isRunning())
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        QDBusConnection host = bus.connect(QStringLiteral("file-manager"));
        return host.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager)
            && host.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
};

QString touchedFile(const QString &name)
{
    const QString file = TestEnvironment::home() + QLatin1Char('/') + name;
    QFile(file).open(QIODevice::WriteOnly);
    return file;
}

// Where no X server stamps the user's input (here offscreen), the reveal
// hands on no startup id (a launch's, used up and minutes old, would be
// worth nothing).
TEST(FileManagerBridgeTest, WithoutAnInputTimeTheRevealHandsOnNoStartupId)
{
    // The app's session bus is this test's own: a process of its own.
    if (rerunInFreshProcess())
        return;
    FileManagerOnBus host;
    ASSERT_TRUE(host.start());

    const QString file = touchedFile(QStringLiteral("report.txt"));
    FileManagerBridge().reveal(QUrl::fromLocalFile(file));
    ASSERT_TRUE(waitUntil([&] { return !host.fileManager.calls.isEmpty(); }, 60'000));
    const QVariantList arguments = host.fileManager.calls.constFirst();
    ASSERT_EQ(arguments.size(), 2);
    EXPECT_EQ(arguments.at(0).toStringList(), QStringList{QUrl::fromLocalFile(file).toString()});
    EXPECT_EQ(arguments.at(1).toString(), QString());
}

// A window whose every click asks to reveal a file when the button goes up,
// as a button does, noting the X server time of the click's press.
class RevealingWindow : public QRasterWindow {
public:
    QUrl item;
    QList<quint64> presses;

protected:
    void mousePressEvent(QMouseEvent *event) override { presses.append(event->timestamp()); }
    void mouseReleaseEvent(QMouseEvent *) override { FileManagerBridge().reveal(item); }
};

// Two clicks through a real X server, two reveals: each hands on a startup
// id of its own that carries the time of the click that asked for it (what
// lets the window manager bring the file manager to the front).
TEST(FileManagerBridgeTest, EachRevealHandsOnAStartupIdWithTheTimeOfTheClickThatAskedForIt)
{
    if (const auto tool = missingDisplayTool())
        GTEST_SKIP() << tool->toStdString() << " is not installed (scripts/setup.sh test installs it)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh test installs it)";
    if (rerunOnRealDisplay())
        return;
    FileManagerOnBus host;
    ASSERT_TRUE(host.start());

    RevealingWindow window;
    window.item = QUrl::fromLocalFile(touchedFile(QStringLiteral("report.txt")));
    window.resize(200, 200);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }, Nimbral::Test::kHangGuardMs))
        << windowOnServer(&window).toStdString();
    const QString id = QString::number(window.winId());
    const auto xdotool = [](const QStringList &arguments) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(60'000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    };
    for (int click = 1; click <= 2; ++click) {
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("50"),
                             QStringLiteral("50")}));
        // The pointer is on the window, as the X server has it, before the click.
        const QPoint target = window.mapToGlobal(QPoint(50, 50));
        ASSERT_TRUE(waitUntil([&] { return QCursor::pos() == target; }, Nimbral::Test::kHangGuardMs))
            << "the pointer is at " << QCursor::pos().x() << "," << QCursor::pos().y() << ", not " << target.x()
            << "," << target.y();
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(waitUntil([&] { return host.fileManager.calls.size() == click; }, Nimbral::Test::kHangGuardMs))
            << "click " << click << " asked for no reveal";
    }

    ASSERT_EQ(window.presses.size(), 2);
    QStringList ids;
    for (qsizetype i = 0; i < 2; ++i) {
        const QVariantList arguments = host.fileManager.calls.at(i);
        ASSERT_EQ(arguments.size(), 2);
        const QString startupId = arguments.at(1).toString();
        ids << startupId;
        const QRegularExpressionMatch time = QRegularExpression(QStringLiteral("_TIME([0-9]+)$")).match(startupId);
        ASSERT_TRUE(time.hasMatch()) << startupId.toStdString();
        // The X server time of the user's latest input as Qt has it when the
        // click is handled: from the click's press on, never as late as the
        // next click.
        const quint64 at = time.captured(1).toULongLong();
        EXPECT_GE(at, window.presses.at(i)) << startupId.toStdString();
        if (i + 1 < window.presses.size()) {
            EXPECT_LT(at, window.presses.at(i + 1)) << startupId.toStdString();
        }
    }
    EXPECT_NE(ids.at(0), ids.at(1));
}

} // namespace
} // namespace Nimbral
