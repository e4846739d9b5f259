/*
 * Tests single-instance handling over D-Bus. In-process tests run a SingleInstance on a private
 * bus and call its org.freedesktop.Application object as another client would. They check which
 * section and platform data reach activationRequested, and when a launch falls back to running
 * alone. Process tests start the real app on a virtual X display: a second launch hands over to
 * the first, a bad command line fails before that, the first app ends the launcher's startup
 * sequence, and without a bus each launch opens its own window.
 */
#include "PrivateBus.h"
#include "RealAppSession.h"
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

#include <cstring>
#include <memory>
#include <utility>

#include <xcb/xcb.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

const QString appId = QStringLiteral("com.nimbral.Nimbral");

TEST(SingleInstanceTest, TheObjectPathFollowsTheApplicationId)
{
    // Each dot of the id becomes a slash and each hyphen an underscore, since D-Bus path elements
    // admit only letters, digits and underscores.
    EXPECT_EQ(SingleInstance::objectPath(appId), QStringLiteral("/com/nimbral/Nimbral"));
    EXPECT_EQ(SingleInstance::objectPath(QStringLiteral("org.example.my-app")), QStringLiteral("/org/example/my_app"));
}

TEST(SingleInstanceTest, TheOwnerOpensOnlyAKnownSectionWhateverACallerSends)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    SingleInstance running(appId);
    ASSERT_EQ(running.start(std::nullopt, bus.connect(QStringLiteral("running"))), SingleInstance::Role::primary);
    // The outer optional records whether activationRequested fired at all, and the inner one holds
    // the section it carried. This keeps "fired without a section" apart from "never fired".
    std::optional<std::optional<AppSection>> received;
    QObject::connect(&running, &SingleInstance::activationRequested,
                     [&](std::optional<AppSection> section, const QVariantMap &) { received = section; });
    QDBusConnection caller = bus.connect(QStringLiteral("caller"));

    const auto send = [&](const QString &method, const QVariantList &arguments) {
        received.reset();
        QDBusMessage call = QDBusMessage::createMethodCall(appId, QStringLiteral("/com/nimbral/Nimbral"),
                                                           QStringLiteral("org.freedesktop.Application"), method);
        call.setArguments(arguments);
        QDBusPendingCall pending = caller.asyncCall(call);
        EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }, 60'000));
        return pending.reply();
    };
    // ActivateAction takes its parameter as an array of variants, so each value is wrapped in a
    // QDBusVariant.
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
        // Every case must get a normal reply, not a D-Bus error, and still raise
        // activationRequested. Only the "section" action with one string naming a known section,
        // in exact case, yields a section. Paths, the wrong case, numbers, missing or extra
        // parameters and other actions all yield none.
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
    // The squatter owns the application's name but exports no object, so the launch finds no owner
    // it can hand over to.
    ASSERT_TRUE(squatter.registerService(appId));
    SingleInstance launch(appId);
    EXPECT_EQ(launch.start(AppSection::help, bus.connect(QStringLiteral("launch"))), SingleInstance::Role::alone);

    // And with no bus at all.
    SingleInstance offline(appId);
    EXPECT_EQ(offline.start(AppSection::help, QDBusConnection(QStringLiteral("never connected"))),
              SingleInstance::Role::alone);
}

// What a launcher gives a launch: an X11 startup id (with the time of the
// click) and a Wayland activation token.
const QString launcherStartupId = QStringLiteral("launcher-4242-host-nimbral-0_TIME123456");
const QString launcherToken = QStringLiteral("token-7b1d9c-wayland");

TEST(SingleInstanceTest, ASecondLaunchHandsOnItsStartupIdAndActivationToken)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "needs dbus-daemon (scripts/setup.sh installs it)";
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // The running app is this test, recording what each launch hands on.
    SingleInstance running(appId);
    ASSERT_EQ(running.start(std::nullopt, bus.connect(QStringLiteral("running"))), SingleInstance::Role::primary);
    std::optional<std::optional<AppSection>> section;
    QVariantMap platformData;
    QObject::connect(&running, &SingleInstance::activationRequested,
                     [&](std::optional<AppSection> s, const QVariantMap &data) {
                         section = s;
                         platformData = data;
                     });

    const struct {
        const char *what;
        QStringList arguments;
        QMap<QString, QString> launcher;
        std::optional<AppSection> section;
        QVariantMap expected;
    } cases[] = {
        {"a launch from a menu",
         {},
         {{QStringLiteral("DESKTOP_STARTUP_ID"), launcherStartupId},
          {QStringLiteral("XDG_ACTIVATION_TOKEN"), launcherToken}},
         std::nullopt,
         {{QStringLiteral("desktop-startup-id"), launcherStartupId},
          {QStringLiteral("activation-token"), launcherToken}}},
        {"a launch on a section",
         {QStringLiteral("--section"), QStringLiteral("help")},
         {{QStringLiteral("DESKTOP_STARTUP_ID"), launcherStartupId}},
         AppSection::help,
         {{QStringLiteral("desktop-startup-id"), launcherStartupId}}},
        {"a launch from a terminal", {}, {}, std::nullopt, {}},
        {"ids that are no ids",
         {},
         {{QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("two words")},
          {QStringLiteral("XDG_ACTIVATION_TOKEN"), QString(300, u'x')}},
         std::nullopt,
         {}},
    };
    for (const auto &c : cases) {
        section.reset();
        platformData.clear();
        // The second launch gets no display, the private bus's address, the case's arguments and
        // the case's launcher variables. It need only hand over and exit with 0.
        RunningApp second(QString(), bus.address(), c.arguments, c.launcher);
        ASSERT_TRUE(second.waitForExit(60'000)) << c.what;
        EXPECT_EQ(second.exitCode(), 0) << c.what << second.output().toStdString();
        // Exiting alone does not show that the handler ran here, so the test waits for section to
        // be set, which is why section is reset before each case.
        ASSERT_TRUE(waitUntil([&] { return section.has_value(); }, 60'000)) << c.what;
        EXPECT_EQ(*section, c.section) << c.what;
        // DESKTOP_STARTUP_ID arrives as "desktop-startup-id" and XDG_ACTIVATION_TOKEN as
        // "activation-token". A startup id with a space, or a 300-character token, is dropped,
        // leaving an empty map while the activation still arrives.
        EXPECT_EQ(platformData, c.expected) << c.what;
    }
}

// The freedesktop startup-notification messages sent to the root window of a
// display, read as a launcher's feedback reads them.
class StartupMessages {
public:
    // Startup-notification client messages go to the root window with the property-change mask, so
    // selecting that mask on the root is what delivers them here. After a failed connection no
    // events arrive, and read returns nothing.
    explicit StartupMessages(const QString &display)
    {
        m_connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_begin = atom("_NET_STARTUP_INFO_BEGIN");
        m_more = atom("_NET_STARTUP_INFO");
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~StartupMessages() { xcb_disconnect(m_connection); }

    // Every complete message so far.
    QList<QByteArray> read()
    {
        // Handles only the events already queued and never blocks, so callers poll it repeatedly,
        // as the waitUntil below does.
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            // The top bit of response_type marks events sent by another client, which startup
            // messages are, so it is masked off before the compare.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
                if (message->type == m_begin)
                    m_partial.clear();
                if (message->type == m_begin || message->type == m_more) {
                    // Each client message carries 20 bytes, and a NUL ends the whole message. A
                    // 45-byte message therefore arrives as 20, 20 and 5 bytes plus its NUL, with
                    // the first two pieces appended whole.
                    const QByteArray piece(reinterpret_cast<const char *>(message->data.data8), 20);
                    const qsizetype end = piece.indexOf('\0');
                    m_partial += piece.left(end < 0 ? 20 : end);
                    if (end >= 0)
                        m_messages.append(std::exchange(m_partial, {}));
                }
            }
            std::free(event);
        }
        // Returns every message completed since construction, not only the new ones.
        return m_messages;
    }

private:
    // Interns the atom, creating it if absent. A null reply yields XCB_ATOM_NONE.
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_begin = 0;
    xcb_atom_t m_more = 0;
    QByteArray m_partial;
    QList<QByteArray> m_messages;
};

TEST(SingleInstanceTest, ASecondLaunchShowsTheRunningAppOnItsSectionAndEndsUnlessItsLineIsWrong)
{
    if (!realSessionToolsPresent())
        GTEST_SKIP() << "needs Xvfb and dbus-daemon (scripts/setup.sh installs them)";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << display.error().toStdString();
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    StartupMessages feedback(display.name());

    RunningApp first(display.name(), bus.address(), {QStringLiteral("--section"), QStringLiteral("dashboard")});
    // The first app prints a first-frame-ms line once its window is drawn, so it is fully up
    // before any other launch.
    ASSERT_FALSE(first.waitForLine(QStringLiteral("first-frame-ms")).isEmpty()) << first.output().toStdString();

    // A launch with a mistake on its line is refused before it reaches the
    // running app: it says what was wrong and fails, and the app hears nothing.
    const struct {
        QStringList arguments;
        const char *told;
    } mistakes[] = {
        {{QStringLiteral("--section"), QStringLiteral("bogus")}, "nimbral: no section is called \"bogus\""},
        {{QStringLiteral("--bogus")}, "nimbral: unknown option \"--bogus\""},
    };
    for (const auto &c : mistakes) {
        RunningApp wrong(display.name(), bus.address(), c.arguments);
        ASSERT_TRUE(wrong.waitForExit(120'000)) << c.told;
        EXPECT_NE(wrong.exitCode(), 0) << c.told;
        EXPECT_TRUE(wrong.output().startsWith(QString::fromUtf8(c.told))) << wrong.output().toStdString();
    }

    // Started by a launcher that shows startup feedback.
    RunningApp second(display.name(), bus.address(), {QStringLiteral("--section"), QStringLiteral("help")},
                      {{QStringLiteral("DESKTOP_STARTUP_ID"), launcherStartupId}});
    ASSERT_TRUE(second.waitForExit(60'000));
    EXPECT_EQ(second.exitCode(), 0);
    // A handed-over launch exits with 0 and prints no first-frame-ms line, since it opened no
    // window of its own.
    EXPECT_FALSE(second.output().contains(QLatin1String("first-frame-ms"))) << "the second launch opened no window";

    // The single probe line must show help selected and the window visible and active, and its
    // count of one means the activation was not repeated.
    const QString activated = first.waitForLine(QStringLiteral("nimbral-probe activated"));
    EXPECT_TRUE(activated.contains(QLatin1String("selected=help"))) << first.output().toStdString();
    EXPECT_TRUE(activated.contains(QLatin1String("visible=1"))) << activated.toStdString();
    EXPECT_TRUE(activated.contains(QLatin1String("active=1"))) << activated.toStdString();
    EXPECT_EQ(first.output().count(QLatin1String("nimbral-probe activated")), 1) << first.output().toStdString();
    EXPECT_TRUE(first.running()) << "one process remains";

    // The running app ended the launcher's startup sequence for it.
    const QByteArray ended = "remove: ID=" + launcherStartupId.toLatin1();
    // The failure text calls read again and prints every message seen.
    EXPECT_TRUE(waitUntil([&] { return feedback.read().contains(ended); }, 60'000))
        << "messages: " << QByteArrayList(feedback.read()).join('\n').toStdString();
}

TEST(SingleInstanceTest, WithoutASessionBusEachLaunchRunsOnItsOwn)
{
    if (!realSessionToolsPresent())
        GTEST_SKIP() << "needs Xvfb (scripts/setup.sh installs it)";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << display.error().toStdString();
    // A socket under the test runtime directory where nothing listens, so neither launch can reach
    // a bus.
    const QString noBus = QStringLiteral("unix:path=") + TestEnvironment::runtime() + QStringLiteral("/no-bus");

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
