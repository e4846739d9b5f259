/*
 * Tests the advisor's listing of startup items: listLoginAgents reads property lists from the test
 * home's LaunchAgents folder and desktop entries from its autostart folder, and
 * AdvisorSources::system bundles that listing with the given snapshot, process and amount getters
 * and a redaction flag taken from the settings. Each test resets the test environment first, so
 * the home holds only the fixtures it writes.
 */
#include "AI/AdvisorSources.h"
#include "Support/SettingsStore.h"

#include "AutostartCases.h"
#include "FixtureTree.h"
#include "PropertyListFixture.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// Creates the parent folders first, so a fixture can go anywhere under the test home.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An invalid QVariant leaves its key out, so one call can build an agent with no Label, Program or
// ProgramArguments.
QVariantMap agent(const QVariant &label, const QVariant &program, const QVariant &arguments)
{
    QVariantMap map;
    if (label.isValid())
        map.insert("Label", label);
    if (program.isValid())
        map.insert("Program", program);
    if (arguments.isValid())
        map.insert("ProgramArguments", arguments);
    return map;
}

} // namespace

TEST(AdvisorSources, listsLoginAgentsWithTheirLabelsAndPrograms)
{
    TestEnvironment::reset();
    const QString agents = TestEnvironment::home() + "/Library/LaunchAgents/";
    const QString autostart = TestEnvironment::home() + "/.config/autostart/";
    write(agents + "com.acme.sync.plist",
          propertyList(agent("com.acme.sync", "/opt/acme/sync", QVariant()), PlistFormat::xml));
    write(agents + "nolabel.plist",
          propertyList(agent(QVariant(), "", QStringList{"/usr/bin/helper", "--daemon"}), PlistFormat::binary));
    write(agents + "bad-args.plist",
          propertyList(agent(42, QVariant(), QVariantList{"/bin/tool", 7}), PlistFormat::xml));
    write(agents + "array.plist", propertyList(QVariantList{"not", "a", "dictionary"}, PlistFormat::xml));
    write(agents + "garbage.plist", "this is not a property list");
    write(agents + "ignored.PLIST", propertyList(agent("upper", "/x", QVariant()), PlistFormat::xml));
    write(agents + "notes.txt", "text");
    write(autostart + "tray.desktop",
          "[Desktop Entry]\nType=Application\nName=Tray Helper\nExec=\"/opt/tray app/run\" --minimised %U\n");

    QList<StartupEntry> entries = listLoginAgents();
    // Sorting by label keeps the check independent of the order the listing returns.
    std::sort(entries.begin(), entries.end(),
              [](const StartupEntry &a, const StartupEntry &b) { return a.label < b.label; });
    ASSERT_EQ(entries.size(), 6);
    // A missing or non-string Label (nolabel, and bad-args with 42) falls back to the file's base
    // name, an empty Program falls back to the first ProgramArguments entry, and a list holding a
    // non-string (7) gives no program. Unparseable files (array, garbage) still appear with no
    // program, while ignored.PLIST and notes.txt do not, hence six. The desktop entry's Name is
    // its label, and its quoted Exec path keeps its space but drops --minimised and %U.
    const QList<std::pair<QString, QString>> expected{
        {"Tray Helper", "/opt/tray app/run"}, {"array", ""},           {"bad-args", ""},
        {"com.acme.sync", "/opt/acme/sync"},   {"garbage", ""},         {"nolabel", "/usr/bin/helper"},
    };
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].label, expected[i].first) << i;
        EXPECT_EQ(entries[i].program, expected[i].second) << i;
    }
}

// The advisor's startup tool lists what the startup items screen lists: an
// entry the session does not start (the desktop's override of a system-wide
// entry, another desktop's, its program missing) is no login item.
TEST(AdvisorSources, listsOnlyTheAutostartEntriesTheSessionStarts)
{
    TestEnvironment::reset();
    FixtureTree tree(TestEnvironment::home());
    const AutostartCases entries(tree, QStringLiteral("entry"), "Exec=/opt/tools/run --tray\n");
    const auto none = [] { return SystemSnapshot(); };
    const auto noProcesses = [] { return QList<ProcessSample>(); };
    const auto noAmount = [] { return std::optional<qint64>(); };
    write(TestEnvironment::home() + "/Library/LaunchAgents/com.acme.sync.plist",
          propertyList(agent("com.acme.sync", "/opt/acme/sync", QVariant()), PlistFormat::xml));
    for (const bool gnome : {true, false}) {
        // With nullptr the variable is unset for this pass, so each autostart case is checked both
        // in GNOME and with no desktop named; the launch agent must be listed in both.
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", gnome ? AutostartCases::gnomeSession : nullptr);
        QStringList listed;
        for (const StartupEntry &entry : AdvisorSources::system(none, noProcesses, noAmount).listStartupItems()) {
            listed.append(entry.label);
            if (entry.label.startsWith(u"entry")) {
                EXPECT_EQ(entry.program, QStringLiteral("/opt/tools/run")) << entry.label.toStdString();
            }
        }
        EXPECT_TRUE(listed.contains(QStringLiteral("com.acme.sync")));
        for (const QString &name : entries.starting(gnome))
            EXPECT_TRUE(listed.contains(name)) << entries.line(name).constData() << (gnome ? " in GNOME" : "");
        for (const QString &name : entries.notStarting(gnome))
            EXPECT_FALSE(listed.contains(name)) << entries.line(name).constData() << (gnome ? " in GNOME" : "");
    }
}

TEST(AdvisorSources, aMissingFolderListsNothing)
{
    TestEnvironment::reset();
    // A freshly reset home with no fixture folders must give an empty list.
    EXPECT_TRUE(listLoginAgents().isEmpty());
}

TEST(AdvisorSources, theRealSourcesTakeRedactionFromTheUsersSetting)
{
    const auto none = [] { return SystemSnapshot(); };
    const auto noProcesses = [] { return QList<ProcessSample>(); };
    const auto noAmount = [] { return std::optional<qint64>(); };
    // Going false, true, false checks that the flag follows the setting in both directions rather
    // than keeping an earlier value.
    for (bool redact : {false, true, false}) {
        SettingsStore::shared().setAiRedactSensitive(redact);
        EXPECT_EQ(AdvisorSources::system(none, noProcesses, noAmount).redact, redact);
    }
}
