/*
 * Tests the mail and messages cleanup scan in a blank sandbox home. Each test lays out mail
 * caches, attachment downloads and messenger caches in Library-style or XDG-style layouts, then
 * checks the sections, item titles, parent-folder details, companions and sizes. It also checks
 * that mail stores, messenger data, links and paths leading out of home are left out. The last
 * test shows that scan texts follow the language set when the scan starts, and that the gate
 * refuses places that are not offered items.
 */
#include "Reclaim/MailCleanupFeature.h"
#include "Safety/PathSafety.h"
#include "Support/Localizer.h"

#include "FeatureTestSupport.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

class MailCleanupFeatureTest : public FeatureHomeTest {};

} // namespace

// Three rows each report before they are scanned, at fractions 0, 1/3 and 2/3, then "Done" at 1.0.
TEST_F(MailCleanupFeatureTest, EmptyHomeReportsEveryRowAndFindsNothing)
{
    Reports reports;
    EXPECT_TRUE(scanToEnd(MailCleanupFeature(), &reports).isEmpty());
    // Unlike the browser scan, the row messages name no source.
    EXPECT_EQ(reports.messages, QStringList({"Scanning…", "Scanning…", "Scanning…", "Done"}));
    const QList<double> expected{0.0, 1.0 / 3, 2.0 / 3, 1.0};
    ASSERT_EQ(reports.fractions.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(reports.fractions.at(i), expected.at(i));
}

TEST_F(MailCleanupFeatureTest, MacStyleHomeOffersTheEntriesOfEachFolderToldByTheirFolder)
{
    // Hidden entries are offered like any other.
    home->file("Library/Caches/com.apple.mail/.hidden-index", 4096);
    home->file("Library/Caches/com.apple.mail/Envelope Index", 8192);
    home->file("Library/Caches/com.apple.mail/Envelope Index-wal", 4096);
    home->file("Library/Caches/com.apple.mail/Envelope Index-shm", 4096);
    // An empty folder has no bytes and yields no item.
    home->dir("Library/Caches/com.apple.mail/empty-folder");
    home->file("Library/Containers/com.apple.mail/Data/Library/Caches/com.apple.mail.cache/blob", 4096);
    home->file("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/Invoice 2026.pdf", 12288);
    home->file("Library/Caches/com.apple.MobileSMS/Previews/p1", 4096);
    // The folders themselves are not junk and never offered.
    home->file("Library/Mail/V10/INBOX.mbox/1.emlx", 4096);

    const QList<ReclaimSection> sections = scanToEnd(MailCleanupFeature());
    // Asserting the titles first keeps the at(0) to at(2) calls below in range.
    ASSERT_EQ(titles(sections), QStringList({"Mail Caches", "Mail Attachments", "Messenger Caches"}));
    EXPECT_EQ(sections.at(0).systemImage, "envelope.badge");
    EXPECT_EQ(sections.at(1).systemImage, "arrow.down.doc.fill");
    EXPECT_EQ(sections.at(2).systemImage, "message.fill");

    const ReclaimSection &caches = sections.at(0);
    // The first folder's entries, in listing order, come before the second's.
    ASSERT_EQ(caches.items.size(), 3);
    // The listing order inside one folder is not fixed, so the first two titles are compared
    // sorted.
    EXPECT_EQ(sorted(itemTitles(caches).mid(0, 2)), QStringList({".hidden-index", "Envelope Index"}));
    EXPECT_EQ(caches.items.at(2).title, "com.apple.mail.cache");
    // Each detail is the name of the entry's parent folder: "com.apple.mail" for the Library
    // cache, and "Caches" for the container's cache folder.
    EXPECT_EQ(itemDetails(caches), QStringList({"com.apple.mail", "com.apple.mail", "Caches"}));
    // The index is found by title because the first two entries come in no fixed order.
    const ReclaimItem &index = *std::find_if(caches.items.cbegin(), caches.items.cend(),
                                             [](const ReclaimItem &i) { return i.title == "Envelope Index"; });
    EXPECT_EQ(index.companions.size(), 2);
    // The database plus both companions makes at least 8192 + 8192 = 16384 bytes.
    EXPECT_GE(index.size, 8192 + 2 * 4096);

    EXPECT_EQ(itemTitles(sections.at(1)), QStringList({"Invoice 2026.pdf"}));
    EXPECT_EQ(itemDetails(sections.at(1)), QStringList({"Mail Downloads"}));
    EXPECT_EQ(itemTitles(sections.at(2)), QStringList({"Previews"}));
    EXPECT_EQ(itemDetails(sections.at(2)), QStringList({"com.apple.MobileSMS"}));

    for (const ReclaimSection &s : sections) {
        EXPECT_FALSE(s.isExpanded);
        for (const ReclaimItem &item : s.items) {
            EXPECT_TRUE(item.isSelected);
            EXPECT_GE(item.size, 1);
            EXPECT_TRUE(PathSafety::isLibraryLeftoverDeletable(item.url)) << item.url.toString().toStdString();
        }
    }
}

TEST_F(MailCleanupFeatureTest, LinuxStyleHomeOffersMailAndMessengerCachesOnly)
{
    home->file(".cache/thunderbird/abc.default-release/cache2/entries/E1", 4096);
    home->file(".cache/evolution/mail/thumb", 4096);
    home->file(".config/Signal/Cache/data_0", 4096);
    home->file(".config/discord/Cache/f_000001", 4096);
    // Beside the caches lie the messengers' own data: never offered.
    home->file(".config/Signal/sql/db.sqlite", 65536);
    home->file(".config/discord/Local Storage/leveldb/000003.log", 4096);
    home->file(".thunderbird/abc.default-release/Mail/Local Folders/Inbox", 65536);

    const QList<ReclaimSection> sections = scanToEnd(MailCleanupFeature());
    ASSERT_EQ(titles(sections), QStringList({"Mail Caches", "Messenger Caches"}));
    // Each cache folder's direct entries are offered. For Thunderbird that is the profile-named
    // folder inside .cache/thunderbird.
    EXPECT_EQ(itemTitles(sections.at(0)), QStringList({"abc.default-release", "mail"}));
    EXPECT_EQ(itemDetails(sections.at(0)), QStringList({"thunderbird", "evolution"}));
    EXPECT_EQ(itemTitles(sections.at(1)), QStringList({"data_0", "f_000001"}));
    EXPECT_EQ(itemDetails(sections.at(1)), QStringList({"Cache", "Cache"}));
    // The paths show that only the Cache folders' entries are taken, never Signal's sql folder or
    // Discord's Local Storage.
    EXPECT_EQ(itemPaths(sections.at(1)), QStringList({home->path(".config/Signal/Cache/data_0"),
                                                      home->path(".config/discord/Cache/f_000001")}));
}

TEST_F(MailCleanupFeatureTest, LinksRefusedPlacesAndOddNamesAreLeftOut)
{
    // The outside folder lies beyond the sandbox home, so anything found there would be leaving
    // home.
    const QString outside = TestEnvironment::outside();
    FixtureTree elsewhere(outside);
    elsewhere.file("secret/notes.txt", 4096);
    elsewhere.file("Slack/Cache/data_1", 4096);
    // A link inside a cache folder, even to a folder in the library, is no entry.
    home->file("Library/Caches/com.apple.mail/real", 4096);
    home->symlink("Library/Caches/com.apple.mail/to-outside", outside + "/secret");
    // Both links are skipped, even the one pointing at a real file in the same cache folder.
    home->symlink("Library/Caches/com.apple.mail/to-library", home->path("Library/Caches/com.apple.mail/real"));
    // A candidate folder that leads out of the home folder: its entries are refused.
    home->dir(".config");
    // The Slack candidate folder is a link leading out of home, so its Cache entry is refused and
    // no Slack item appears.
    home->symlink(".config/Slack", outside + "/Slack");
    // Names that look like markup or paths stay plain names.
    home->file("Library/Caches/com.apple.MobileSMS/<img src=x> name\nwith a newline", 4096);
    home->file("Library/Caches/com.apple.MobileSMS/..tricky", 4096);
    // A journal without its database is an entry of its own.
    home->file(".cache/evolution/orphan.db-journal", 4096);

    const QList<ReclaimSection> sections = scanToEnd(MailCleanupFeature());
    ASSERT_EQ(titles(sections), QStringList({"Mail Caches", "Messenger Caches"}));
    EXPECT_EQ(sorted(itemTitles(sections.at(0))), QStringList({"orphan.db-journal", "real"}));
    EXPECT_EQ(sorted(itemTitles(sections.at(1))), QStringList({"..tricky", "<img src=x> name\nwith a newline"}));
    for (const ReclaimSection &s : sections) {
        for (const QString &path : itemPaths(s))
            EXPECT_TRUE(path.startsWith(home->base() + "/")) << path.toStdString();
    }
    // The file behind the outward link is untouched by the scan.
    EXPECT_TRUE(elsewhere.exists("secret/notes.txt"));
}

TEST_F(MailCleanupFeatureTest, TheFeatureScansInTheLanguageOfTheMomentAndGuardsTheLibrary)
{
    home->file("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/a.pdf", 4096);
    const MailCleanupFeature feature;
    EXPECT_EQ(feature.id(), "mail");
    EXPECT_EQ(feature.systemImage(), "envelope.fill");
    EXPECT_EQ(feature.tint(), "orange");
    EXPECT_EQ(feature.cleanVerb(), "Clean");

    // The title and scan are started under Spanish, and English is restored before the wait. The
    // results are still expected in Spanish, while title() follows the current language again.
    Localizer::shared().set(AppLanguage::es);
    EXPECT_EQ(feature.title(), "Correo y mensajes");
    Reports reports;
    QFuture<QList<ReclaimSection>> future = feature.scan(reports.callback());
    Localizer::shared().set(AppLanguage::en);
    future.waitForFinished();
    ASSERT_EQ(future.result().size(), 1);
    EXPECT_EQ(future.result().at(0).title, "Adjuntos del correo");
    EXPECT_EQ(reports.messages.first(), "Analizando…");
    EXPECT_EQ(feature.title(), "Mail & Messages");

    const DeletionGate gate = feature.gate();
    EXPECT_TRUE(gate(future.result().at(0).items.at(0).url));
    // The gate refuses Library/Caches itself and a document outside any cache folder.
    EXPECT_FALSE(gate(QUrl::fromLocalFile(home->path("Library/Caches"))));
    EXPECT_FALSE(gate(QUrl::fromLocalFile(home->path("Documents/a.pdf"))));
}
