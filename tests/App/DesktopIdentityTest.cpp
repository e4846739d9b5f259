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
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QXmlStreamReader>
#include <QTest>

#include <gtest/gtest.h>

namespace Nimbral {
namespace {

// Runs a validator on an installed file; clean means exit 0 and nothing to
// report beyond the pedantic notes that the reverse-DNS id itself raises.
void expectValid(const QString &program, const QStringList &arguments)
{
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString() << " is missing: run scripts/setup.sh";
    QProcess validate;
    validate.start(program, arguments);
    ASSERT_TRUE(validate.waitForFinished(60'000)) << program.toStdString();
    const QString output = QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    EXPECT_EQ(validate.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(validate.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QLatin1String("E:")) || output.contains(QLatin1String("W:"))
                 || output.contains(QLatin1String("error")) || output.contains(QLatin1String("warning")))
        << output.toStdString();
}

// The README's first paragraph, as one line.
QString readmeSummaryParagraph()
{
    QFile readme(QStringLiteral(NIMBRAL_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QStringList blocks = QString::fromUtf8(readme.readAll()).split(QStringLiteral("\n\n"));
    for (const QString &block : blocks) {
        if (!block.trimmed().isEmpty() && !block.startsWith(u'#'))
            return block.simplified();
    }
    return {};
}

TEST(DesktopIdentityTest, TheBuildInstallsTheEntryTheMetadataAndTheIcons)
{
    const QString prefix = Nimbral::Test::TestEnvironment::tmp() + QStringLiteral("/prefix");
    QProcess install;
    install.start(QStringLiteral(NIMBRAL_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(NIMBRAL_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120'000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/nimbral")).isExecutable());
    // The entry's file id is the reverse-DNS application id.
    const QString entryPath = prefix + QStringLiteral("/share/applications/com.nimbral.Nimbral.desktop");
    ASSERT_TRUE(QFile::exists(entryPath));
    QSettings entry(entryPath, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Nimbral"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("nimbral"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("nimbral"));
    expectValid(QStringLiteral("/usr/bin/desktop-file-validate"), {entryPath});

    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString path = QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/nimbral.png").arg(prefix).arg(size);
        const QImage icon(path);
        ASSERT_FALSE(icon.isNull()) << path.toStdString();
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        // The mark is drawn, not an empty canvas: its centre is opaque.
        EXPECT_GT(qAlpha(icon.pixel(size / 2, size / 2)), 200) << size;
    }
    // The scalable icon draws the same mark at any size.
    QSvgRenderer svg(prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/nimbral.svg"));
    ASSERT_TRUE(svg.isValid());
    QImage large(600, 600, QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::transparent);
    QPainter painter(&large);
    svg.render(&painter);
    painter.end();
    EXPECT_GT(qAlpha(large.pixel(300, 300)), 200);

    // Software centres find the app by the same id, launch it through the
    // entry and describe it with the README's opening paragraph.
    const QString metainfoPath = prefix + QStringLiteral("/share/metainfo/com.nimbral.Nimbral.metainfo.xml");
    QFile metainfo(metainfoPath);
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    QMap<QString, QString> fields;
    const QStringList wanted{QStringLiteral("id"), QStringLiteral("launchable"), QStringLiteral("p"),
                             QStringLiteral("metadata_license"), QStringLiteral("name")};
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && wanted.contains(xml.name().toString())) {
            const QString name = xml.name().toString();
            fields.insert(name, xml.readElementText().simplified());
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(fields.value(QStringLiteral("id")), QStringLiteral("com.nimbral.Nimbral"));
    EXPECT_EQ(fields.value(QStringLiteral("launchable")), QStringLiteral("com.nimbral.Nimbral.desktop"));
    EXPECT_EQ(fields.value(QStringLiteral("name")), QStringLiteral("Nimbral"));
    EXPECT_EQ(fields.value(QStringLiteral("metadata_license")), QStringLiteral("CC0-1.0"));
    const QString paragraph = readmeSummaryParagraph();
    ASSERT_TRUE(paragraph.startsWith(QLatin1String("Nimbral is"))) << paragraph.toStdString();
    EXPECT_EQ(fields.value(QStringLiteral("p")), paragraph);
    expectValid(QStringLiteral("/usr/bin/appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfoPath});
}

TEST(DesktopIdentityTest, TheAppNamesItselfAfterItsEntry)
{
    AppBrand::applyDesktopIdentity();
    // The tray item reports these as its identifier and title.
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Nimbral"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Nimbral"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("com.nimbral.Nimbral"));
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
