/*
 * Tests the photo junk scan in a blank sandbox home. Each test builds photo libraries with the
 * library helper or single files, then checks the one "Photo Caches" section. It confirms that
 * library-wide caches come first, followed by the regenerable folders of each library found
 * directly in Pictures. It also checks that originals, databases, linked libraries and linked
 * folders are never offered, that items start unselected, and that the gate and Spanish texts
 * match what the scan returns.
 */
#include "Reclaim/PhotoJunkFeature.h"
#include "Safety/PathSafety.h"
#include "Support/Localizer.h"

#include "FeatureTestSupport.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

class PhotoJunkFeatureTest : public FeatureHomeTest {
protected:
    // A library with every kind of folder, each holding one file.
    void library(const QString &root)
    {
        // Of these eight folders, only resources/caches, resources/renders, resources/derivatives
        // and private/com.apple.mediaanalysisd are expected as items. The other four hold the
        // library's own data.
        for (const char *inside : {"resources/caches", "resources/renders", "resources/derivatives",
                                   "private/com.apple.mediaanalysisd", "originals/A", "database",
                                   "scopes/cloudsharing", "private/com.apple.photolibraryd"})
            home->file(root + "/" + inside + "/f", 4096);
    }
};

} // namespace

TEST_F(PhotoJunkFeatureTest, EmptyHomeMakesOneReportAndFindsNothing)
{
    Reports reports;
    // Unlike the other features, this scan makes no per-row reports: a single "Done" at 1.0.
    EXPECT_TRUE(scanToEnd(PhotoJunkFeature(), &reports).isEmpty());
    EXPECT_EQ(reports.messages, QStringList({"Done"}));
    EXPECT_EQ(reports.fractions, QList<double>({1.0}));
}

TEST_F(PhotoJunkFeatureTest, MacStyleHomeOffersLibraryCachesAndTheRegenerableFoldersOfEachLibrary)
{
    home->file("Library/Caches/com.apple.Photos/thumbs.db", 8192);
    // An empty analysis cache holds no bytes and is left out.
    home->dir("Library/Caches/com.apple.photoanalysisd");
    home->file("Library/Caches/com.apple.ImageCaptureCore/cache", 4096);
    library("Pictures/Photos Library.photoslibrary");
    // A library with only a renders folder yields just that one item.
    home->file("Pictures/Archive.photoslibrary/resources/renders/r", 4096);
    // Not a library by its exact name, or not directly in Pictures: not searched.
    library("Pictures/Upper.PhotosLibrary");
    library("Pictures/Trips/Nested.photoslibrary");
    library("Documents/Elsewhere.photoslibrary");
    library("Pictures/.photoslibrary");

    Reports reports;
    const QList<ReclaimSection> sections = scanToEnd(PhotoJunkFeature(), &reports);
    EXPECT_EQ(reports.messages, QStringList({"Done"}));
    ASSERT_EQ(sections.size(), 1);
    const ReclaimSection &section = sections.at(0);
    EXPECT_EQ(section.title, "Photo Caches");
    EXPECT_EQ(section.systemImage, "photo.stack.fill");
    EXPECT_FALSE(section.isExpanded);

    // The library caches first, in table order.
    ASSERT_GE(section.items.size(), 2);
    EXPECT_EQ(itemTitles(section).mid(0, 2), QStringList({"Cached Thumbnails", "Cached Thumbnails"}));
    // Details of library-wide caches carry a "~/" prefix. ImageCaptureCore follows Photos because
    // the empty photoanalysisd folder is skipped.
    EXPECT_EQ(itemDetails(section).mid(0, 2),
              QStringList({"~/Library/Caches/com.apple.Photos", "~/Library/Caches/com.apple.ImageCaptureCore"}));
    // Then each library's four folders in table order; libraries in listing order.
    QStringList libraryItems;
    // Skipping the first two items leaves only the per-library folders.
    for (const ReclaimItem &item : section.items.mid(2))
        libraryItems.append(item.title + " | " + item.detail);
    // Libraries come in listing order, which is not fixed, so the lists are compared sorted.
    EXPECT_EQ(sorted(libraryItems), sorted({"Cached Thumbnails · Photos Library | resources/caches",
                                            "Rendered Edits · Photos Library | resources/renders",
                                            "Previews · Photos Library | resources/derivatives",
                                            "Analysis Cache · Photos Library | private/com.apple.mediaanalysisd",
                                            "Rendered Edits · Archive | resources/renders"}));
    // Starting at the Photos Library's first folder, the fourth entry must be its analysis cache.
    // That shows its four folders are kept together in table order.
    const qsizetype photos = libraryItems.indexOf("Cached Thumbnails · Photos Library | resources/caches");
    EXPECT_EQ(libraryItems.mid(photos, 4).last(), "Analysis Cache · Photos Library | private/com.apple.mediaanalysisd");

    for (const ReclaimItem &item : section.items) {
        // Unlike mail and browser items, photo items start unselected.
        EXPECT_FALSE(item.isSelected) << item.title.toStdString();
        EXPECT_GE(item.size, 1);
        // Each offered item passes the feature's own gate.
        EXPECT_TRUE(PhotoJunkFeature().gate()(item.url)) << item.url.toString().toStdString();
        EXPECT_FALSE(item.url.toLocalFile().contains("/originals")) << item.url.toString().toStdString();
        EXPECT_FALSE(item.url.toLocalFile().contains("/database")) << item.url.toString().toStdString();
    }
}

TEST_F(PhotoJunkFeatureTest, LinuxStyleHomeOffersThePhotoApplicationsCaches)
{
    home->file(".cache/shotwell/thumbs/thumbs128/thumb0001.jpg", 4096);
    home->file(".cache/darktable/mipmaps-abc.d/0/1.jpg", 8192);
    home->dir(".cache/digikam");
    // The applications' own databases hold the user's edits and tags.
    home->file(".local/share/shotwell/data/photo.db", 65536);
    home->file("Pictures/holiday.jpg", 65536);

    const QList<ReclaimSection> sections = scanToEnd(PhotoJunkFeature());
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(itemTitles(sections.at(0)), QStringList({"Cached Thumbnails", "Cached Thumbnails"}));
    EXPECT_EQ(itemDetails(sections.at(0)), QStringList({"~/.cache/shotwell", "~/.cache/darktable"}));
    // Each application's cache folder is offered whole, and the empty digikam cache is left out.
    EXPECT_EQ(itemPaths(sections.at(0)), QStringList({home->path(".cache/shotwell"), home->path(".cache/darktable")}));
}

TEST_F(PhotoJunkFeatureTest, LinkedLibrariesAndFoldersAreLeftOut)
{
    const QString outside = TestEnvironment::outside();
    FixtureTree elsewhere(outside);
    elsewhere.file("Far.photoslibrary/resources/renders/r", 4096);
    elsewhere.file("renders/r", 4096);
    elsewhere.file("cache/c", 4096);
    // A link to a library is not a library in Pictures.
    home->symlink("Pictures/Far.photoslibrary", outside + "/Far.photoslibrary");
    // A library folder that is a link leads out of the library.
    home->file("Pictures/Mine.photoslibrary/originals/IMG_0001.HEIC", 4096);
    // The renders folder is a link leading outside the library, so it is refused.
    home->symlink("Pictures/Mine.photoslibrary/resources/renders", outside + "/renders");
    // Its caches folder pointing at the originals is refused too.
    home->symlink("Pictures/Mine.photoslibrary/resources/caches", home->path("Pictures/Mine.photoslibrary/originals"));
    home->symlink("Library/Caches/com.apple.Photos", outside + "/cache");
    // Linked library-wide and application cache locations are refused too, so nothing at all is
    // found.
    home->symlink(".cache/shotwell", outside + "/cache");

    EXPECT_TRUE(scanToEnd(PhotoJunkFeature()).isEmpty());
    // The scan leaves the link targets and the originals in place.
    EXPECT_TRUE(elsewhere.exists("renders/r"));
    EXPECT_TRUE(home->exists("Pictures/Mine.photoslibrary/originals/IMG_0001.HEIC"));
}

TEST_F(PhotoJunkFeatureTest, FeatureGateAcceptsCachesAndNeverTheLibrarysOwnData)
{
    library("Pictures/P.photoslibrary");
    const PhotoJunkFeature feature;
    EXPECT_EQ(feature.id(), "photos");
    EXPECT_EQ(feature.systemImage(), "photo.stack.fill");
    EXPECT_EQ(feature.tint(), "lime");
    EXPECT_EQ(feature.cleanVerb(), "Clean");
    const DeletionGate gate = feature.gate();
    // Builds a file URL for a path relative to the sandbox home.
    const auto at = [&](const char *relative) { return QUrl::fromLocalFile(home->path(relative)); };
    EXPECT_TRUE(gate(at("Pictures/P.photoslibrary/resources/renders")));
    EXPECT_TRUE(gate(at(".cache/shotwell")));
    EXPECT_FALSE(gate(at("Pictures/P.photoslibrary/originals")));
    EXPECT_FALSE(gate(at("Pictures/P.photoslibrary/database")));
    // Neither the library root nor Pictures itself passes the gate.
    EXPECT_FALSE(gate(at("Pictures/P.photoslibrary")));
    EXPECT_FALSE(gate(at("Pictures")));

    // The scan is started under Spanish, and English is restored before the wait. Both the section
    // title and the item titles are expected in Spanish.
    Localizer::shared().set(AppLanguage::es);
    QFuture<QList<ReclaimSection>> future = feature.scan({});
    Localizer::shared().set(AppLanguage::en);
    future.waitForFinished();
    ASSERT_EQ(future.result().size(), 1);
    EXPECT_EQ(future.result().at(0).title, "Cachés de fotos");
    EXPECT_TRUE(itemTitles(future.result().at(0)).contains("Ediciones renderizadas · P"));
}
