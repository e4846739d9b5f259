/*
 * Tests for NotificationManager, nearly all against a fake notification service on a private
 * D-Bus, plus one against a real dunst daemon on a virtual X server. The fixture gives the manager
 * a clock that returns the member now, so a test sets now before each notify to steer throttling
 * and the request identifier, which is the alert's id joined to whole seconds. drain posts an
 * unthrottled marker after a batch and returns the request-id hints the service received, which
 * the throttling cases compare in order. startService must run before any post is expected to
 * arrive.
 */
#include "Support/NotificationManager.h"
#include "Support/AlertCenter.h"

#include "FakeNotificationService.h"
#include "PrivateBus.h"
#include "QtPrinters.h"

#include "TestEnvironment.h"
#include "VirtualXServer.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>


#include <thread>
#include <vector>

using namespace Nimbral;
using Nimbral::Test::FakeNotificationService;
using Nimbral::Test::PrivateBus;

namespace {

// Fixed start time for the fixture's clock; the expected identifiers such as
// "disk-full-1700000000" come from these seconds.
const QDateTime epoch = QDateTime::fromSecsSinceEpoch(1'700'000'000);

class NotificationManagerTest : public ::testing::Test
{
protected:
    // Every fixture test talks over this private bus, so nothing can run without it.
    void SetUp() override { ASSERT_TRUE(bus.isRunning()); }

    // The fake takes the service name on a connection of its own;
    // MissingServiceFailsQuietlyAndStillStamps delays this call to post with no service present.
    void startService() { ASSERT_TRUE(service.registerOn(bus.connect(QStringLiteral("service")))); }

    // The request identifiers of what was posted since the last call.
    QStringList drain()
    {
        // An interval of 0 is never throttled, so the marker always posts, after everything the
        // test sent before it.
        manager.notify(QStringLiteral("marker"), FakeNotificationService::markerSummary(), QString(), 0);
        QStringList ids;
        for (const Nimbral::Test::ReceivedNotification &n : service.collect())
            ids << n.hints.value(QString::fromLatin1(NotificationManager::requestIdHint)).toString();
        return ids;
    }

    PrivateBus bus;
    FakeNotificationService service;
    QDateTime now = epoch;
    // Members are built in declaration order, so bus exists before manager connects through it;
    // the lambda reads now on every call, letting a test move the clock between posts.
    NotificationManager manager{bus.connect(QStringLiteral("client")), [this] { return now; }};
};

} // namespace

TEST(NotificationRequestIdTest, IdentifierIsTheIdAndWholeSeconds)
{
    // Milliseconds are dropped: 999 ms past the epoch still gives ...000, while one whole second
    // gives ...001.
    EXPECT_EQ(NotificationManager::requestIdentifier(QStringLiteral("disk-full"), epoch.addMSecs(999)),
              QStringLiteral("disk-full-1700000000"));
    EXPECT_EQ(NotificationManager::requestIdentifier(QStringLiteral("auto-clean"), epoch.addSecs(1)),
              QStringLiteral("auto-clean-1700000001"));
}

TEST_F(NotificationManagerTest, PostsTitleAndBodyAsANewNotification)
{
    startService();
    manager.notify(QStringLiteral("disk-full"), QStringLiteral("Your disk is almost full"),
                   QStringLiteral("Only 1 GB free."), 21'600);
    ASSERT_TRUE(service.waitForCount(1));
    const Nimbral::Test::ReceivedNotification &n = service.received().first();
    EXPECT_EQ(n.appName, QStringLiteral("Nimbral"));
    EXPECT_EQ(n.summary, QStringLiteral("Your disk is almost full"));
    EXPECT_EQ(n.body, QStringLiteral("Only 1 GB free."));
    EXPECT_EQ(n.replacesId, 0u); // never replaces an earlier one
    EXPECT_EQ(n.expireTimeout, -1);
    EXPECT_EQ(n.hints.value(QString::fromLatin1(NotificationManager::requestIdHint)).toString(),
              QStringLiteral("disk-full-1700000000"));
    EXPECT_EQ(n.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    // The server can show the brand icon and tie the notification to the app.
    EXPECT_EQ(n.appIcon, QStringLiteral("nimbral"));
    EXPECT_EQ(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.nimbral.Nimbral"));
}

TEST_F(NotificationManagerTest, AClickOnANotificationOpensWhatItIsAbout)
{
    startService();
    QStringList clicked;
    // The handler receives the id given to notify, not the server's number; the token is read from
    // the environment and cleared so the next click starts without one.
    manager.setDefaultActionHandler([&](const QString &id) {
        // With the token where Qt takes it from when it raises the window.
        clicked << id + u' ' + qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
        qunsetenv("XDG_ACTIVATION_TOKEN");
    });
    manager.notify(QStringLiteral("disk-full"), QStringLiteral("Your disk is almost full"), QStringLiteral("Only"), 0);
    manager.notify(QStringLiteral("mem-pressure"), QStringLiteral("Memory"), QStringLiteral("Close apps"), 0);
    ASSERT_TRUE(service.waitForCount(2));
    // Each carries the default action, labelled for servers that show it.
    for (const Nimbral::Test::ReceivedNotification &n : service.received()) {
        ASSERT_EQ(n.actions.size(), 2);
        EXPECT_EQ(n.actions.first(), QStringLiteral("default"));
        EXPECT_FALSE(n.actions.last().isEmpty());
    }
    // The manager learns each notification's number from the server's
    // reply. A marker notification of our own, clicked until the click
    // arrives: then every click sent before it was handled or dropped.
    const auto settle = [&] {
        manager.notify(QStringLiteral("marker"), FakeNotificationService::markerSummary(), QString(), 0);
        service.collect();
        // The marker was received last, so its index is size() - 1.
        const uint marker = FakeNotificationService::numberOf(service.received().size() - 1);
        const bool arrived = QTest::qWaitFor([&] {
            if (clicked.contains(QStringLiteral("marker ")))
                return true;
            service.invokeAction(marker, QStringLiteral("default"));
            return false;
        }, Nimbral::Test::kHangGuardMs);
        clicked.removeAll(QStringLiteral("marker "));
        return arrived;
    };
    qunsetenv("XDG_ACTIVATION_TOKEN");
    ASSERT_TRUE(settle());

    // The last two cases expect no call: "snooze" is not the default action, and 4242 is a number
    // the manager never posted.
    const struct {
        const char *what;
        uint number;
        QString action;
        QString token;
        QStringList expected;
    } cases[] = {
        {"a click on the disk alert", FakeNotificationService::numberOf(0), QStringLiteral("default"), QString(),
         {QStringLiteral("disk-full ")}},
        {"a click on the memory alert, with a token", FakeNotificationService::numberOf(1), QStringLiteral("default"),
         QStringLiteral("token-42"), {QStringLiteral("mem-pressure token-42")}},
        {"another action", FakeNotificationService::numberOf(0), QStringLiteral("snooze"), QString(), {}},
        {"another app's notification", 4242, QStringLiteral("default"), QString(), {}},
    };
    // Each case starts with no clicks and no token, and settle makes sure its click was handled or
    // dropped before comparing.
    for (const auto &c : cases) {
        clicked.clear();
        qunsetenv("XDG_ACTIVATION_TOKEN");
        service.invokeAction(c.number, c.action, c.token);
        ASSERT_TRUE(settle()) << c.what;
        EXPECT_EQ(clicked, c.expected) << c.what;
    }
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

TEST(NotificationSectionTest, EachNotificationOpensTheSectionItIsAbout)
{
    // disk-full and auto-clean lead to cleanup, mem-pressure to performance, and an unknown id to
    // no section.
    EXPECT_EQ(AlertCenter::sectionFor(QStringLiteral("disk-full")), AppSection::cleanup);
    EXPECT_EQ(AlertCenter::sectionFor(QStringLiteral("auto-clean")), AppSection::cleanup);
    EXPECT_EQ(AlertCenter::sectionFor(QStringLiteral("mem-pressure")), AppSection::performance);
    EXPECT_EQ(AlertCenter::sectionFor(QStringLiteral("something-else")), std::nullopt);
}

TEST(NotificationDaemonTest, ARealServerReceivesTheIconAndTheDesktopEntry)
{
    // dunst on a bus and an X server of this test alone, printing what it
    // is sent.
    if (QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "dunst or Xvfb is not installed (scripts/setup.sh installs both)";
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());

    Nimbral::Test::VirtualXServer display;
    const QString displayName = display.start({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
    ASSERT_FALSE(displayName.isEmpty()) << display.error().toStdString();

    // An empty file, opened only to create it, is passed to dunst with -config.
    const QString config = Nimbral::Test::TestEnvironment::tmp() + QStringLiteral("/dunstrc");
    QFile(config).open(QIODevice::WriteOnly);
    Nimbral::Test::ChildProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), displayName);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // Without a Wayland display in its environment, dunst is left with the X display set just
    // above.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    daemon.process.setProcessEnvironment(env);
    daemon.process.setProgram(QStringLiteral("dunst"));
    daemon.process.setArguments({QStringLiteral("-print"), QStringLiteral("-config"), config});
    daemon.process.start();
    ASSERT_TRUE(daemon.process.waitForStarted());

    QDBusConnection client = bus.connect(QStringLiteral("client"));
    QDBusConnectionInterface *names = client.interface();
    ASSERT_TRUE(names);
    const auto owned = [&] { return names->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value(); };
    // Waits for the name or the daemon's end; the limit only guards a hang.
    Nimbral::Test::waitUntil([&] { return owned() || daemon.process.state() != QProcess::Running; }, 120'000);
    ASSERT_TRUE(owned()) << "dunst " << (daemon.process.state() == QProcess::Running ? "never took the name" : "ended")
                         << "; its output:\n" << daemon.process.readAllStandardError().toStdString();

    // No clock is passed here, so the manager uses its own.
    NotificationManager manager(client);
    manager.notify(QStringLiteral("disk-full"), QStringLiteral("Disk almost full"), QStringLiteral("1 GB free."), 0);
    QByteArray printed;
    // Standard output is read as it comes, until the desktop_entry field of the posted
    // notification has been printed.
    Nimbral::Test::waitUntil([&] {
        printed += daemon.process.readAllStandardOutput();
        return printed.contains("desktop_entry") || daemon.process.state() != QProcess::Running;
    }, 120'000);
    printed += daemon.process.readAllStandardOutput();
    EXPECT_TRUE(printed.contains("appname: 'Nimbral'")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("summary: 'Disk almost full'")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("icon: 'nimbral'")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("desktop_entry: 'com.nimbral.Nimbral'")) << printed.toStdString();
}

TEST_F(NotificationManagerTest, ThrottlesPerIdentifier)
{
    startService();
    struct Call {
        const char *id;
        qint64 atSeconds; // relative to the start of the case
    };
    struct Case {
        const char *name;
        // In seconds, as passed to notify.
        double minInterval;
        std::vector<Call> calls;
        QStringList posted; // "<id>@<seconds>"
    };
    const Case cases[] = {
        {"every two seconds, six hours apart", 21'600,
         {{"disk-full", 0}, {"disk-full", 2}, {"disk-full", 4}, {"disk-full", 21'598}, {"disk-full", 21'600},
          {"disk-full", 21'602}},
         {"disk-full@0", "disk-full@21600"}},
        {"a dropped call does not move the stamp", 21'600,
         {{"disk-full", 0}, {"disk-full", 4 * 3600}, {"disk-full", 7 * 3600}},
         {"disk-full@0", "disk-full@25200"}},
        {"interval zero lets every call through", 0,
         {{"auto-clean", 0}, {"auto-clean", 0}, {"auto-clean", 1}},
         {"auto-clean@0", "auto-clean@0", "auto-clean@1"}},
        {"clock set back stays throttled until the interval after the stamp", 10'800,
         {{"mem-pressure", 0}, {"mem-pressure", -600}, {"mem-pressure", 10'799}, {"mem-pressure", 10'800}},
         {"mem-pressure@0", "mem-pressure@10800"}},
        {"identifiers are throttled independently", 21'600,
         {{"disk-full", 0}, {"mem-pressure", 1}, {"disk-full", 2}, {"mem-pressure", 3}},
         {"disk-full@0", "mem-pressure@1"}},
    };
    // Cases share one manager and its stamps, so each runs in its own stretch of time.
    qint64 base = 0;
    for (const Case &c : cases) {
        // With 1'000'000 s added and the previous case's 50'000'000 s added at its end, every call
        // here lies past all earlier stamps plus any interval used.
        base += 1'000'000; // each case starts far beyond the previous one's stamps
        QStringList expected;
        for (const QString &p : c.posted) {
            const QStringList parts = p.split(QLatin1Char('@'));
            // Expected identifiers are built with the same function, so the relative seconds
            // become absolute ones, e.g. base + 21600.
            expected << NotificationManager::requestIdentifier(parts[0], epoch.addSecs(base + parts[1].toLongLong()));
        }
        for (const Call &call : c.calls) {
            // A dropped call leaves the stamp alone: in the second case, 4 h is within 21'600 s of
            // 0 and is dropped, and 7 h (25'200 s) is past 0 + 21'600 and posts. A time before the
            // stamp (-600) is dropped too.
            now = epoch.addSecs(base + call.atSeconds);
            manager.notify(QString::fromLatin1(call.id), QStringLiteral("t"), QStringLiteral("b"), c.minInterval);
        }
        // The marker posts far after the case, so its clock setting touches no case's stamps.
        now = epoch.addSecs(base + 50'000'000); // after the case; only the marker posts here
        EXPECT_EQ(drain(), expected) << c.name;
        base += 50'000'000;
    }
}

// With no notification service the post is lost quietly, but the stamp
// stands: the same alert stays throttled for its interval.
TEST_F(NotificationManagerTest, MissingServiceFailsQuietlyAndStillStamps)
{
    // Called before any service exists; the test expects neither this call nor the next notify to
    // fail.
    manager.requestAuthorizationIfNeeded();
    manager.notify(QStringLiteral("disk-full"), QStringLiteral("t"), QStringLiteral("b"), 21'600);
    startService();
    now = epoch.addSecs(60);
    // Sixty seconds after the lost post, with the service now up, the stamp from that lost post
    // still holds this one back.
    manager.notify(QStringLiteral("disk-full"), QStringLiteral("t"), QStringLiteral("b"), 21'600);
    EXPECT_EQ(drain(), QStringList());
    now = epoch.addSecs(21'600);
    // Exactly 21'600 s after the stamp is enough to post again, giving 1700000000 + 21600.
    manager.notify(QStringLiteral("disk-full"), QStringLiteral("t"), QStringLiteral("b"), 21'600);
    EXPECT_EQ(drain(), QStringList{QStringLiteral("disk-full-1700021600")});
}

// The check and the stamp are one step: callers racing on one identifier
// let exactly one notification through.
TEST_F(NotificationManagerTest, ConcurrentCallersPostOnce)
{
    startService();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // 8 threads each make 50 calls at the same clock time, 400 calls in all, and only one may
        // post.
        threads.emplace_back([this] {
            for (int i = 0; i < 50; ++i)
                manager.notify(QStringLiteral("mem-pressure"), QStringLiteral("t"), QStringLiteral("b"), 10'800);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(drain(), QStringList{QStringLiteral("mem-pressure-1700000000")});
}
