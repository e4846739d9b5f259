#include "PrivateBus.h"
#include "SingleInstance.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

const QString appId = QStringLiteral("com.nimbral.Nimbral");

TEST(SingleInstanceTest, TheObjectPathFollowsTheApplicationId)
{
    EXPECT_EQ(SingleInstance::objectPath(appId), QStringLiteral("/com/nimbral/Nimbral"));
    EXPECT_EQ(SingleInstance::objectPath(QStringLiteral("org.example.my-app")), QStringLiteral("/org/example/my_app"));
}

TEST(SingleInstanceTest, TheOwnerOpensOnlyAKnownSectionWhateverACallerSends)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    SingleInstance running(appId);
    ASSERT_EQ(running.start(std::nullopt, bus.connect(QStringLiteral("running"))), SingleInstance::Role::primary);
    std::optional<std::optional<AppSection>> received;
    QObject::connect(&running, &SingleInstance::activationRequested,
                     [&](std::optional<AppSection> section) { received = section; });
    QDBusConnection caller = bus.connect(QStringLiteral("caller"));

    const auto send = [&](const QString &method, const QVariantList &arguments) {
        received.reset();
        QDBusMessage call = QDBusMessage::createMethodCall(appId, QStringLiteral("/com/nimbral/Nimbral"),
                                                           QStringLiteral("org.freedesktop.Application"), method);
        call.setArguments(arguments);
        QDBusPendingCall pending = caller.asyncCall(call);
        EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }, 10'000));
        return pending.reply();
    };
    const auto variants = [](const QVariantList &values) {
        QVariantList wrapped;
        for (const QVariant &value : values)
            wrapped.append(QVariant::fromValue(QDBusVariant(value)));
        return wrapped;
    };

    const struct {
        const char *what;
        QString action;
        QVariantList parameter;
        std::optional<AppSection> expected;
    } cases[] = {
        {"a known section", QStringLiteral("section"), variants({QStringLiteral("help")}), AppSection::help},
        {"another known section", QStringLiteral("section"), variants({QStringLiteral("diskMap")}), AppSection::diskMap},
        {"an unknown section", QStringLiteral("section"), variants({QStringLiteral("nothing")}), std::nullopt},
        {"a path for a section", QStringLiteral("section"), variants({QStringLiteral("../help")}), std::nullopt},
        {"a section in the wrong case", QStringLiteral("section"), variants({QStringLiteral("Help")}), std::nullopt},
        {"a number", QStringLiteral("section"), variants({42}), std::nullopt},
        {"no parameter", QStringLiteral("section"), {}, std::nullopt},
        {"two parameters", QStringLiteral("section"), variants({QStringLiteral("help"), QStringLiteral("help")}),
         std::nullopt},
        {"another action", QStringLiteral("quit"), variants({QStringLiteral("help")}), std::nullopt},
    };
    for (const auto &c : cases) {
        const QDBusMessage reply =
            send(QStringLiteral("ActivateAction"), {c.action, QVariant::fromValue(c.parameter), QVariantMap{}});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.what;
        ASSERT_TRUE(received.has_value()) << c.what << ": the window is shown in every case";
        EXPECT_EQ(*received, c.expected) << c.what;
    }

    // A plain activation (the desktop's launcher, say) only shows the window.
    EXPECT_EQ(send(QStringLiteral("Activate"), {QVariantMap{}}).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(received.has_value());
    EXPECT_FALSE(received->has_value());
}

TEST(SingleInstanceTest, AnOwnerThatCannotTakeOverLeavesTheLaunchToRunAlone)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // Someone holds the name but answers no application calls.
    QDBusConnection squatter = bus.connect(QStringLiteral("squatter"));
    ASSERT_TRUE(squatter.registerService(appId));
    SingleInstance launch(appId);
    EXPECT_EQ(launch.start(AppSection::help, bus.connect(QStringLiteral("launch"))), SingleInstance::Role::alone);

    // And with no bus at all.
    SingleInstance offline(appId);
    EXPECT_EQ(offline.start(AppSection::help, QDBusConnection(QStringLiteral("never connected"))),
              SingleInstance::Role::alone);
}

// A virtual X display of this test alone; it reports its own free number.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1440x900x24")});
        if (!m_server.waitForStarted(10'000))
            return;
        while (!m_server.canReadLine() && m_server.waitForReadyRead(30'000)) {
        }
        const QString number = QString::fromUtf8(m_server.readLine()).trimmed();
        if (!number.isEmpty())
            m_name = QLatin1Char(':') + number;
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(10'000))
            m_server.kill();
        m_server.waitForFinished();
    }
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

// The real app on the virtual display, staying after its first frame.
class RunningApp {
public:
    RunningApp(const QString &display, const QString &busAddress, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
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
    bool waitForExit(int ms) { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms); }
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

bool realSessionToolsPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

TEST(SingleInstanceTest, ASecondLaunchShowsTheRunningAppOnItsSectionAndEnds)
{
    if (!realSessionToolsPresent())
        GTEST_SKIP() << "needs Xvfb and dbus-daemon (scripts/setup.sh installs them)";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());

    RunningApp first(display.name(), bus.address(), {QStringLiteral("--section"), QStringLiteral("dashboard")});
    ASSERT_FALSE(first.waitForLine(QStringLiteral("first-frame-ms")).isEmpty()) << first.output().toStdString();

    RunningApp second(display.name(), bus.address(), {QStringLiteral("--section"), QStringLiteral("help")});
    ASSERT_TRUE(second.waitForExit(60'000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.output().contains(QLatin1String("first-frame-ms"))) << "the second launch opened no window";

    const QString activated = first.waitForLine(QStringLiteral("nimbral-probe activated"));
    EXPECT_TRUE(activated.contains(QLatin1String("selected=help"))) << first.output().toStdString();
    EXPECT_TRUE(activated.contains(QLatin1String("visible=1"))) << activated.toStdString();
    EXPECT_TRUE(activated.contains(QLatin1String("active=1"))) << activated.toStdString();
    EXPECT_TRUE(first.running()) << "one process remains";
}

TEST(SingleInstanceTest, WithoutASessionBusEachLaunchRunsOnItsOwn)
{
    if (!realSessionToolsPresent())
        GTEST_SKIP() << "needs Xvfb (scripts/setup.sh installs it)";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    const QString noBus = QStringLiteral("unix:path=") + TestEnvironment::root() + QStringLiteral("/no-bus");

    RunningApp first(display.name(), noBus, {});
    ASSERT_FALSE(first.waitForLine(QStringLiteral("first-frame-ms")).isEmpty()) << first.output().toStdString();
    RunningApp second(display.name(), noBus, {QStringLiteral("--section"), QStringLiteral("help")});
    EXPECT_TRUE(second.waitForLine(QStringLiteral("first-frame-ms")).contains(QLatin1String("selected=help")))
        << second.output().toStdString();
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running());
}

} // namespace
} // namespace Nimbral
