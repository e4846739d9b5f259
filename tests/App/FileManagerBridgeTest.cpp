#include "FileManagerBridge.h"
#include "FreshProcess.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WindowActivation.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>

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

TEST(FileManagerBridgeTest, TheRevealHandsOnTheLatestLaunchsStartupId)
{
    // The app's session bus is this test's own: a process of its own.
    if (rerunInFreshProcess())
        return;
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    FakeFileManager fileManager;
    QDBusConnection host = bus.connect(QStringLiteral("file-manager"));
    ASSERT_TRUE(host.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
    ASSERT_TRUE(host.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    const QString file = TestEnvironment::home() + QStringLiteral("/report.txt");
    QFile(file).open(QIODevice::WriteOnly);
    // A second launch handed on the launcher's id (the time of the click is
    // what lets the file manager come to the front).
    WindowActivation::noteLaunch({{WindowActivation::startupIdKey(), QStringLiteral("launcher-1_TIME4242")}});
    FileManagerBridge().reveal(QUrl::fromLocalFile(file));
    ASSERT_TRUE(waitUntil([&] { return !fileManager.calls.isEmpty(); }, 10'000));
    const QVariantList arguments = fileManager.calls.constFirst();
    ASSERT_EQ(arguments.size(), 2);
    EXPECT_EQ(arguments.at(0).toStringList(), QStringList{QUrl::fromLocalFile(file).toString()});
    EXPECT_EQ(arguments.at(1).toString(), QStringLiteral("launcher-1_TIME4242"));
}

} // namespace
} // namespace Nimbral
