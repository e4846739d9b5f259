/*
 * Tests StartupItemsModel, which lists the launch agents under Library/LaunchAgents and the
 * autostart entries under .config/autostart as labelled, sorted rows, scans into a model and
 * removes items one at a time. Each fixture test builds files in a FixtureTree under the test
 * home. It then calls either the static listItems or a model instance, whose scan and remove
 * finish asynchronously. The helpers wait for those results through the itemsChanged and
 * removeFinished signals, bounded by the hang guard. The removal tests check three things: a file
 * goes to the trash only while it is still the listed file inside the launch-item folders,
 * overrides and foreign files stay byte for byte, and a row survives whenever its file does.
 */
#include "Apps/StartupItemsModel.h"

#include "AutostartCases.h"
#include "FixtureTree.h"
#include "PropertyListFixture.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include "Platform/LaunchItemReader.h"
#include "Support/Localizer.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QFile>
#include <QSignalSpy>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

class StartupItemsModelTest : public ::testing::Test {
protected:
    // Every test starts from a reset environment, so files written by an earlier test in the same
    // process are not listed.
    void SetUp() override { TestEnvironment::reset(); }

    FixtureTree tree{TestEnvironment::home()};

    // Serializes root as a property list in the given format (XML unless told otherwise), writes
    // it into the launch agent folder and returns the file path that fileWithContent reports.
    QString agentFile(const QString &name, const QVariant &root, PlistFormat format = PlistFormat::xml)
    {
        return tree.fileWithContent(QStringLiteral("Library/LaunchAgents/") + name, propertyList(root, format));
    }

    // Keeps only the labels, in list order, so expectations compare the sort order directly.
    static QStringList labels(const QList<StartupItem> &items)
    {
        QStringList out;
        for (const StartupItem &item : items)
            out << item.label;
        return out;
    }

    // Runs a scan and waits for its result on the main thread.
    static void scanAndWait(StartupItemsModel &model)
    {
        // The spy is attached before scan is called, so a signal emitted while scan runs is still
        // counted.
        QSignalSpy done(&model, &StartupItemsModel::itemsChanged);
        model.scan();
        // A fatal failure here returns from this helper only; the calling test carries on and
        // fails on its later checks.
        ASSERT_TRUE(done.wait(Nimbral::Test::kHangGuardMs));
    }

    static bool removeAndWait(StartupItemsModel &model, StartupItem item) // a copy: the row may go
    {
        // Attached before remove for the same reason as in scanAndWait.
        QSignalSpy finished(&model, &StartupItemsModel::removeFinished);
        model.remove(item);
        EXPECT_TRUE(finished.wait(Nimbral::Test::kHangGuardMs));
        // With no signal within the guard there is no result to read, so the removal counts as
        // failed.
        if (finished.isEmpty())
            return false;
        // The first signal argument must be the id of the item asked for; the second is whether
        // the removal succeeded.
        EXPECT_EQ(finished.first().at(0).value<QUuid>(), item.id);
        return finished.first().at(1).toBool();
    }

    // Path inside the user's trash folder where a removed file is expected to land under its own
    // name.
    QString trashed(const QString &name) const
    {
        return tree.path(QStringLiteral(".local/share/Trash/files/") + name);
    }
};

} // namespace

// Comparison is on lower-cased labels, so "Beta" follows "alpha" even though 'B' comes before 'a'
// in code order.
TEST_F(StartupItemsModelTest, SortsByLowerCasedLabelAcrossBothFolders)
{
    agentFile(QStringLiteral("b.plist"), launchAgent(QStringLiteral("Beta"), {}, {}), PlistFormat::binary);
    agentFile(QStringLiteral("A.plist"), launchAgent(QStringLiteral("alpha"), {}, {}));
    // This agent has a program but no label, so it is listed under its file name without the
    // extension, "c".
    agentFile(QStringLiteral("c.plist"), launchAgent({}, QStringLiteral("/opt/c"), {}));
    tree.fileWithContent(QStringLiteral(".config/autostart/tray.desktop"),
                         "[Desktop Entry]\nName=Delta\nExec=/usr/bin/tray --hidden %U\n");
    EXPECT_EQ(labels(StartupItemsModel::listItems()), (QStringList{"alpha", "Beta", "c", "Delta"}));
}

TEST_F(StartupItemsModelTest, OrdersByUnicodeScalarsOfComposedTextAndKeepsTiesInListingOrder)
{
    // Decomposed é sorts as U+00E9 (after z); fullwidth a (U+FF41) before a
    // character outside the basic plane, whatever UTF-16 would say.
    agentFile(QStringLiteral("e.plist"), launchAgent(QStringLiteral(u"e\u0301t\u00e9"), {}, {}));
    agentFile(QStringLiteral("z.plist"), launchAgent(QStringLiteral("zulu"), {}, {}));
    agentFile(QStringLiteral("wide.plist"), launchAgent(QStringLiteral(u"\uff21"), {}, {}));
    agentFile(QStringLiteral("math.plist"), launchAgent(QStringLiteral(u"\U0001d400"), {}, {}));
    agentFile(QStringLiteral("upper.plist"), launchAgent(QStringLiteral("ABC"), {}, {}));
    agentFile(QStringLiteral("lower.plist"), launchAgent(QStringLiteral("abc"), {}, {}));

    // ABC and abc are equal once lower-cased, so their order is left to the listing order checked
    // below.
    const QList<StartupItem> items = StartupItemsModel::listItems();
    ASSERT_EQ(items.size(), 6);
    // The tie keeps the order in which the folder listed the two files.
    QStringList tie;
    // The folder's listing order is read back rather than assumed, because it depends on the file
    // system.
    for (const QString &file : LaunchItemReader::itemFiles()) {
        if (file.endsWith(QStringLiteral("/upper.plist")))
            tie << QStringLiteral("ABC");
        else if (file.endsWith(QStringLiteral("/lower.plist")))
            tie << QStringLiteral("abc");
    }
    // Expected order: the tie, then zulu (U+007A), then "été", whose first scalar is the composed
    // U+00E9 above z, then the fullwidth letter, then U+1D400, which would come first if compared
    // as its UTF-16 surrogate.
    EXPECT_EQ(labels(items), (QStringList{tie[0], tie[1], "zulu", QStringLiteral(u"e\u0301t\u00e9"),
                                          QStringLiteral(u"\uff21"), QStringLiteral(u"\U0001d400")}));
}

TEST_F(StartupItemsModelTest, LabelsAndProgramsOfEveryKindOfFile)
{
    // One launch agent file: its name, its raw bytes and the label and program the listing must
    // show for it.
    struct Case {
        const char *file;
        QByteArray content;
        QString label;
        QString program;
    };
    const QStringList args{QStringLiteral("/opt/run/agent"), QStringLiteral("--bg")};
    // A Program value wins over the arguments, and an empty Program falls back to the first
    // argument. Non-text values, a non-dictionary root, a damaged binary header or an empty file
    // leave no program, and the label becomes the file name without ".plist", dots kept.
    const std::vector<Case> cases{
        {"full.plist", propertyList(launchAgent(QStringLiteral("Full"), QStringLiteral("/opt/full"), args),
                                    PlistFormat::binary),
         QStringLiteral("Full"), QStringLiteral("/opt/full")},
        {"emptyprogram.plist", propertyList(launchAgent(QStringLiteral("Empty"), QString(), args), PlistFormat::xml),
         QStringLiteral("Empty"), QStringLiteral("/opt/run/agent")},
        {"typed.plist", propertyList(launchAgent(5, true, QVariantList{QStringLiteral("/opt/x"), 1}), PlistFormat::xml),
         QStringLiteral("typed"), QString()},
        {"neither.plist", propertyList(launchAgent(QStringLiteral("Neither"), {}, {}), PlistFormat::xml),
         QStringLiteral("Neither"), QString()},
        {"noargs.plist", propertyList(launchAgent(QStringLiteral("NoArgs"), {}, QStringList{}), PlistFormat::xml),
         QStringLiteral("NoArgs"), QString()},
        {"array.plist", propertyList(QVariantList{QStringLiteral("x")}, PlistFormat::binary), QStringLiteral("array"),
         QString()},
        {"damaged.plist", QByteArray("bplist00\x00\x01"), QStringLiteral("damaged"), QString()},
        {"com.acme.dotted.plist", QByteArray(), QStringLiteral("com.acme.dotted"), QString()},
        {".hidden.plist", propertyList(launchAgent(QStringLiteral("Hidden"), {}, args), PlistFormat::xml),
         QStringLiteral("Hidden"), QStringLiteral("/opt/run/agent")},
    };
    // Contents are written as raw bytes, so damaged and empty files reach the reader unchanged.
    for (const Case &c : cases)
        tree.fileWithContent(QStringLiteral("Library/LaunchAgents/") + QString::fromLatin1(c.file), c.content);
    // Not launch agents: wrong letter case, another type, a link.
    tree.fileWithContent(QStringLiteral("Library/LaunchAgents/caps.PLIST"), "x");
    tree.fileWithContent(QStringLiteral("Library/LaunchAgents/readme.txt"), "x");
    // The link points at full.plist; if it were listed, it would show up as an extra link.plist
    // key and break the count below.
    tree.symlink(QStringLiteral("Library/LaunchAgents/link.plist"),
                 tree.path(QStringLiteral("Library/LaunchAgents/full.plist")));
    // Autostart entries: quotes and field codes, no name, a broken file.
    const struct {
        const char *file;
        QByteArray content;
        QString label;
        QString program;
    } entries[]{
        {"quoted.desktop", "[Desktop Entry]\nName=Quoted\nExec=\"/opt/My Tools/run\" --x %F\n",
         QStringLiteral("Quoted"), QStringLiteral("/opt/My Tools/run")},
        {"noname.desktop", "[Desktop Entry]\nExec=%U\n", QStringLiteral("noname"), QString()},
        {"broken.desktop", "Exec=/opt/x\n", QStringLiteral("broken"), QString()},
    };
    for (const auto &e : entries)
        tree.fileWithContent(QStringLiteral(".config/autostart/") + QString::fromLatin1(e.file), e.content);

    // Every fixture file has a distinct name, so the file name from the URL identifies each listed
    // item.
    QHash<QString, StartupItem> byFile;
    for (const StartupItem &item : StartupItemsModel::listItems())
        byFile.insert(item.url.fileName(), item);
    // Nine agents plus three autostart entries, 12 in all: caps.PLIST, readme.txt and link.plist
    // must not be counted.
    EXPECT_EQ(byFile.size(), qsizetype(cases.size()) + 3);
    for (const Case &c : cases) {
        const StartupItem item = byFile.value(QString::fromLatin1(c.file));
        EXPECT_EQ(item.label, c.label) << c.file;
        EXPECT_EQ(item.program, c.program) << c.file;
        // Every listed item, even one from an unreadable file, gets a non-null id.
        EXPECT_FALSE(item.id.isNull()) << c.file;
    }
    for (const auto &e : entries) {
        const StartupItem item = byFile.value(QString::fromLatin1(e.file));
        EXPECT_EQ(item.label, e.label) << e.file;
        EXPECT_EQ(item.program, e.program) << e.file;
    }
}

TEST_F(StartupItemsModelTest, ScanPublishesItemsThenTheScannedFlag)
{
    agentFile(QStringLiteral("a.plist"), launchAgent(QStringLiteral("a"), {}, {}));
    StartupItemsModel model;
    EXPECT_FALSE(model.didScan());
    EXPECT_TRUE(model.items().isEmpty());

    QStringList events;
    QObject::connect(&model, &StartupItemsModel::itemsChanged, [&] { events << QStringLiteral("items"); });
    // The flag's signal must arrive after the items are set, so a listener already sees the one
    // row.
    QObject::connect(&model, &StartupItemsModel::didScanChanged, [&] {
        events << QStringLiteral("didScan");
        EXPECT_EQ(model.items().size(), 1);
    });
    scanAndWait(model);
    EXPECT_EQ(events, (QStringList{"items", "didScan"}));
    EXPECT_TRUE(model.didScan());

    // Fresh identities on every scan; the flag is set once.
    const QUuid first = model.items().first().id;
    scanAndWait(model);
    EXPECT_NE(model.items().first().id, first);
    EXPECT_EQ(events, (QStringList{"items", "didScan", "items"}));
}

TEST_F(StartupItemsModelTest, ScanOfAMissingFolderIsScannedAndEmpty)
{
    // No files are written, yet the scan must still complete, set the flag and publish an empty
    // list.
    StartupItemsModel model;
    scanAndWait(model);
    EXPECT_TRUE(model.didScan());
    EXPECT_TRUE(model.items().isEmpty());
}

TEST_F(StartupItemsModelTest, RemovalMovesTheFileToTheTrashAndDropsTheRow)
{
    const QString a = agentFile(QStringLiteral("a.plist"), launchAgent(QStringLiteral("a"), {}, {}));
    const QString b = tree.fileWithContent(QStringLiteral(".config/autostart/b.desktop"), "[Desktop Entry]\nName=b\n");
    agentFile(QStringLiteral("c.plist"), launchAgent(QStringLiteral("c"), {}, {}));
    StartupItemsModel model;
    scanAndWait(model);
    // The sorted rows mix both folders: a and c are agents, b is an autostart entry.
    ASSERT_EQ(labels(model.items()), (QStringList{"a", "b", "c"}));

    // Both calls take row 0: after a is removed, b moves up to that row.
    EXPECT_TRUE(removeAndWait(model, model.items().at(0)));
    EXPECT_TRUE(removeAndWait(model, model.items().at(0)));
    EXPECT_EQ(labels(model.items()), QStringList{"c"});
    EXPECT_FALSE(tree.exists(QStringLiteral("Library/LaunchAgents/a.plist")));
    EXPECT_FALSE(tree.exists(QStringLiteral(".config/autostart/b.desktop")));
    // The path of the removed file is streamed to help diagnose a failure.
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("a.plist")))) << a.toStdString();
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("b.desktop")))) << b.toStdString();
    EXPECT_TRUE(model.didScan());
}

TEST_F(StartupItemsModelTest, ARowStaysWhileItsFileDoes)
{
    const QString gone = agentFile(QStringLiteral("gone.plist"), launchAgent(QStringLiteral("gone"), {}, {}));
    const QString swapped = agentFile(QStringLiteral("swapped.plist"), launchAgent(QStringLiteral("swapped"), {}, {}));
    StartupItemsModel model;
    scanAndWait(model);
    ASSERT_EQ(labels(model.items()), (QStringList{"gone", "swapped"}));
    const StartupItem goneItem = model.items().at(0);
    const StartupItem swappedItem = model.items().at(1);

    // Deleted meanwhile: nothing left to remove, so the row goes.
    ASSERT_TRUE(QFile::remove(gone));
    // The file is already gone, so the removal counts as done and the row is dropped.
    EXPECT_TRUE(removeAndWait(model, goneItem));
    EXPECT_EQ(labels(model.items()), QStringList{"swapped"});

    // Replaced by a link: the gate refuses it, the link stays, and so does the row.
    const QString target = tree.fileWithContent(QStringLiteral("Documents/keep.plist"), "keep");
    ASSERT_TRUE(QFile::remove(swapped));
    tree.symlink(QStringLiteral("Library/LaunchAgents/swapped.plist"), target);
    // A snapshot of the whole home proves that the refused removals below move, delete or create
    // nothing.
    const QStringList before = snapshotTree(TestEnvironment::home());
    EXPECT_FALSE(removeAndWait(model, swappedItem));
    EXPECT_EQ(snapshotTree(TestEnvironment::home()), before);
    EXPECT_EQ(labels(model.items()), QStringList{"swapped"});

    // A file outside the launch-item folders is never touched.
    StartupItem outside{QUuid::createUuid(), QUrl::fromLocalFile(target), QStringLiteral("keep"), QString()};
    EXPECT_FALSE(removeAndWait(model, outside));
    EXPECT_EQ(snapshotTree(TestEnvironment::home()), before);

    // A row that a rescan replaced is not found again; the list stays as it is.
    scanAndWait(model);
    const QList<StartupItem> afterRescan = model.items();
    const QString stale = agentFile(QStringLiteral("stale.plist"), launchAgent(QStringLiteral("stale"), {}, {}));
    StartupItem staleItem{QUuid::createUuid(), QUrl::fromLocalFile(stale), QStringLiteral("stale"), QString()};
    // The file is in the agent folder, so the removal reports success, yet the row list must stay
    // identical.
    EXPECT_TRUE(removeAndWait(model, staleItem));
    EXPECT_EQ(model.items(), afterRescan);
}


// An entry the session does not start is no login item: the desktop's own
// switches (overrides of system-wide entries of the same name), entries of
// other desktops, entries whose program is not installed.
TEST_F(StartupItemsModelTest, OnlyEntriesTheSessionStartsAreListed)
{
    // Builds autostart entries named from "entry" with the given Exec line and sorts them into
    // those that start and those that do not for a session.
    const AutostartCases entries(tree, QStringLiteral("entry"), "Exec=run\n");
    for (const bool gnome : {true, false}) {
        // The second pass passes nullptr instead of the GNOME session value, so the non-GNOME
        // expectations apply.
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", gnome ? AutostartCases::gnomeSession : nullptr);
        const QStringList listed = labels(StartupItemsModel::listItems());
        for (const QString &name : entries.starting(gnome))
            EXPECT_TRUE(listed.contains(name)) << entries.line(name).constData() << (gnome ? " in GNOME" : "");
        for (const QString &name : entries.notStarting(gnome))
            EXPECT_FALSE(listed.contains(name)) << entries.line(name).constData() << (gnome ? " in GNOME" : "");
    }
}

TEST_F(StartupItemsModelTest, RemovingAListedItemLeavesTheOverridesAlone)
{
    // GNOME is set so that X-GNOME-Autostart-enabled=false takes effect as a switch.
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
    const QByteArray hidden = "[Desktop Entry]\nName=Tracker\nExec=tracker-miner\nHidden=true\n";
    const QByteArray off = "[Desktop Entry]\nName=Orca\nExec=orca\nX-GNOME-Autostart-enabled=false\n";
    const QString hiddenFile = tree.fileWithContent(QStringLiteral(".config/autostart/tracker-miner.desktop"), hidden);
    const QString offFile = tree.fileWithContent(QStringLiteral(".config/autostart/orca.desktop"), off);
    tree.fileWithContent(QStringLiteral(".config/autostart/tray.desktop"), "[Desktop Entry]\nName=Tray\nExec=tray\n");
    const QString sync = tree.fileWithContent(QStringLiteral(".config/autostart/sync.desktop"),
                                              "[Desktop Entry]\nName=Sync\nExec=sync-helper\n");
    StartupItemsModel model;
    scanAndWait(model);
    // Tracker (Hidden=true) and Orca (switched off) are not listed, leaving Sync before Tray.
    ASSERT_EQ(labels(model.items()), (QStringList{"Sync", "Tray"}));
    const StartupItem syncItem = model.items().at(0);

    // Row 1 is Tray, a plain entry, so it goes to the trash.
    EXPECT_TRUE(removeAndWait(model, model.items().at(1)));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("tray.desktop"))));

    // Switched off after the scan, it is an override now: it stays, and so does its row.
    const QByteArray nowOff = "[Desktop Entry]\nName=Sync\nExec=sync-helper\nHidden=true\n";
    // Rewrites the same path with Hidden=true while the model still holds the row from the earlier
    // scan.
    tree.fileWithContent(QStringLiteral(".config/autostart/sync.desktop"), nowOff);
    EXPECT_FALSE(removeAndWait(model, syncItem));
    EXPECT_EQ(labels(model.items()), QStringList{"Sync"});

    // All three overrides, including the rewritten Sync, must still hold exactly the bytes
    // written.
    for (const auto &[file, content] : {std::pair{hiddenFile, hidden}, std::pair{offFile, off}, std::pair{sync, nowOff}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_EQ(f.readAll(), content) << file.toStdString();
    }
    // Only Tray's file may have reached the trash.
    EXPECT_EQ(QDir(tree.path(QStringLiteral(".local/share/Trash/files"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("tray.desktop")});
}

TEST_F(StartupItemsModelTest, LabelsAreInTheInterfaceLanguage)
{
    tree.fileWithContent(QStringLiteral(".config/autostart/tray.desktop"),
                         "[Desktop Entry]\nName[de]=Leiste\nName=Tray\nName[es]=Bandeja\nExec=tray\n");
    tree.fileWithContent(QStringLiteral(".config/autostart/clock.desktop"), "[Desktop Entry]\nName=Clock\nExec=clock\n");
    agentFile(QStringLiteral("agent.plist"), launchAgent(QStringLiteral("com.acme.agent"), {}, {}));
    const struct {
        AppLanguage language;
        QStringList labels;
    } cases[] = {
        {AppLanguage::es, {"Bandeja", "Clock", "com.acme.agent"}},
        {AppLanguage::en, {"Clock", "com.acme.agent", "Tray"}},
    };
    for (const auto &c : cases) {
        // The Localizer is shared by the whole process, so each model built after this call sees
        // the new language.
        Localizer::shared().set(c.language);
        StartupItemsModel model;
        scanAndWait(model);
        EXPECT_EQ(labels(model.items()), c.labels) << toString(c.language).toStdString();
    }
    // Restores English so that later tests in the same process do not inherit Spanish.
    Localizer::shared().set(AppLanguage::en);
}

TEST(StartupItemsModelMalformed, anEntryWithARefusedCommandLineIsStillListed)
{
    // A plain TEST has no fixture, so it resets the environment itself.
    TestEnvironment::reset();
    const QString folder = TestEnvironment::home() + QStringLiteral("/.config/autostart");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/bomb.desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The Name holds 12 * 1024 = 12288 'n's; the Exec is "run " followed by 6 * 1024 = 6144 "%c"
    // field codes, 12288 bytes of them.
    file.write("[Desktop Entry]\nName=" + QByteArray(12 * 1024, 'n') + "\nExec=run "
               + QByteArray(6 * 1024, ' ').replace(" ", "%c") + "\n");
    file.close();

    const QList<StartupItem> items = StartupItemsModel::listItems();
    ASSERT_EQ(items.size(), 1);
    // The long label is kept whole even though the command line yields no program.
    EXPECT_EQ(items[0].label, QString(12 * 1024, u'n'));
    EXPECT_TRUE(items[0].program.isEmpty());
}

// After the scan, the launch-agent folder becomes a link to a folder with
// an agent of the same name, or an autostart entry is replaced by another
// file: neither is the file that was listed, so both stay, with their rows.
TEST_F(StartupItemsModelTest, AFileThatIsNoLongerTheOneListedStays)
{
    agentFile(QStringLiteral("a.plist"), launchAgent(QStringLiteral("a"), {}, {}));
    tree.fileWithContent(QStringLiteral(".config/autostart/b.desktop"), "[Desktop Entry]\nName=b\n");
    StartupItemsModel model;
    scanAndWait(model);
    ASSERT_EQ(labels(model.items()), (QStringList{"a", "b"}));
    const QList<StartupItem> listed = model.items();
    for (const StartupItem &item : listed)
        EXPECT_TRUE(item.found.isValid()) << item.label.toStdString();

    // The real agent folder is moved aside and replaced by a link to Shared/agents, which holds
    // another a.plist with the same label.
    ASSERT_TRUE(QDir().rename(tree.path(QStringLiteral("Library/LaunchAgents")), tree.path(QStringLiteral("agents-old"))));
    const QString other = tree.fileWithContent(QStringLiteral("Shared/agents/a.plist"),
                                               propertyList(launchAgent(QStringLiteral("a"), {}, {}), PlistFormat::xml));
    tree.symlink(QStringLiteral("Library/LaunchAgents"), tree.path(QStringLiteral("Shared/agents")));
    tree.dir(QStringLiteral("aside"));
    // The listed b.desktop is moved aside and a different file, with an extra Comment line, takes
    // its path.
    ASSERT_TRUE(QDir().rename(tree.path(QStringLiteral(".config/autostart/b.desktop")), tree.path(QStringLiteral("aside/b.desktop"))));
    tree.fileWithContent(QStringLiteral(".config/autostart/b.desktop"), "[Desktop Entry]\nName=b\nComment=another\n");

    const QStringList before = snapshotTree(TestEnvironment::home());
    // Both removals must be refused, since neither path still holds the file that was listed.
    for (const StartupItem &item : listed)
        EXPECT_FALSE(removeAndWait(model, item)) << item.label.toStdString();
    EXPECT_EQ(snapshotTree(TestEnvironment::home()), before);
    EXPECT_EQ(labels(model.items()), (QStringList{"a", "b"}));
    // The file behind the linked folder must survive as well.
    EXPECT_TRUE(QFileInfo::exists(other));
}
