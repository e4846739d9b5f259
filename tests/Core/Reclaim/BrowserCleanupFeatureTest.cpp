/*
 * Tests the browser cleanup scan against a blank sandbox home that FeatureHomeTest rebuilds for
 * each test. Each test lays out files, folders and links with the fixture tree, then runs
 * performScan or the asynchronous scan. It checks the sections that come back, their items and
 * companions, and the progress reports. The expectations cover both Library-style and XDG-style
 * layouts. They also check that profile folders and links are refused and that the feature's gate
 * accepts what the scan offers.
 */
#include "Reclaim/BrowserCleanupFeature.h"
#include "Safety/PathSafety.h"

#include "FeatureTestSupport.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

class BrowserCleanupFeatureTest : public FeatureHomeTest {};

} // namespace

// With nothing on disk the scan still reports once per browser, six in all, then "Done", and
// returns no sections.
TEST_F(BrowserCleanupFeatureTest, EmptyHomeReportsEveryBrowserAndFindsNothing)
{
    Reports reports;
    EXPECT_TRUE(BrowserCleanupFeature::performScan(reports.callback()).isEmpty());
    // U+2026 is the single ellipsis character that ends each "Scanning" message.
    const QChar ellipsis(0x2026);
    EXPECT_EQ(reports.messages,
              QStringList({"Scanning Safari" + QString(ellipsis), "Scanning Chrome" + QString(ellipsis),
                           "Scanning Firefox" + QString(ellipsis), "Scanning Brave" + QString(ellipsis),
                           "Scanning Edge" + QString(ellipsis), "Scanning Chromium" + QString(ellipsis), "Done"}));
    // Before browser i the reported fraction is i/6. For example, Firefox, the third browser,
    // reports 2/6, and "Done" reports 1.0, giving seven reports.
    const QList<double> expected{0.0, 1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6, 1.0};
    // Asserting the size first keeps the loop below from reading past the end of either list.
    ASSERT_EQ(reports.fractions.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(reports.fractions.at(i), expected.at(i));
}

TEST_F(BrowserCleanupFeatureTest, MacStyleHomeOffersCachesAndHistoryWithItsCompanionsAsOneItem)
{
    home->file("Library/Caches/com.apple.Safari/Cache.db", 8192);
    home->file("Library/Safari/History.db", 4096);
    // The -wal and -shm files must ride along with History.db as its companions, not appear as
    // items of their own.
    home->file("Library/Safari/History.db-wal", 4096);
    home->file("Library/Safari/History.db-shm", 4096);
    home->file("Library/Application Support/Google/Chrome/Default/Cookies", 4096);
    home->file("Library/Caches/Firefox/Profiles/abc/cache2/entry", 4096);
    // The profile folder holds the user's bookmarks and logins: never offered.
    home->file("Library/Application Support/Firefox/Profiles/abc.default/places.sqlite", 65536);
    home->file("Library/Application Support/Firefox/Profiles/abc.default/logins.json", 4096);

    // An empty callback runs the scan without collecting reports.
    const QList<ReclaimSection> sections = BrowserCleanupFeature::performScan({});
    // Only browsers with something found get a section, and they keep the fixed order of the
    // empty-home messages. Brave, Edge and Chromium are absent here.
    EXPECT_EQ(titles(sections), QStringList({"Safari", "Chrome", "Firefox"}));

    const ReclaimSection &safari = sections.at(0);
    EXPECT_EQ(safari.systemImage, "safari");
    EXPECT_FALSE(safari.isExpanded);
    // The cache folder is offered whole under its folder name, and the history database under its
    // file name.
    EXPECT_EQ(itemTitles(safari), QStringList({"com.apple.Safari", "History.db"}));
    // Each detail is the item's path relative to home.
    EXPECT_EQ(itemDetails(safari), QStringList({"Library/Caches/com.apple.Safari", "Library/Safari/History.db"}));
    const ReclaimItem &history = safari.items.at(1);
    EXPECT_EQ(history.companions.size(), 2);
    // The size counts the database and both companions, so it is at least 3 × 4096 = 12288 bytes.
    EXPECT_GE(history.size, 3 * 4096);
    EXPECT_TRUE(history.isSelected);

    EXPECT_EQ(sections.at(1).systemImage, "globe");
    EXPECT_EQ(itemTitles(sections.at(1)), QStringList({"Cookies"}));
    const ReclaimSection &firefox = sections.at(2);
    // Firefox yields only its cache folder; the profile under Application Support is never an
    // item.
    EXPECT_EQ(itemDetails(firefox), QStringList({"Library/Caches/Firefox"}));
    for (const ReclaimSection &s : sections) {
        for (const ReclaimItem &item : s.items) {
            EXPECT_FALSE(item.url.toLocalFile().contains("Application Support/Firefox")) << item.url.toString().toStdString();
            // Every offered item must also pass the library-leftover check, and none is empty.
            EXPECT_TRUE(PathSafety::isLibraryLeftoverDeletable(item.url));
            EXPECT_GE(item.size, 1);
        }
    }
}

TEST_F(BrowserCleanupFeatureTest, LinuxStyleHomeOffersXdgCachesAndCookieStoresNeverAProfile)
{
    home->file(".cache/google-chrome/Default/Cache/data_0", 4096);
    home->file(".config/google-chrome/Default/Cookies", 4096);
    home->file(".config/google-chrome/Default/Cookies-journal", 4096);
    // A second Cookies store under Network is its own item, separate from Default/Cookies.
    home->file(".config/google-chrome/Default/Network/Cookies", 4096);
    home->file(".cache/mozilla/firefox/abc.default/cache2/entry", 4096);
    home->file(".mozilla/firefox/abc.default/places.sqlite", 65536);
    home->file(".cache/chromium/Default/Cache/data_1", 4096);
    home->file(".cache/BraveSoftware/Brave-Browser/Default/Cache/x", 4096);
    home->file(".cache/microsoft-edge/Default/Cache/y", 4096);

    const QList<ReclaimSection> sections = BrowserCleanupFeature::performScan({});
    EXPECT_EQ(titles(sections), QStringList({"Chrome", "Firefox", "Brave", "Edge", "Chromium"}));
    const ReclaimSection &chrome = sections.at(0);
    // The cache folder comes first, then each cookie store in path order.
    EXPECT_EQ(itemDetails(chrome), QStringList({".cache/google-chrome", ".config/google-chrome/Default/Cookies",
                                                ".config/google-chrome/Default/Network/Cookies"}));
    // Only Default/Cookies has a journal beside it, so it alone carries a companion.
    EXPECT_EQ(chrome.items.at(1).companions,
              QList<QUrl>({QUrl::fromLocalFile(home->path(".config/google-chrome/Default/Cookies-journal"))}));
    EXPECT_EQ(itemDetails(sections.at(1)), QStringList({".cache/mozilla/firefox"}));
    for (const ReclaimSection &s : sections) {
        for (const ReclaimItem &item : s.items)
            EXPECT_FALSE(item.url.toLocalFile().contains("/.mozilla/")) << item.url.toString().toStdString();
    }
}

TEST_F(BrowserCleanupFeatureTest, LinksEmptyFoldersAndLoneCompanionsAreJudgedOneByOne)
{
    // A link to a real cache folder is never offered, nor the folder it points at.
    home->file("outside-cache/data", 4096);
    // Both Chrome's and Chromium's cache locations are links to the same real folder outside the
    // cache tree; neither link is offered.
    home->symlink("Library/Caches/Google/Chrome", home->path("outside-cache"));
    home->symlink(".cache/chromium", home->path("outside-cache"));
    // An empty cache holds no bytes.
    home->dir("Library/Caches/com.microsoft.edgemac");
    home->dir(".cache/microsoft-edge/Default");
    // A journal whose database is gone is offered on its own.
    home->file("Library/Safari/History.db-wal", 4096);
    // A database whose companion is a link: the link is not taken along.
    home->file(".config/chromium/Default/Cookies", 4096);
    home->symlink(".config/chromium/Default/Cookies-journal", home->path("outside-cache/data"));

    const QList<ReclaimSection> sections = BrowserCleanupFeature::performScan({});
    EXPECT_EQ(titles(sections), QStringList({"Safari", "Chromium"}));
    // The orphaned journal is offered under its own name.
    EXPECT_EQ(itemTitles(sections.at(0)), QStringList({"History.db-wal"}));
    const ReclaimSection &chromium = sections.at(1);
    EXPECT_EQ(itemTitles(chromium), QStringList({"Cookies"}));
    // The Cookies database is still offered, but its linked journal is not taken along as a
    // companion.
    EXPECT_TRUE(chromium.items.at(0).companions.isEmpty());
    // Scanning deletes nothing: the file behind the links is still present.
    EXPECT_TRUE(home->exists("outside-cache/data"));
}

TEST_F(BrowserCleanupFeatureTest, AsynchronousScanGivesTheSameSections)
{
    home->file(".cache/google-chrome/a", 4096);
    const BrowserCleanupFeature feature;
    EXPECT_EQ(feature.id(), "browser");
    EXPECT_EQ(feature.systemImage(), "safari.fill");
    EXPECT_EQ(feature.tint(), "accent2");
    EXPECT_EQ(feature.cleanVerb(), "Clean");
    // scan returns a future; waitForFinished blocks until the worker is done, so result() is
    // ready.
    QFuture<QList<ReclaimSection>> future = feature.scan({});
    future.waitForFinished();
    ASSERT_EQ(future.result().size(), 1);
    EXPECT_EQ(future.result().at(0).title, "Chrome");
    // The gate accepts an item the scan offered but refuses the .cache folder itself.
    EXPECT_TRUE(feature.gate()(future.result().at(0).items.at(0).url));
    EXPECT_FALSE(feature.gate()(QUrl::fromLocalFile(home->path(".cache"))));
}
