/*
 * Tests the help screen built from HelpView.qml through the shared QML harness. One test checks
 * the order of its group headers and feature rows, one draws it in three palette and language
 * pairs and checks that every row has a translated text, and one checks that the English and
 * Spanish help texts mention a feature only where this build has it. Items are found by an
 * object-name prefix and ordered by their vertical scene position, so the expected lists follow
 * the order on screen. TearDown puts back the aqua palette and English, because the tests change
 * both for the whole process.
 */
#include "QmlTestHarness.h"
#include "TestEnvironment.h"
#include "Theme.h"

#include "Support/Localizer.h"
#include "Platform/UserLocations.h"
#include "Reclaim/MailCleanupFeature.h"
#include "Reclaim/PrivacyFeature.h"
#include "DuplicatesViewModel.h"
#include "LargeFilesViewModel.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Walks the whole item tree breadth-first from root, root included, and keeps items whose
// objectName starts with prefix. It then sorts them by the scene y of their top-left corner, so
// the result reads top to bottom as drawn. std::sort is not stable, so two matches at the same y
// may come in either order. root must not be null.
QList<QQuickItem *> namedWithPrefix(QQuickItem *root, const QString &prefix)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName().startsWith(prefix))
            found.append(item);
        // Every child is queued after its parent, so all descendants are visited; the visiting
        // order does not matter because of the sort below.
        pending.append(item->childItems());
    }
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    return found;
}

class HelpViewTest : public ::testing::Test {
protected:
    // Palette and language are shared by the whole process, so each test's changes are undone here
    // before the next test runs.
    void TearDown() override
    {
        Theme::setCurrent(AppPalette::aqua());
        Localizer::shared().set(AppLanguage::en);
    }
};

TEST_F(HelpViewTest, GuideListsEverySectionButHelpInItsGroup)
{
    // Made before the screen is shown, so the warnings raised while loading and laying out the
    // page are gathered too.
    WarningCollector warnings;
    Scene scene = showScreen(QStringLiteral("HelpView.qml"), {}, 900, 2600);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QStringList groups;
    for (QQuickItem *item : namedWithPrefix(scene.root, QStringLiteral("helpGroup-")))
        groups.append(item->objectName().mid(10));
    EXPECT_EQ(groups, (QStringList{"group.overview", "group.cleanup", "group.applications", "group.system",
                                   "group.general"}));
    QStringList rows;
    for (QQuickItem *item : namedWithPrefix(scene.root, QStringLiteral("helpRow-")))
        rows.append(item->objectName().mid(8));
    // Order matters here: this is the top-to-bottom order from namedWithPrefix, running through
    // the five groups checked above.
    EXPECT_EQ(rows, (QStringList{"dashboard", "aiAdvisor", "cleanup", "browser", "mail", "photos", "privacy",
                                 "duplicates", "largeFiles", "diskMap", "adware", "uninstaller", "startup",
                                 "performance", "diagnostics", "maintenance", "shredder", "settings"}));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(HelpViewTest, ScreenshotsInEveryLook)
{
    WarningCollector warnings;
    struct Look {
        const AppPalette &palette;
        AppLanguage language;
        const char *suffix;
    };
    for (const Look &look : {Look{AppPalette::aqua(), AppLanguage::en, ""},
                             Look{AppPalette::light(), AppLanguage::en, "-light"},
                             Look{AppPalette::mint(), AppLanguage::es, "-es"}}) {
        // Both are set before showScreen, so the page is built in this look; TearDown resets them
        // at the end.
        Theme::setCurrent(look.palette);
        Localizer::shared().set(look.language);
        Scene scene = showScreen(QStringLiteral("HelpView.qml"), {}, 900, 2000);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        // The suffix gives the file names help.png, help-light.png and help-es.png.
        grab(scene.window.get(), QStringLiteral("help%1.png").arg(QLatin1String(look.suffix)));
        // Every key of the page has a text in this language.
        for (QQuickItem *row : namedWithPrefix(scene.root, QStringLiteral("helpRow-"))) {
            // For example, helpRow-mail gives the key help.f.mail. The check relies on L handing
            // back the key unchanged when it has no text, so a result that differs from the key
            // means the key has a text in this language.
            const QString key = QStringLiteral("help.f.") + row->objectName().mid(8);
            EXPECT_NE(Localizer::shared().L(key), key);
        }
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// Help tells what this build does: a claim in either language stands only
// where the build has the feature behind it.
TEST_F(HelpViewTest, TextsClaimOnlyWhatThisBuildHas)
{
    const UserLocations &locations = UserLocations::shared();
    // The prefix of the per-user macOS library folders under the sandbox home.
    const QString macLibrary = locations.home + QStringLiteral("/Library/");
    // A place of this build's own, not one of the macOS home folders.
    const auto hasLinuxPlace = [&](const QList<ReclaimPlaces::Place> &places) {
        return std::any_of(places.cbegin(), places.cend(), [](const ReclaimPlaces::Place &place) {
            return place.base != ReclaimPlaces::Place::Base::home || !place.relative.startsWith(QLatin1String("Library/"));
        });
    };
    // The same test for absolute folder paths: true when any folder lies outside home/Library/. An
    // empty list gives false.
    const auto hasLinuxFolder = [&](const QStringList &folders) {
        return std::any_of(folders.cbegin(), folders.cend(),
                           [&](const QString &folder) { return !folder.startsWith(macLibrary); });
    };
    // Gives the places of the first row whose title equals titleKey exactly. With no such row it
    // gives an empty list, and hasLinuxPlace then gives false.
    const auto rowWith = [](const QList<ReclaimPlaces::Row> &rows, const char *titleKey) {
        for (const ReclaimPlaces::Row &row : rows)
            if (row.title == QLatin1String(titleKey))
                return row.places;
        return QList<ReclaimPlaces::Place>{};
    };
    // A case-sensitive substring match on the row titles, not an exact key.
    const auto anyRowNamed = [](const QList<ReclaimPlaces::Row> &rows, const char *part) {
        return std::any_of(rows.cbegin(), rows.cend(),
                           [&](const ReclaimPlaces::Row &row) { return row.title.contains(QLatin1String(part)); });
    };
    // indexOfProperty gives -1 when the meta-object has no scanRoot property, so only a view model
    // that exposes scanRoot counts.
    const auto canChooseFolder = [](const QMetaObject &meta) { return meta.indexOfProperty("scanRoot") >= 0; };

    struct Claim {
        const char *key;
        // Both words are checked against the text in each language, not only the word of that
        // language.
        QStringList words; // English and Spanish
        // When true, this claim checks nothing. When false, neither word may appear in the text,
        // whatever its case.
        bool buildHasIt;
    };
    const Claim claims[] = {
        {"help.f.mail", {"attachment", "adjunto"},
         hasLinuxPlace(rowWith(MailCleanupFeature::rows(), "feat.mail.section.downloads"))},
        {"help.f.privacy", {"recent", "reciente"}, anyRowNamed(PrivacyFeature::rows(), "recent")},
        {"help.f.privacy", {"saved state", "estado guardado"},
         hasLinuxPlace(rowWith(PrivacyFeature::rows(), "feat.privacy.savedState"))},
        {"help.f.largeFiles", {"a folder", "una carpeta"}, canChooseFolder(LargeFilesViewModel::staticMetaObject)},
        {"help.f.duplicates", {"a folder", "una carpeta"}, canChooseFolder(DuplicatesViewModel::staticMetaObject)},
        {"help.f.cleanup", {"developer", "desarrollo"}, hasLinuxFolder(locations.developerJunkFolders())},
        {"help.f.cleanup", {"logs", "registros"}, hasLinuxFolder(locations.logFolders())},
    };
    for (AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
        Localizer::shared().set(language);
        for (const Claim &c : claims) {
            const QString text = Localizer::shared().L(QLatin1String(c.key));
            // A missing text stops the test, because the word check would otherwise run against
            // the key string itself.
            ASSERT_NE(text, QLatin1String(c.key));
            for (const QString &word : c.words) {
                if (!c.buildHasIt) {
                    EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive))
                        << c.key << ": \"" << text.toStdString() << "\" speaks of " << word.toStdString();
                }
            }
        }
        // Where the desktop has no tray, closing the window quits: the tip says so.
        const QString tip = Localizer::shared().L(QStringLiteral("help.tips.window"));
        // The English and Spanish wording is matched exactly, so rewording either tip text makes
        // this check fail.
        EXPECT_TRUE(tip.contains(language == AppLanguage::en ? QStringLiteral("no tray") : QStringLiteral("no tiene bandeja")))
            << tip.toStdString();
    }
    // The features a claim is tied to exist in this build at all.
    EXPECT_TRUE(canChooseFolder(DuplicatesViewModel::staticMetaObject));
    // A non-empty row shows that the mail claim above is judged on real places, not on the empty
    // list that a title missing from rows() would give.
    EXPECT_FALSE(rowWith(MailCleanupFeature::rows(), "feat.mail.section.downloads").isEmpty());
}

} // namespace
} // namespace Nimbral
