#include "AppBrand.h"
#include "PrivateBus.h"
#include "QmlTestHarness.h"
#include "TestEnvironment.h"
#include "TrayController.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace Nimbral {
namespace {

TEST(DesktopIdentityTest, TheBuildInstallsTheEntryAndTheIconInEverySize)
{
    const QString prefix = Nimbral::Test::TestEnvironment::tmp() + QStringLiteral("/prefix");
    QProcess install;
    install.start(QStringLiteral(NIMBRAL_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(NIMBRAL_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120'000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/nimbral")).isExecutable());
    const QString entryPath = prefix + QStringLiteral("/share/applications/Nimbral.desktop");
    ASSERT_TRUE(QFile::exists(entryPath));
    QSettings entry(entryPath, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Nimbral"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("nimbral"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("nimbral"));

    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString path = QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/nimbral.png").arg(prefix).arg(size);
        const QImage icon(path);
        ASSERT_FALSE(icon.isNull()) << path.toStdString();
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        // The mark is drawn, not an empty canvas: its centre is opaque.
        EXPECT_GT(qAlpha(icon.pixel(size / 2, size / 2)), 200) << size;
    }

    // The desktop-entry validator, where installed, accepts the entry.
    if (QFile::exists(QStringLiteral("/usr/bin/desktop-file-validate"))) {
        QProcess validate;
        validate.start(QStringLiteral("/usr/bin/desktop-file-validate"), {entryPath});
        ASSERT_TRUE(validate.waitForFinished(30'000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
}

TEST(DesktopIdentityTest, TheAppNamesItselfAfterItsEntry)
{
    AppBrand::applyDesktopIdentity();
    // The tray item reports these as its identifier and title.
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Nimbral"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Nimbral"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("Nimbral"));
    EXPECT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::windowIcon().isNull(); }, 10000));
}


// A status-notifier watcher of the test's own bus: the tray item registers
// with it, and the test reads back what the item reports.
class FakeTrayWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        m_items.append(service.startsWith(u'/') ? message.service() : service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

private:
    QStringList m_items;
};

TEST(DesktopIdentityTest, TheTrayItemReportsTheAppsNameAsIdAndTitle)
{
    // The tray talks to the session bus: make it one of this test alone
    // before anything connects.
    Nimbral::Test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    FakeTrayWatcher watcher;
    QDBusConnection host = bus.connect(QStringLiteral("watcher"));
    ASSERT_TRUE(host.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    ASSERT_TRUE(host.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));

    AppBrand::applyDesktopIdentity();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this platform theme offers no D-Bus tray";
    auto engine = Nimbral::Test::makeEngine();
    TrayController tray(engine.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, 10'000));

    const auto property = [&](const QString &name) {
        QDBusMessage get = QDBusMessage::createMethodCall(watcher.items().first(), QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = host.call(get, QDBus::Block, 10'000);
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    };
    EXPECT_EQ(property(QStringLiteral("Id")), QStringLiteral("Nimbral"));
    EXPECT_EQ(property(QStringLiteral("Title")), QStringLiteral("Nimbral"));
}

} // namespace
} // namespace Nimbral

#include "DesktopIdentityTest.moc"
