/*
 * Renders ReclaimScreen.qml over the real mail, photos and privacy features and over a fake one,
 * in every screen look, saving screenshots and failing on any QML warning. Each feature scans a
 * fixture home whose fill function writes files in both macOS-style and Linux-style places. The
 * cleaner is a FakeCleaner: a test reads which items the view model asked it to clean, then
 * finishes that call by hand with a result in which the first item fails, so the done view and the
 * return to the results it leaves can be checked. The fixture's shoot shows the screen, grabs it,
 * runs an optional check on the root item and disposes of the scene. TearDown puts the first look
 * back so later tests start from it.
 */
#include "Reclaim/ReclaimFeatures.h"
#include "Support/Localizer.h"
#include "ReclaimViewModel.h"

#include "FakeReclaim.h"
#include "FixtureTree.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// A home holding junk of one feature, both in the macOS places and the Linux ones.
struct FeatureHome {
    const char *feature;
    // Writes this feature's junk into a fresh fixture home.
    std::function<void(FixtureTree &)> fill;
};

const QList<FeatureHome> &featureHomes()
{
    // Built once on first use and shared by every test here.
    static const QList<FeatureHome> homes{
        {"mail",
         [](FixtureTree &h) {
             for (int i = 0; i < 24; ++i)
                 h.file(QStringLiteral("Library/Caches/com.apple.mail/message-cache-%1.db").arg(i), 4096 * (i + 1));
             h.file("Library/Caches/com.apple.mail/Envelope Index-wal", 8192);
             // A file name with spaces, parentheses and a long path.
             h.file("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/Quarterly report (final) v3.pdf",
                    2'400'000);
             h.file(".cache/thunderbird/abc.default-release/cache2/entries/E1", 900'000);
             h.file(".config/Signal/Cache/data_0", 3'100'000);
             h.file(".config/discord/Cache/f_000001", 120'000);
         }},
        {"photos",
         [](FixtureTree &h) {
             h.file("Library/Caches/com.apple.Photos/thumbs.db", 5'000'000);
             h.file(".cache/shotwell/thumbs/thumbs128/t1.jpg", 1'200'000);
             h.file(".cache/darktable/mipmaps-abc.d/0/1.jpg", 800'000);
             h.file("Pictures/Photos Library.photoslibrary/resources/renders/r", 7'000'000);
             h.file("Pictures/Photos Library.photoslibrary/resources/derivatives/d", 2'000'000);
             h.file("Pictures/Photos Library.photoslibrary/originals/IMG_0001.HEIC", 9'000'000);
         }},
        {"privacy",
         [](FixtureTree &h) {
             // One saved window state for each of three apps.
             for (const char *app : {"com.apple.Safari", "com.apple.Terminal", "org.gnome.Nautilus"})
                 h.file(QStringLiteral("Library/Saved Application State/%1.savedState/windows.plist").arg(app), 40'960);
             h.file(".cache/thumbnails/normal/0a1b.png", 1'500'000);
             h.file(".cache/thumbnails/large/0a1b.png", 4'500'000);
             h.file(".local/share/xorg/Xorg.0.log", 60'000);
             h.file(".local/share/xorg/Xorg.0.log.old", 55'000);
             h.file("Library/Application Support/CrashReporter/Intervals.plist", 4096);
         }},
    };
    return homes;
}

class ReclaimFeatureScreensTest : public ::testing::Test {
protected:
    // Later tests start in the first look whatever look a test left in force.
    void TearDown() override { screenLooks().first().apply(); }

    // Shows the screen over `vm` in the look in force, saving reclaim-<name><look>.png.
    void shoot(ReclaimViewModel &vm, const QString &name, const ScreenLook &look,
               const std::function<void(QQuickItem *)> &check = {})
    {
        // Collects every warning raised while this scene is built and shown.
        WarningCollector warnings;
        // A 980 by 700 window with the view model handed to the screen as its vm property.
        Scene scene = showScreen(QStringLiteral("ReclaimScreen.qml"), {{"vm", QVariant::fromValue(&vm)}}, 980, 700);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        // Waits 400 ms so the screen settles before it is grabbed.
        settleFor(400);
        grab(scene.window.get(), QStringLiteral("reclaim-%1%2.png").arg(name, look.suffix));
        // The check runs after the grab, so whatever it does to the screen is not in the saved
        // picture.
        if (check)
            check(scene.root);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << name.toStdString() << look.suffix.toStdString() << ": "
                                                   << warnings.joined().toStdString();
        // The scene is torn down before the next look is shown.
        dispose(scene);
    }

    // One cleaner for the whole test; its calls pile up, so each clean is found by the index
    // recorded before it.
    FakeCleaner cleaner;
};

} // namespace

// Each feature scans a fixture home for real, then a clean in which one item
// fails: the results and the honest done view, in every look.
TEST_F(ReclaimFeatureScreensTest, EachFeatureShowsWhatItFoundAndWhatCouldNotBeRemoved)
{
    for (const FeatureHome &home : featureHomes()) {
        // Each look scans anew: a scan keeps the language it started in.
        for (const ScreenLook &look : screenLooks()) {
            SCOPED_TRACE(std::string(home.feature) + look.suffix.toStdString());
            // A clean environment and a fresh home for every feature and look.
            TestEnvironment::reset();
            FixtureTree tree(TestEnvironment::home());
            home.fill(tree);
            // The look is applied before the view model is made and the scan started.
            look.apply();

            ReclaimViewModel vm(makeReclaimFeature(QString::fromLatin1(home.feature)), cleaner.function());
            vm.scan();
            // The real scan runs asynchronously; this waits until the results phase.
            ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
            ASSERT_FALSE(vm.sections().isEmpty());
            // The photo caches start unselected: the user picks them.
            if (vm.selectedCount() == 0)
                vm.toggleSection(vm.sections().at(0).id);
            // Opens the first section so its rows are in the shot.
            vm.toggleExpanded(vm.sections().at(0).id);
            shoot(vm, QStringLiteral("%1-results").arg(QLatin1String(home.feature)), look, [&](QQuickItem *root) {
                QQuickItem *button = findNamed(root, QStringLiteral("cleanButton"));
                ASSERT_TRUE(button);
                // The button shows the view model's own clean title.
                EXPECT_EQ(button->property("text").toString(), vm.cleanTitle());
            });

            // Index of the call this clean will add.
            const qsizetype call = cleaner.calls->size();
            vm.clean();
            ASSERT_EQ(cleaner.calls->size(), call + 1);
            const QList<CleanableItem> asked = cleaner.calls->at(call).items;
            CleanResult result;
            // The first file asked for fails and every other one counts as freed. Example: five
            // files asked, so four deleted and their sizes summed.
            result.failed = {asked.first().url};
            for (const CleanableItem &item : asked.mid(1))
                result.freedBytes += item.size;
            result.deletedCount = int(asked.size()) - 1;
            cleaner.finish(call, result);
            ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
            // Exactly the one failed item is counted.
            EXPECT_EQ(vm.failedCount(), 1);
            const QString expected = look.language == AppLanguage::es
                                         ? QStringLiteral("1 elemento no se ha podido eliminar y sigue en la lista")
                                         : QStringLiteral("1 item could not be removed and is still listed");
            // The texts checked below depend only on whether the look is Spanish.
            const bool spanish = look.language == AppLanguage::es;
            shoot(vm, QStringLiteral("%1-done-failures").arg(QLatin1String(home.feature)), look,
                  [&](QQuickItem *root) {
                      EXPECT_TRUE(shownTexts(root).contains(expected)) << shownTexts(root).join(" | ").toStdString();
                      // What stayed can be seen again, with why.
                      QQuickItem *review = nullptr;
                      // More than one control may carry this name; the last visible one is taken.
                      for (QQuickItem *button : itemsNamed(root, QStringLiteral("reviewButton")))
                          review = button->isVisible() ? button : review;
                      ASSERT_TRUE(review);
                      EXPECT_EQ(review->property("text").toString(),
                                spanish ? QStringLiteral("Ver los restantes") : QStringLiteral("Show Remaining"));
                      // Fires the button's clicked signal directly instead of simulating a mouse
                      // click.
                      QMetaObject::invokeMethod(review, "clicked");
                      // Reviewing what stayed returns the screen to the results phase.
                      ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
                      settleFor(400);
                      // A third shot: the results that remain after the clean.
                      grab(root->window(), QStringLiteral("reclaim-%1-remaining%2.png").arg(QLatin1String(home.feature), look.suffix));
                      // The failed row shows why it stayed, in the look's language.
                      EXPECT_TRUE(shownTexts(root).contains(spanish ? QStringLiteral("No se ha podido mover a la papelera")
                                                                    : QStringLiteral("Could not be moved to the Trash")))
                          << shownTexts(root).join(" | ").toStdString();
                  });
        }
    }
}

// Counts of one read in the singular wherever the screen shows a count.
TEST_F(ReclaimFeatureScreensTest, ASingleItemReadsInTheSingular)
{
    // A fake feature whose scan is finished by hand with one section holding one 4096-byte item.
    auto feature = std::make_shared<FakeFeature>();
    ReclaimViewModel vm(feature, cleaner.function());
    vm.scan();
    feature->finish(0, {fakeSection(QStringLiteral("Cachés"), {fakeItem("only.cache", 4096)})});
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));

    // The same view model and results are shown in each look.
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        WarningCollector warnings;
        Scene scene = showScreen(QStringLiteral("ReclaimScreen.qml"), {{"vm", QVariant::fromValue(&vm)}}, 980, 700);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        settleFor(200);
        const QStringList texts = shownTexts(scene.root);
        const bool spanish = look.language == AppLanguage::es;
        // The size text is formatted in the language now in force, so the expected strings follow
        // the look.
        const QString bytes = Localizer::shared().formatBytes(4096);
        // The item count, the found line and the selected line must each read as one.
        for (const QString &expected :
             {spanish ? QStringLiteral("1 elemento") : QStringLiteral("1 item"),
              spanish ? bytes + QStringLiteral(" encontrados en 1 sección") : bytes + QStringLiteral(" found in 1 section"),
              spanish ? QStringLiteral("1 seleccionado · ") + bytes + QStringLiteral(" en total")
                      : QStringLiteral("1 selected · ") + bytes + QStringLiteral(" in all")})
            EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " not in " << texts.join(" | ").toStdString();
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        dispose(scene);
    }
}

// The screens the root view builds for the three sections run their own features.
TEST_F(ReclaimFeatureScreensTest, TheSectionsScreensLoadTheirFeatures)
{
    struct Expected {
        const char *id;
        const char *symbol;
        // The clean button's text, %1 the selected size.
        const char *cleanTitle;
    };
    // Privacy's clean button says it moves files to the Trash; the other two say Clean.
    for (const Expected &e : {Expected{"mail", "envelope.fill", "Clean %1"}, Expected{"photos", "photo.stack.fill", "Clean %1"},
                              Expected{"privacy", "hand.raised.fill", "Move %1 to the Trash"}}) {
        WarningCollector warnings;
        // Given a feature id instead of a view model, the screen builds its own.
        Scene scene = showScreen(QStringLiteral("ReclaimScreen.qml"), {{"feature", QString::fromLatin1(e.id)}});
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        settleFor(100);
        // The view model the screen made is read back from its vm property.
        auto *vm = scene.root->property("vm").value<ReclaimViewModel *>();
        ASSERT_TRUE(vm);
        EXPECT_EQ(vm->featureId(), QString::fromLatin1(e.id));
        EXPECT_EQ(vm->systemImage(), QString::fromLatin1(e.symbol));
        // The title's placeholder is filled with the formatted size of what is selected.
        EXPECT_EQ(vm->cleanTitle(), QString::fromLatin1(e.cleanTitle).arg(formatBytes(vm->selectedSize())));
        // Loading a feature's screen does not start a scan.
        EXPECT_EQ(vm->phase(), ReclaimViewModel::Phase::idle);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        dispose(scene);
    }
}
