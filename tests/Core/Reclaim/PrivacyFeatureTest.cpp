#include "Reclaim/PrivacyFeature.h"
#include "Safety/PathSafety.h"
#include "Support/Localizer.h"

#include "FeatureTestSupport.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

class PrivacyFeatureTest : public FeatureHomeTest {};

} // namespace

TEST_F(PrivacyFeatureTest, EmptyHomeReportsEveryRowAndFindsNothing)
{
    Reports reports;
    EXPECT_TRUE(scanToEnd(PrivacyFeature(), &reports).isEmpty());
    EXPECT_EQ(reports.messages, QStringList({"Scanning…", "Scanning…", "Scanning…", "Scanning…", "Done"}));
    EXPECT_EQ(reports.fractions, QList<double>({0.0, 0.25, 0.5, 0.75, 1.0}));
}

TEST_F(PrivacyFeatureTest, MacStyleHomeOffersCrowdedFoldersEntryByEntryAndLoneOnesWhole)
{
    home->file("Library/Saved Application State/com.apple.Safari.savedState/windows.plist", 4096);
    home->file("Library/Saved Application State/com.apple.Terminal.savedState/data.data", 4096);
    home->file("Library/Saved Application State/org.example.Notes.savedState/data.data", 4096);
    home->file("Library/Caches/com.apple.QuickLook.thumbnailcache/index.sqlite", 8192);
    // The logs folder is a base itself: with one entry the row yields nothing.
    home->file("Library/Logs/DiagnosticReports/a.ips", 4096);
    home->file("Library/Application Support/CrashReporter/Intervals.plist", 4096);
    home->file("Library/Application Support/CrashReporter/SubmitDiagInfo.db", 4096);
    home->file("Library/Application Support/CrashReporter/SubmitDiagInfo.db-journal", 4096);

    const QList<ReclaimSection> sections = scanToEnd(PrivacyFeature());
    ASSERT_EQ(titles(sections), QStringList({"Saved Window State", "Thumbnail Cache", "Crash Reports"}));
    EXPECT_EQ(sections.at(0).systemImage, "macwindow.on.rectangle");
    EXPECT_EQ(sections.at(1).systemImage, "eye.fill");
    EXPECT_EQ(sections.at(2).systemImage, "exclamationmark.triangle.fill");

    EXPECT_EQ(sorted(itemTitles(sections.at(0))),
              QStringList({"com.apple.Safari.savedState", "com.apple.Terminal.savedState", "org.example.Notes.savedState"}));
    // One entry: the cache folder itself, under the section's title.
    ASSERT_EQ(sections.at(1).items.size(), 1);
    EXPECT_EQ(sections.at(1).items.at(0).title, "Thumbnail Cache");
    EXPECT_EQ(sections.at(1).items.at(0).url.toLocalFile(),
              home->path("Library/Caches/com.apple.QuickLook.thumbnailcache"));
    // A database and its journal are one entry.
    const ReclaimSection &crashes = sections.at(2);
    EXPECT_EQ(sorted(itemTitles(crashes)), QStringList({"Intervals.plist", "SubmitDiagInfo.db"}));
    for (const ReclaimItem &item : crashes.items) {
        EXPECT_EQ(item.companions.size(), item.title == "SubmitDiagInfo.db" ? 1 : 0) << item.title.toStdString();
    }
    for (const ReclaimSection &s : sections) {
        EXPECT_FALSE(s.isExpanded);
        for (const ReclaimItem &item : s.items) {
            EXPECT_TRUE(item.detail.isEmpty());
            EXPECT_TRUE(item.isSelected);
            EXPECT_TRUE(PathSafety::isLibraryLeftoverDeletable(item.url));
        }
    }
}

TEST_F(PrivacyFeatureTest, LinuxStyleHomeOffersThumbnailsAndDisplayServerLogs)
{
    struct Case {
        const char *name;
        QStringList xorgFiles;
        QStringList expectedLogTitles;
    };
    const QList<Case> cases{
        {"two logs, one each", {"Xorg.0.log", "Xorg.0.log.old"}, {"Xorg.0.log", "Xorg.0.log.old"}},
        {"one log, the folder whole", {"Xorg.0.log"}, {"Application Logs"}},
        {"no log, no section", {}, {}},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        home->file(".cache/thumbnails/normal/0a1b.png", 4096);
        home->file(".cache/thumbnails/large/0a1b.png", 8192);
        home->file(".cache/thumbnails/fail/gnome-thumbnail-factory/0a1b.png", 4096);
        // Beside the logs lies the user's keyring: never offered.
        home->file(".local/share/keyrings/login.keyring", 4096);
        for (const QString &name : c.xorgFiles)
            home->file(".local/share/xorg/" + name, 4096);

        const QList<ReclaimSection> sections = scanToEnd(PrivacyFeature());
        const ReclaimSection *thumbnails = sectionTitled(sections, "Thumbnail Cache");
        ASSERT_TRUE(thumbnails) << c.name;
        EXPECT_EQ(sorted(itemTitles(*thumbnails)), QStringList({"fail", "large", "normal"})) << c.name;
        const ReclaimSection *logs = sectionTitled(sections, "Application Logs");
        EXPECT_EQ(logs ? sorted(itemTitles(*logs)) : QStringList(), c.expectedLogTitles) << c.name;
        EXPECT_EQ(sections.size(), c.expectedLogTitles.isEmpty() ? 1 : 2) << c.name;
    }
}

TEST_F(PrivacyFeatureTest, LinkedOrEmptyPlacesAreLeftOut)
{
    const QString outside = TestEnvironment::outside();
    FixtureTree elsewhere(outside);
    elsewhere.file("thumbs/a.png", 4096);
    elsewhere.file("thumbs/b.png", 4096);
    elsewhere.file("thumbs/c.png", 4096);
    elsewhere.file("one/only.log", 4096);
    // The thumbnail cache is a link out of home: neither it nor its entries are offered.
    home->symlink(".cache/thumbnails", outside + "/thumbs");
    // A crash folder that holds only a link is empty: no bytes of its own.
    home->symlink("Library/Application Support/CrashReporter/link.plist", outside + "/one/only.log");
    // An empty saved-state entry has nothing to free.
    home->dir("Library/Saved Application State/a.savedState");
    home->dir("Library/Saved Application State/b.savedState");
    // The quick-look folder is a link to another folder of the library:
    // neither taken whole nor listed, or it would offer what is not its own.
    home->file("Library/Caches/other/x", 4096);
    home->file("Library/Caches/other/y", 4096);
    home->symlink("Library/Caches/com.apple.QuickLook.thumbnailcache", home->path("Library/Caches/other"));

    EXPECT_TRUE(scanToEnd(PrivacyFeature()).isEmpty());
    EXPECT_TRUE(elsewhere.exists("thumbs/a.png"));
}

// Its clean moves the traces to the Trash, and its button says so in both
// languages; the others say "Clean".
TEST_F(PrivacyFeatureTest, ItsButtonSaysTheTracesGoToTheTrash)
{
    home->file(".cache/thumbnails/normal/x.png", 4096);
    const PrivacyFeature feature;
    EXPECT_EQ(feature.id(), "privacy");
    EXPECT_EQ(feature.systemImage(), "hand.raised.fill");
    EXPECT_EQ(feature.tint(), "indigo");
    EXPECT_EQ(feature.cleanTitle("33 KB"), "Move 33 KB to the Trash");
    Localizer::shared().set(AppLanguage::es);
    EXPECT_EQ(feature.cleanTitle("33 KB"), "Mover 33 KB a la papelera");
    QFuture<QList<ReclaimSection>> future = feature.scan({});
    future.waitForFinished();
    ASSERT_EQ(future.result().size(), 1);
    EXPECT_EQ(future.result().at(0).title, "Caché de miniaturas");
    EXPECT_TRUE(feature.gate()(future.result().at(0).items.at(0).url));
    EXPECT_FALSE(feature.gate()(QUrl::fromLocalFile(home->path("Library/Logs"))));
}
