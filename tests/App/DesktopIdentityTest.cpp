#include "AppBrand.h"
#include "FixtureTree.h"
#include "PrivateBus.h"
#include "QmlTestHarness.h"
#include "RealAppSession.h"
#include "TestEnvironment.h"
#include "TrayController.h"
#include "Support/Localizer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QXmlStreamReader>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <xcb/xcb.h>

namespace Nimbral {
namespace {

// Runs a validator on an installed file; clean means exit 0 and nothing to
// report beyond the pedantic note that the reverse-DNS id itself raises (its
// capitals are the convention of the desktop-entry file name).
void expectValid(const QString &program, const QStringList &arguments)
{
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString() << " is missing: run scripts/setup.sh";
    QProcess validate;
    validate.start(program, arguments);
    ASSERT_TRUE(validate.waitForFinished(60'000)) << program.toStdString();
    const QString output = QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    EXPECT_EQ(validate.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(validate.exitCode(), 0) << output.toStdString();
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const bool note = line.contains(QRegularExpression(QStringLiteral("^[EWIP]: |error|warning")));
        EXPECT_TRUE(!note || line.contains(QLatin1String("cid-contains-uppercase-letter"))) << line.toStdString();
    }
}

// The keys of a desktop entry's main group, localised ones as "Key[xx]".
QMap<QString, QString> desktopEntry(const QString &path)
{
    QFile file(path);
    QMap<QString, QString> keys;
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inMain = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'['))
            inMain = line == QLatin1String("[Desktop Entry]");
        else if (inMain && line.contains(u'=') && !line.startsWith(u'#'))
            keys.insert(line.section(u'=', 0, 0).trimmed(), line.section(u'=', 1).trimmed());
    }
    return keys;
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

// The build's install, run from a copy of its top install script kept in
// `folder`, so that it writes its manifest to `manifest` and never touches the
// one in the build folder (a user's record of an install of their own).
// Returns the problem, or an empty text.
QString installCopy(const QString &folder, const QString &prefix, const QString &manifest)
{
    QFile original(QStringLiteral(NIMBRAL_BUILD_DIR "/cmake_install.cmake"));
    if (!original.open(QIODevice::ReadOnly))
        return QStringLiteral("no install script in the build folder");
    QString script = QString::fromUtf8(original.readAll());
    const QString buildManifest = QStringLiteral("file(WRITE \"" NIMBRAL_BUILD_DIR "/${CMAKE_INSTALL_MANIFEST}\"");
    if (script.count(buildManifest) != 1)
        return QStringLiteral("the install script writes its manifest another way:\n") + script;
    script.replace(buildManifest, QStringLiteral("file(WRITE \"${NIMBRAL_INSTALL_MANIFEST}\""));
    QDir().mkpath(folder);
    QFile copy(folder + QStringLiteral("/cmake_install.cmake"));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(script.toUtf8()) != script.toUtf8().size())
        return QStringLiteral("cannot write the copy");
    copy.close();
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(NIMBRAL_CMAKE),
                  {QStringLiteral("-DCMAKE_INSTALL_PREFIX=") + prefix,
                   QStringLiteral("-DNIMBRAL_INSTALL_MANIFEST=") + manifest, QStringLiteral("-P"), copy.fileName()});
    if (!install.waitForFinished(120'000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
        return QStringLiteral("the install failed: ") + QString::fromUtf8(install.readAll());
    return {};
}

// The build folder's manifest as it stands (or its absence).
QString buildManifestState()
{
    const QFileInfo info(QStringLiteral(NIMBRAL_BUILD_DIR "/install_manifest.txt"));
    if (!info.exists())
        return QStringLiteral("absent");
    QFile file(info.filePath());
    file.open(QIODevice::ReadOnly);
    return info.lastModified().toString(Qt::ISODateWithMs) + u' ' + QString::fromUtf8(file.readAll());
}

// The README's command that removes an install (the indented line naming the
// build's manifest).
QString readmeUninstallCommand()
{
    QFile readme(QStringLiteral(NIMBRAL_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    for (const QString &line : QString::fromUtf8(readme.readAll()).split(u'\n')) {
        if (line.startsWith(QLatin1String("    ")) && line.contains(QLatin1String("build/install_manifest.txt")))
            return line.trimmed();
    }
    return {};
}

TEST(DesktopIdentityTest, TheBuildInstallsTheEntryTheMetadataAndTheIcons)
{
    const QString before = buildManifestState();
    const QString prefix = Nimbral::Test::TestEnvironment::tmp() + QStringLiteral("/prefix");
    const QString problem = installCopy(Nimbral::Test::TestEnvironment::tmp() + QStringLiteral("/install"), prefix,
                                        Nimbral::Test::TestEnvironment::tmp() + QStringLiteral("/manifest.txt"));
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_EQ(buildManifestState(), before) << "the build's own install manifest is left alone";

    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/nimbral")).isExecutable());
    // The entry's file id is the reverse-DNS application id.
    const QString entryPath = prefix + QStringLiteral("/share/applications/com.nimbral.Nimbral.desktop");
    ASSERT_TRUE(QFile::exists(entryPath));
    const QMap<QString, QString> entry = desktopEntry(entryPath);
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("Nimbral"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), QStringLiteral("nimbral"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("nimbral"));
    // Searchable in both languages of the app.
    EXPECT_TRUE(entry.value(QStringLiteral("Keywords")).contains(QLatin1String("cleaner;"))) << entry.value("Keywords").toStdString();
    EXPECT_TRUE(entry.value(QStringLiteral("Keywords[es]")).contains(QLatin1String("limpiador;")));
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
    // Each element's text under its name, with its language or type:
    // "summary[es]", "url(homepage)"; repeated elements joined by "|".
    QMap<QString, QString> fields;
    QMap<QString, QString> releaseAttributes;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        QString name = xml.name().toString();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (name == QLatin1String("release")) {
            for (const QXmlStreamAttribute &attribute : attributes)
                releaseAttributes.insert(attribute.name().toString(), attribute.value().toString());
            continue;
        }
        if (name == QLatin1String("component") || name == QLatin1String("description")
            || name == QLatin1String("content_rating") || name == QLatin1String("keywords")
            || name == QLatin1String("releases") || name == QLatin1String("provides")
            || name == QLatin1String("categories"))
            continue;
        if (attributes.hasAttribute(QStringLiteral("xml:lang")))
            name += u'[' + attributes.value(QStringLiteral("xml:lang")).toString() + u']';
        if (attributes.hasAttribute(QStringLiteral("type")))
            name += u'(' + attributes.value(QStringLiteral("type")).toString() + u')';
        if (attributes.hasAttribute(QStringLiteral("id")))
            name += u'(' + attributes.value(QStringLiteral("id")).toString() + u')';
        const QString text = xml.readElementText().simplified();
        fields[name] = fields.contains(name) ? fields[name] + u'|' + text : text;
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(fields.value(QStringLiteral("id")), QStringLiteral("com.nimbral.Nimbral"));
    EXPECT_EQ(fields.value(QStringLiteral("launchable(desktop-id)")), QStringLiteral("com.nimbral.Nimbral.desktop"));
    EXPECT_EQ(fields.value(QStringLiteral("name")), QStringLiteral("Nimbral"));
    EXPECT_EQ(fields.value(QStringLiteral("metadata_license")), QStringLiteral("CC0-1.0"));
    const QString paragraph = readmeSummaryParagraph();
    ASSERT_TRUE(paragraph.startsWith(QLatin1String("Nimbral is"))) << paragraph.toStdString();
    EXPECT_EQ(fields.value(QStringLiteral("p")), paragraph);
    // What a software centre shows beside the description: the licence the
    // project can claim (no licence has been granted), who makes it, where
    // to read more, the release of this build and the content rating.
    EXPECT_EQ(fields.value(QStringLiteral("project_license")), QStringLiteral("LicenseRef-proprietary"));
    EXPECT_EQ(fields.value(QStringLiteral("developer_name")), QStringLiteral("Nimbral"));
    EXPECT_TRUE(fields.value(QStringLiteral("url(homepage)")).startsWith(QLatin1String("https://")));
    EXPECT_EQ(releaseAttributes.value(QStringLiteral("version")), QStringLiteral(NIMBRAL_VERSION));
    EXPECT_FALSE(releaseAttributes.value(QStringLiteral("date")).isEmpty());
    EXPECT_EQ(fields.value(QStringLiteral("content_attribute(social-info)")), QStringLiteral("moderate"));
    // In Spanish too, with the entry's own texts.
    EXPECT_EQ(fields.value(QStringLiteral("summary[es]")), entry.value(QStringLiteral("Comment[es]")));
    EXPECT_EQ(fields.value(QStringLiteral("summary")), entry.value(QStringLiteral("Comment")));
    EXPECT_TRUE(fields.value(QStringLiteral("p[es]")).startsWith(QLatin1String("Nimbral es"))) << fields.value("p[es]").toStdString();
    EXPECT_TRUE(fields.value(QStringLiteral("keyword")).contains(QLatin1String("cleaner")));
    EXPECT_TRUE(fields.value(QStringLiteral("keyword[es]")).contains(QLatin1String("limpiador")));
    expectValid(QStringLiteral("/usr/bin/appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--pedantic"), QStringLiteral("--no-net"), metainfoPath});
}

TEST(DesktopIdentityTest, TheReadmesUninstallRemovesWhatTheInstallAddedAndNothingElse)
{
    using Nimbral::Test::FixtureTree;
    using Nimbral::Test::snapshotTree;
    using Nimbral::Test::TestEnvironment;
    const QString command = readmeUninstallCommand();
    ASSERT_FALSE(command.isEmpty()) << "the README gives no uninstall line";
    const QString before = buildManifestState();

    // The README's line run as the user would, in a folder whose
    // "build/install_manifest.txt" is the test install's manifest.
    const auto uninstall = [&](const QString &work) {
        QProcess shell;
        shell.setWorkingDirectory(work);
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        shell.waitForFinished(60'000);
        return QString::fromUtf8(shell.readAll());
    };

    const struct {
        const char *what;
        bool populated;  // the prefix holds other software's files and folders
        int installs;    // installed again over itself
        bool userFile;   // the user drops a file of theirs into an installed folder
    } cases[] = {
        {"a fresh prefix", false, 1, false},
        {"a prefix in use", true, 1, false},
        {"a prefix in use, installed twice", true, 2, false},
        {"a fresh prefix, installed twice", false, 2, false},
        {"a user's file in an installed folder", false, 1, true},
    };
    for (const auto &c : cases) {
        TestEnvironment::reset();
        const QString work = TestEnvironment::tmp() + QStringLiteral("/work");
        const QString prefix = TestEnvironment::tmp() + QStringLiteral("/prefix");
        FixtureTree tree(TestEnvironment::tmp());
        tree.dir(QStringLiteral("work/build"));
        if (c.populated) {
            tree.fileWithContent(QStringLiteral("prefix/share/applications/other.desktop"), "[Desktop Entry]\n");
            tree.fileWithContent(QStringLiteral("prefix/share/icons/hicolor/48x48/apps/other.png"), "png");
            tree.dir(QStringLiteral("prefix/bin"));
            tree.dir(QStringLiteral("prefix/share/metainfo"));
        }
        // Names and types only: a folder's time changes as files come and go.
        const auto entries = [&] {
            QStringList names;
            for (const QString &entry : snapshotTree(prefix))
                names.append(entry.section(u' ', 0, 1));
            return names;
        };
        const QStringList untouched = entries();
        for (int i = 0; i < c.installs; ++i) {
            const QString problem = installCopy(TestEnvironment::tmp() + QStringLiteral("/install"), prefix,
                                                work + QStringLiteral("/build/install_manifest.txt"));
            ASSERT_TRUE(problem.isEmpty()) << c.what << ": " << problem.toStdString();
        }
        ASSERT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/nimbral")).isExecutable()) << c.what;
        if (c.userFile)
            tree.fileWithContent(QStringLiteral("prefix/share/icons/hicolor/64x64/apps/mine.png"), "mine");

        const QString output = uninstall(work);
        if (c.userFile) {
            // Only what the install wrote goes; the folders that hold the
            // user's file stay.
            EXPECT_TRUE(QFile::exists(prefix + QStringLiteral("/share/icons/hicolor/64x64/apps/mine.png"))) << c.what;
            EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("/bin"))) << c.what << output.toStdString();
            EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("/share/icons/hicolor/48x48"))) << c.what;
        } else if (c.populated) {
            EXPECT_EQ(entries(), untouched) << c.what << ": " << output.toStdString();
        } else {
            EXPECT_FALSE(QFileInfo::exists(prefix)) << c.what << ": left " << snapshotTree(prefix).join(u'\n').toStdString()
                                                    << "\n" << output.toStdString();
        }
    }
    EXPECT_EQ(buildManifestState(), before) << "the build's own install manifest is left alone";
}

// The WM_CLASS of the app's windows on an X display ("instance", "class"),
// found by the process id they carry.
QStringList windowClassOf(const QString &display, qint64 pid)
{
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
    QStringList found;
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return found;
    }
    const auto atom = [&](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    const auto property = [&](xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr);
        QByteArray value;
        if (reply)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    };
    const xcb_atom_t wmPid = atom("_NET_WM_PID");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found.isEmpty(); ++i) {
            const QByteArray pidBytes = property(children[i], wmPid, XCB_ATOM_CARDINAL);
            if (pidBytes.size() != 4 || *reinterpret_cast<const quint32 *>(pidBytes.constData()) != quint32(pid))
                continue;
            const QByteArray wmClass = property(children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
            for (const QByteArray &part : wmClass.split('\0')) {
                if (!part.isEmpty())
                    found.append(QString::fromLatin1(part));
            }
        }
        std::free(tree);
    }
    xcb_disconnect(connection);
    return found;
}

TEST(DesktopIdentityTest, TheRunningWindowMapsToTheInstalledEntry)
{
    if (!Nimbral::Test::realSessionToolsPresent())
        GTEST_SKIP() << "needs Xvfb (scripts/setup.sh installs it)";
    const QMap<QString, QString> entry =
        desktopEntry(QStringLiteral(NIMBRAL_SOURCE_DIR "/src/Resources/com.nimbral.Nimbral.desktop"));
    Nimbral::Test::VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << display.error().toStdString();
    // Started from a terminal: no launcher, no session bus.
    Nimbral::Test::RunningApp app(display.name(),
                                  QStringLiteral("unix:path=") + Nimbral::Test::TestEnvironment::runtime()
                                      + QStringLiteral("/no-bus"),
                                  {});
    ASSERT_FALSE(app.waitForLine(QStringLiteral("first-frame-ms")).isEmpty()) << app.output().toStdString();
    QStringList windowClass;
    Nimbral::Test::waitUntil([&] { return !(windowClass = windowClassOf(display.name(), app.processId())).isEmpty(); },
                             10'000);
    ASSERT_EQ(windowClass.size(), 2) << windowClass.join(u',').toStdString();
    // A dock or task switcher maps the window to its entry by the class.
    EXPECT_FALSE(entry.value(QStringLiteral("StartupWMClass")).isEmpty());
    EXPECT_EQ(windowClass.at(1), entry.value(QStringLiteral("StartupWMClass")));
}

TEST(DesktopIdentityTest, TheAppNamesItselfAfterItsEntry)
{
    AppBrand::applyDesktopIdentity();
    // The tray item reports these as its identifier and title.
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Nimbral"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Nimbral"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("com.nimbral.Nimbral"));
    EXPECT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::windowIcon().isNull(); }, 60'000));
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

TEST(DesktopIdentityTest, TheTrayItemReportsTheAppsNameItsIconAndTheFigures)
{
    // The real app on a display of its own, its tray item registering with
    // a stand-in watcher on a bus of this test alone.
    if (!Nimbral::Test::realSessionToolsPresent())
        GTEST_SKIP() << "needs Xvfb and dbus-daemon (scripts/setup.sh installs them)";
    Nimbral::Test::VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << display.error().toStdString();
    Nimbral::Test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeTrayWatcher watcher;
    QDBusConnection host = bus.connect(QStringLiteral("watcher"));
    ASSERT_TRUE(host.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    ASSERT_TRUE(host.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));

    const auto get = [&](const QString &item, const QString &name) {
        QDBusMessage call = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << QStringLiteral("org.kde.StatusNotifierItem") << name;
        return host.call(call, QDBus::Block, 10'000).arguments().value(0).value<QDBusVariant>().variant();
    };
    // The widths of the square pictures the item offers (a(iiay)).
    const auto pixmapSizes = [](const QDBusArgument &argument) {
        QList<int> sizes;
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray data;
            argument.beginStructure();
            argument >> width >> height >> data;
            argument.endStructure();
            if (width == height && data.size() == width * height * 4)
                sizes.append(width);
        }
        argument.endArray();
        std::sort(sizes.begin(), sizes.end());
        return sizes;
    };

    {
        // Run from the build: no icon in the theme, the drawn pictures.
        Nimbral::Test::RunningApp app(display.name(), bus.address(), {});
        ASSERT_TRUE(Nimbral::Test::waitUntil([&] { return watcher.items().size() == 1; }, 60'000))
            << app.output().toStdString();
        const QString item = watcher.items().constLast();
        EXPECT_EQ(get(item, QStringLiteral("Id")).toString(), QStringLiteral("Nimbral"));
        EXPECT_EQ(get(item, QStringLiteral("Title")).toString(), QStringLiteral("Nimbral"));
        // Sharp in the sizes panels use (a 2x panel takes the larger ones).
        EXPECT_EQ(pixmapSizes(get(item, QStringLiteral("IconPixmap")).value<QDBusArgument>()),
                  (QList<int>{16, 22, 32, 48}));

        // The tooltip's title names the app and its body shows the panel's
        // disk and memory figures: (icon name, pictures, title, body).
        QString title, body;
        QList<int> tipSizes;
        ASSERT_TRUE(Nimbral::Test::waitUntil([&] {
            const QDBusArgument tip = get(item, QStringLiteral("ToolTip")).value<QDBusArgument>();
            QString iconName;
            tip.beginStructure();
            tip >> iconName;
            tipSizes = pixmapSizes(tip);
            tip >> title >> body;
            tip.endStructure();
            return body.contains(QLatin1Char('%'));
        }, Nimbral::Test::kHangGuardMs)) << title.toStdString() << " / " << body.toStdString();
        EXPECT_EQ(title, QStringLiteral("Nimbral"));
        // The disk figure is the free space, and says so.
        EXPECT_TRUE(body.startsWith(L(QStringLiteral("footer.diskFree")) + QLatin1Char(' '))) << body.toStdString();
        EXPECT_TRUE(body.contains(L(QStringLiteral("perf.memory")))) << body.toStdString();
        EXPECT_FALSE(body.contains(QLatin1Char('\n'))) << body.toStdString();
        EXPECT_EQ(tipSizes, (QList<int>{16, 22, 32, 48}));
        // The rest of the item is still Qt's: its menu and its status.
        EXPECT_EQ(get(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path(), QStringLiteral("/MenuBar"));
        EXPECT_EQ(get(item, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    }
    {
        // Installed: the panel takes the icon from its own theme by name.
        const QString icons = Nimbral::Test::TestEnvironment::home() + QStringLiteral("/.local/share/icons/hicolor");
        for (const QString &size : {QStringLiteral("16x16"), QStringLiteral("22x22"), QStringLiteral("32x32"),
                                    QStringLiteral("48x48")}) {
            QDir().mkpath(icons + u'/' + size + QStringLiteral("/apps"));
            ASSERT_TRUE(QFile::copy(QStringLiteral(NIMBRAL_BUILD_DIR "/src/icons/hicolor/") + size
                                        + QStringLiteral("/apps/nimbral.png"),
                                    icons + u'/' + size + QStringLiteral("/apps/nimbral.png")));
        }
        Nimbral::Test::RunningApp app(display.name(), bus.address(), {});
        ASSERT_TRUE(Nimbral::Test::waitUntil([&] { return watcher.items().size() == 2; }, 60'000))
            << app.output().toStdString();
        EXPECT_EQ(get(watcher.items().constLast(), QStringLiteral("IconName")).toString(), QStringLiteral("nimbral"));
    }
}

} // namespace
} // namespace Nimbral

#include "DesktopIdentityTest.moc"
#include "WaitUntil.h"
