/*
 * Drives ShredderView.qml over a ShredderModel and checks each phase of a shred on screen: empty,
 * listed, confirming, waiting behind a clean, shredding, failed, done and cleared. It covers the
 * dark, light and Spanish looks and saves screenshots along the way. Most cases replace the eraser
 * with ScriptedEraser or an inline lambda that fabricates SecureEraser::Result reports, so
 * outcomes are fixed without touching disk; a few cases run the real eraser on a sandbox tree. The
 * fixture resets the environment and the shredder's leftovers before each case. After each case it
 * releases any paused eraser and waits for the cleans pool, so no worker runs on into the next
 * case.
 */
#include "FixtureTree.h"
#include "HeldRemoval.h"
#include "KeptRun.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"
#include "ShredderModel.h"
#include "TestEnvironment.h"
#include "Theme.h"

#include "Safety/PathSafety.h"
#include "Support/Localizer.h"
#include "Support/WorkerPools.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <QThreadPool>

#include <atomic>
#include <tuple>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// An eraser under the test's control: it shreds every item except those
// named "stuck…", may pause after a few items, and reports sizes it is given.
struct ScriptedEraser {
    // The flag the eraser spins on at item pauseAfter. It starts true, which means no pause. The
    // fixture hands in its own flag, so TearDown can release a worker left waiting by a failed
    // assertion.
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(true);
    // Index of the item before which the worker waits for released. -1 matches no index, so there
    // is no pause. With 3, items 0 to 2 finish and report before the wait, which leaves seven
    // items at 3/7.
    int pauseAfter = -1;
    // Bytes added to freedBytes for each item not named "stuck…". With 0, the done screen is
    // expected to show the generic message rather than a size.
    qint64 freedPerItem = 0;

    // Builds the Eraser by copying the flag pointer and both numbers into the lambda. Later
    // changes to pauseAfter or freedPerItem do not reach an eraser already made; only the shared
    // flag stays live.
    ShredderModel::Eraser eraser() const
    {
        return [released = released, pauseAfter = pauseAfter, freed = freedPerItem](
                   const QList<QUrl> &items, const SecureEraser::Gate &, const SecureEraser::Progress &progress) {
            SecureEraser::Result result;
            for (int i = 0; i < items.size(); ++i) {
                // The pause comes before item i is erased or reported, so progress stays at i/size
                // for as long as the worker is held.
                if (i == pauseAfter) {
                    // Polls every 10 ms on the worker thread. The test flips the flag from the GUI
                    // thread when it wants the shred to go on.
                    while (!released->load())
                        QThread::msleep(10);
                }
                // Matches on the file name prefix, so "stuck.txt", "stuck-1.txt" and
                // "stuck-locked.db" all fail and stay listed, while every other item counts as
                // shredded.
                if (items[i].fileName().startsWith(QLatin1String("stuck"))) {
                    result.failed.append(items[i]);
                } else {
                    ++result.shredded;
                    result.freedBytes += freed;
                }
                // Reports after every item, failed or not. For seven items the third report is
                // 3/7, the figure the phase test waits for.
                progress(double(i + 1) / items.size(), items[i].fileName());
            }
            return result;
        };
    }
};

// Fixture shared by every view case. It provides a sandbox home for building picks and a release
// flag that TearDown can flip.
class ShredderViewTest : public ::testing::Test {
protected:
    // Runs before every case, so one case's listed leftovers or interrupted shreds never show on
    // the next case's screen.
    void SetUp() override
    {
        TestEnvironment::reset();
        // The interrupted-shred record is shared across the process, so it is emptied here rather
        // than by the sandbox reset.
        InterruptedShreds::shared().set({});
        // What an earlier case's shred left listed is that case's.
        KeptRun::shredder()->setLeftOver({});
    }
    // Runs even when a failed assertion ends a case early. That is why the release and the pool
    // wait are done here rather than at the end of each case.
    void TearDown() override
    {
        // A failed assertion must not leave a paused eraser holding the pool.
        released->store(true);
        // Waits up to 60 s for the cleans pool to drain, so no worker from this case is still
        // running when the next case resets the sandbox.
        EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
        // Restores the default palette and language, which the cases that loop over looks change.
        Theme::setCurrent(AppPalette::aqua());
        Localizer::shared().set(AppLanguage::en);
    }

    // Loads ShredderView.qml with the model bound as its vm property. The returned Scene carries
    // the root item, the window and any load errors.
    static Scene show(ShredderModel &model)
    {
        return showScreen(QStringLiteral("ShredderView.qml"), {{QStringLiteral("vm"), QVariant::fromValue(&model)}});
    }

    // A shred by `eraser` of what `lay` makes in a fresh sandbox, shown in the
    // dark look, the light one and in Spanish; `check` looks at each, given
    // the suffix of its screenshots.
    template <typename Lay, typename Check>
    void shredInEveryLook(const ShredderModel::Eraser &eraser, Lay lay, Check check)
    {
        // Each tuple holds a palette, a language and the suffix for screenshot names. An empty
        // suffix marks the default dark English look.
        for (const auto &[palette, language, suffix] :
             {std::tuple{&AppPalette::aqua(), AppLanguage::en, ""},
              std::tuple{&AppPalette::light(), AppLanguage::en, "-light"},
              std::tuple{&AppPalette::purple(), AppLanguage::es, "-es"}}) {
            // Each look starts from an empty sandbox, so lay must build its files anew each time.
            TestEnvironment::reset();
            Theme::setCurrent(*palette);
            Localizer::shared().set(language);
            // Every URL passes the safety predicate here, so only the given eraser decides the
            // outcomes.
            ShredderModel model([](const QUrl &) { return true; }, eraser);
            Scene scene = show(model);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            model.addUrls(lay());
            model.shred();
            // Waits only for didShred; check then sees the model and screen as the eraser's result
            // left them.
            ASSERT_TRUE(QTest::qWaitFor([&] { return model.didShred(); }, Nimbral::Test::kHangGuardMs));
            check(model, scene, QLatin1String(suffix));
        }
    }

    // Creates each name as a 70000-byte file under Documents/Private in the sandbox. Returns their
    // URLs in the order given, which is the order the eraser sees them.
    QList<QUrl> picks(const QStringList &names)
    {
        QList<QUrl> urls;
        for (const QString &name : names)
            urls.append(QUrl::fromLocalFile(home.file(QStringLiteral("Documents/Private/") + name, 70000)));
        return urls;
    }

    // Builds files and folders under the sandbox home. Cases that loop over looks call
    // TestEnvironment::reset() before building again.
    FixtureTree home{TestEnvironment::home()};
    // Handed to ScriptedEraser in the phase test, so TearDown can release a worker that a failed
    // assertion left paused.
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(true);
};

// Walks one seven-file pick through every phase in each of the three looks. The phases are empty,
// listed, confirmation cancelled, waiting behind a clean, paused at 3/7, finished with one
// failure, and cleared.
TEST_F(ShredderViewTest, EveryPhaseInEveryLook)
{
    // Collects QML warnings across all three looks; the final check expects none.
    WarningCollector warnings;
    struct Look {
        const AppPalette &palette;
        AppLanguage language;
        const char *suffix;
    };
    for (const Look &look : {Look{AppPalette::aqua(), AppLanguage::en, ""},
                             Look{AppPalette::light(), AppLanguage::en, "-light"},
                             Look{AppPalette::purple(), AppLanguage::es, "-es"}}) {
        TestEnvironment::reset();
        Theme::setCurrent(look.palette);
        Localizer::shared().set(look.language);
        const QString suffix = QLatin1String(look.suffix);
        ScriptedEraser script;
        script.released = released;
        // Set false before the shred, so the worker stops just before item 3.
        released->store(false);
        script.pauseAfter = 3;
        // 1.5 MB per shredded item, so six successes report 9,000,000 freed bytes.
        script.freedPerItem = 1'500'000;
        ShredderModel model([](const QUrl &) { return true; }, script.eraser());
        Scene scene = showScreen(QStringLiteral("ShredderView.qml"), {{QStringLiteral("vm"), QVariant::fromValue(&model)}});
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickItem *root = scene.root;

        // Empty: the shred button is disabled and dimmed.
        QQuickItem *shred = findNamed(root, QStringLiteral("shredButton"));
        ASSERT_TRUE(shred) << warnings.joined().toStdString();
        EXPECT_FALSE(shred->isEnabled());
        // Polled rather than read once, because the opacity may animate toward 0.5 after the model
        // empties.
        EXPECT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(shred->opacity(), 0.5); }, Nimbral::Test::kHangGuardMs));
        EXPECT_TRUE(findNamed(root, QStringLiteral("emptyState"))->isVisible());
        EXPECT_FALSE(findNamed(root, QStringLiteral("doneState"))->isVisible());
        EXPECT_FALSE(findNamed(root, QStringLiteral("clearButton"))->isVisible());
        grab(scene.window.get(), QStringLiteral("shredder-empty%1.png").arg(suffix));

        // Seven picks; stuck-locked.db is item 4 and is the only one ScriptedEraser fails.
        model.addUrls(picks({"tax-return-2025.pdf", "passwords-old.kdbx", "scan of passport (1).jpg", "notes.txt",
                             "stuck-locked.db", "diary.md", "contract-final-final.docx"}));
        ASSERT_EQ(model.count(), 7);
        EXPECT_EQ(findNamed(root, QStringLiteral("shredList"))->property("count").toInt(), 7);
        EXPECT_TRUE(shred->isEnabled());
        EXPECT_TRUE(findNamed(root, QStringLiteral("clearButton"))->isVisible());
        grab(scene.window.get(), QStringLiteral("shredder-list%1.png").arg(suffix));

        // The confirmation names the count; cancelling changes nothing.
        QMetaObject::invokeMethod(shred, "clicked");
        // The click only opens the confirmation. Nothing is erased until confirmShred is clicked.
        EXPECT_TRUE(root->property("confirming").toBool());
        grab(scene.window.get(), QStringLiteral("shredder-confirm%1.png").arg(suffix));
        // The dialog's buttons are looked up under the window's content item rather than under
        // root.
        QMetaObject::invokeMethod(findNamed(scene.window->contentItem(), QStringLiteral("cancelShred")), "clicked");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !root->property("confirming").toBool(); }, Nimbral::Test::kHangGuardMs));
        // Cancelling leaves all seven rows and starts no shred.
        EXPECT_EQ(model.count(), 7);
        EXPECT_FALSE(model.isShredding());

        {
            // Queued behind a clean, the shred says so.
            HeldRemoval clean(WorkerPools::Removal::clean);
            // With a clean held on the removal pool, confirming starts the shred, but it cannot
            // run yet.
            QMetaObject::invokeMethod(shred, "clicked");
            QMetaObject::invokeMethod(findNamed(scene.window->contentItem(), QStringLiteral("confirmShred")), "clicked");
            // isShredding turns true at once, before any progress arrives.
            EXPECT_TRUE(model.isShredding());
            const QString waiting = look.language == AppLanguage::es
                                        ? QStringLiteral("Esperando a que termine la limpieza…")
                                        : QStringLiteral("Waiting for the clean to finish…");
            // Bounded only to guard a hang: the wait lasts as long as the clean.
            ASSERT_TRUE(QTest::qWaitFor([&] { return model.statusText() == waiting; }, 60'000))
                << model.statusText().toStdString();
            // No item has been reported while queued, so the ring reads 0%.
            EXPECT_EQ(findNamed(root, QStringLiteral("percentText"))->property("text").toString(), QStringLiteral("0%"));
            ASSERT_TRUE(waitUntilStill(scene.window.get()));
            grab(scene.window.get(), QStringLiteral("shredder-waiting%1.png").arg(suffix));
        }
        // Leaving the block drops the HeldRemoval, so the shred runs until item 3 and holds. The
        // comparison is exact against the eraser's double(3)/7.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.progress() == 3.0 / 7.0; }, Nimbral::Test::kHangGuardMs));
        // During the shred the button stays disabled but returns to full opacity, unlike the
        // dimmed empty state.
        EXPECT_FALSE(shred->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(shred->opacity(), 1.0); }, Nimbral::Test::kHangGuardMs));
        EXPECT_FALSE(findNamed(root, QStringLiteral("addFilesButton"))->isEnabled());
        QQuickItem *percent = findNamed(root, QStringLiteral("percentText"));
        ASSERT_TRUE(percent);
        EXPECT_TRUE(findNamed(root, QStringLiteral("progressCard"))->isVisible());
        EXPECT_EQ(findNamed(root, QStringLiteral("shredList"))->property("count").toInt(), 0)
            << "no rows while shredding";
        // 3/7 is about 0.4286, and the expected text is 42% rather than 43%.
        EXPECT_EQ(percent->property("text").toString(), QStringLiteral("42%"));
        ASSERT_TRUE(waitUntilStill(scene.window.get())); // the ring settles
        grab(scene.window.get(), QStringLiteral("shredder-shredding%1.png").arg(suffix));

        // Releasing lets items 3 to 6 run. Item 4, stuck-locked.db, fails and the other six are
        // shredded.
        script.released->store(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isShredding(); }, Nimbral::Test::kHangGuardMs));
        // One item could not be shredded: it stays listed and the banner counts it.
        EXPECT_EQ(model.count(), 1);
        EXPECT_TRUE(findNamed(root, QStringLiteral("failureBanner"))->isVisible());
        EXPECT_TRUE(findNamed(root, QStringLiteral("failureLine"))->isVisible());
        const bool spanish = look.language == AppLanguage::es;
        // Six shredded and one untouched, taken from the counts the scripted eraser reported.
        // Spanish uses the singular "intacto" for one.
        const QString totals = spanish ? QStringLiteral("Archivos: 6 triturados, 0 sobrescritos pero no eliminados, 1 intacto.")
                                       : QStringLiteral("Files: 6 shredded, 0 overwritten but not removed, 1 untouched.");
        EXPECT_EQ(findNamed(root, QStringLiteral("fileTotals"))->property("text").toString(), totals);
        grab(scene.window.get(), QStringLiteral("shredder-failed%1.png").arg(suffix));

        // "Clear list" takes the summary with the rows it spoke of: no
        // headline stays to speak of files no longer listed.
        model.clear();
        QQuickItem *done = findNamed(root, QStringLiteral("doneState"));
        ASSERT_TRUE(done);
        // clear() resets didShred as well as the rows, so the done state cannot outlive the list
        // it described.
        EXPECT_FALSE(model.didShred());
        EXPECT_TRUE(QTest::qWaitFor([&] { return findNamed(root, QStringLiteral("emptyState"))->isVisible(); },
                                    Nimbral::Test::kHangGuardMs));
        EXPECT_FALSE(done->isVisible());
        grab(scene.window.get(), QStringLiteral("shredder-cleared%1.png").arg(suffix));
        // Waits for the pool before the next look resets the sandbox under it.
        EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A shred of a folder of a few thousand files shows them going: halfway
// through, the ring stands between 0 and 100 % and the line names the file
// taken on, in the language of the screen.
TEST_F(ShredderViewTest, AFolderShredShowsItsFilesGoing)
{
    // One collector spans every look, so a warning in any look fails the case.
    WarningCollector warnings;
    for (const ScreenLook &look : screenLooks()) {
        SCOPED_TRACE(look.suffix.toStdString());
        TestEnvironment::reset();
        look.apply();
        // 2000 files of 100 bytes each in one folder, named IMG_0000 to IMG_1999.
        for (int i = 0; i < 2000; ++i)
            home.file(QStringLiteral("Documents/Photos/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), 100);
        const QString folder = home.path(QStringLiteral("Documents/Photos"));
        // The hold wraps the real progress callback; the test waits on isHeld() and later calls
        // release() to let the shred finish.
        MidwayHold hold;
        // Real path check and real performShred; only the progress callback goes through the hold.
        ShredderModel model(&PathSafety::isUserContentDeletable,
                            ShredderModel::PickEraser([&hold](const QList<SecureEraser::Pick> &picks,
                                                              const SecureEraser::Gate &gate,
                                                              const SecureEraser::Progress &progress) {
                                // The hold is captured by reference. It is declared before the
                                // model in this iteration, so it outlives the model.
                                return SecureEraser::performShred(picks, gate, hold.wrap(progress));
                            }));
        Scene scene = show(model);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        model.addUrls({QUrl::fromLocalFile(folder)});
        ASSERT_EQ(model.count(), 1);
        model.shred();
        // Read right after shred(), before any report has arrived, so the localized "Starting…" is
        // expected.
        EXPECT_EQ(model.statusText(), look.language == AppLanguage::es ? QStringLiteral("Empezando…") : QStringLiteral("Starting…"));
        // Bounded only to guard a hang.
        ASSERT_TRUE(QTest::qWaitFor([&] { return hold.isHeld() || !model.isShredding(); }, 120'000));
        ASSERT_TRUE(hold.isHeld()) << "no report inside the folder";
        // The report it is held in is the last one: the screen comes to it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.progress() >= 0.3; }, 20'000)) << model.progress();
        QQuickItem *percent = findNamed(scene.root, QStringLiteral("percentText"));
        ASSERT_TRUE(percent);
        // The text reads like "47%"; chopped(1) drops the percent sign before toInt.
        const int shown = percent->property("text").toString().chopped(1).toInt();
        EXPECT_GE(shown, 30);
        EXPECT_LE(shown, 70);
        // Builds the expected line from the same localized key, with a pattern in place of the
        // file name, so the check holds in every language. For example, it matches IMG_0123.jpg.
        const QString line = Localizer::shared().format(QStringLiteral("shred.shredding"), QList<FormatArg>{QStringLiteral("IMG_\\d{4}.jpg")});
        // Anchored, so the whole status line must match, not just a part of it.
        const QRegularExpression named(QRegularExpression::anchoredPattern(line));
        EXPECT_TRUE(named.match(model.statusText()).hasMatch()) << model.statusText().toStdString();
        // The status must also be on screen, not only in the model.
        EXPECT_TRUE(shownTexts(scene.root).contains(model.statusText()));
        ASSERT_TRUE(waitUntilStill(scene.window.get()));
        grab(scene.window.get(), QStringLiteral("shredder-folder-going%1.png").arg(look.suffix));

        // Lets the remaining files go; the wait below allows up to 120 s for them.
        hold.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.didShred(); }, 120'000));
        EXPECT_EQ(model.count(), 0);
        // The real eraser removed the picked folder itself, not only its files.
        EXPECT_FALSE(QFile::exists(folder));
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// 400 picks in one list: only rows near the viewport should be instantiated, yet the last row must
// still be reachable.
TEST_F(ShredderViewTest, ALongPickBuildsOnlyTheRowsOnScreen)
{
    WarningCollector warnings;
    ScriptedEraser script;
    ShredderModel model([](const QUrl &) { return true; }, script.eraser());
    Scene scene = show(model);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QStringList names;
    for (int i = 0; i < 400; ++i)
        names.append(QStringLiteral("file-%1.txt").arg(i));
    // 400 files of 70000 bytes each, named file-0.txt to file-399.txt.
    model.addUrls(picks(names));
    ASSERT_EQ(model.count(), 400);
    auto *list = qobject_cast<QQuickItem *>(findNamed(scene.root, QStringLiteral("shredList")));
    ASSERT_TRUE(list);
    // Grabbing renders a frame, so the list lays out and builds its delegates before they are
    // counted.
    grab(scene.window.get());
    EXPECT_EQ(list->property("count").toInt(), 400);
    int rows = 0;
    // Row delegates are told apart from other children of the content item by having an itemTitle
    // property. isValid adds 1 for each one.
    for (QQuickItem *item : list->property("contentItem").value<QQuickItem *>()->childItems())
        rows += item->property("itemTitle").isValid();
    EXPECT_GT(rows, 0);
    // Fewer than 40 built rows out of 400 shows that off-screen rows are not created.
    EXPECT_LT(rows, 40) << "rows far off screen are not built";
    // The last row is reachable by scrolling.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    grab(scene.window.get());
    bool lastShown = false;
    for (QQuickItem *item : list->property("contentItem").value<QQuickItem *>()->childItems())
        lastShown |= item->property("itemTitle").toString() == QStringLiteral("file-399.txt");
    EXPECT_TRUE(lastShown);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// An all-clean shred says what was erased, or says it generically when
// nothing measurable was freed.
TEST_F(ShredderViewTest, AnAllCleanShredShowsTheDoneText)
{
    // Each case pairs a freed size per item with the done message expected for it.
    const struct {
        qint64 freedPerItem;
        QString message;
    } cases[] = {
        {0, Localizer::shared().L(QStringLiteral("shred.done.generic"))},
        {2'000'000, Localizer::shared().format(QStringLiteral("shred.done.message"),
                                               QList<FormatArg>{Localizer::shared().formatBytes(4'000'000)})},
    };
    // Fresh sandbox, collector and model per case, so a warning is charged to the case that raised
    // it.
    for (const auto &c : cases) {
        TestEnvironment::reset();
        WarningCollector warnings;
        ScriptedEraser script;
        script.freedPerItem = c.freedPerItem;
        ShredderModel model([](const QUrl &) { return true; }, script.eraser());
        Scene scene = show(model);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        model.addUrls(picks({"a.txt", "b.txt"}));
        model.shred();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.didShred(); }, Nimbral::Test::kHangGuardMs));
        QQuickItem *done = findNamed(scene.root, QStringLiteral("doneState"));
        ASSERT_TRUE(done);
        EXPECT_TRUE(done->isVisible());
        EXPECT_EQ(done->property("title").toString(), Localizer::shared().L(QStringLiteral("shred.done.title")));
        EXPECT_EQ(done->property("message").toString(), c.message);
        // Neither a.txt nor b.txt starts with "stuck", so no banner shows.
        EXPECT_FALSE(findNamed(scene.root, QStringLiteral("failureBanner"))->isVisible());
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// The banner after a shred reads right for one item and for many, in both
// languages: no "1 of 1 items", no "1 intactos".
TEST_F(ShredderViewTest, TheBannerCountsReadRightForOneAndForMany)
{
    // Per case: the picks, then the expected summary, totals and still-listed line in English and
    // Spanish.
    const struct {
        QStringList picks;
        const char *english, *englishTotals;
        const char *spanish, *spanishTotals;
        const char *englishListed, *spanishListed;
    } cases[] = {
        {{"stuck.txt"},
         "The item was not securely erased.", "Files: 0 shredded, 0 overwritten but not removed, 1 untouched.",
         "El elemento no se borró de forma segura.", "Archivos: 0 triturados, 0 sobrescritos pero no eliminados, 1 intacto.",
         "It stays listed below until you remove it or Nimbral closes.",
         "Sigue en la lista de abajo hasta que lo quites o se cierre Nimbral."},
        {{"a.txt", "b.txt", "stuck.txt"},
         "1 of 3 items was not securely erased.", "Files: 2 shredded, 0 overwritten but not removed, 1 untouched.",
         "1 de 3 elementos no se borró de forma segura.",
         "Archivos: 2 triturados, 0 sobrescritos pero no eliminados, 1 intacto.",
         "It stays listed below until you remove it or Nimbral closes.",
         "Sigue en la lista de abajo hasta que lo quites o se cierre Nimbral."},
        {{"a.txt", "stuck-1.txt", "stuck-2.txt"},
         "2 of 3 items were not securely erased.", "Files: 1 shredded, 0 overwritten but not removed, 2 untouched.",
         "2 de 3 elementos no se borraron de forma segura.",
         "Archivos: 1 triturado, 0 sobrescritos pero no eliminados, 2 intactos.",
         "They stay listed below until you remove them or Nimbral closes.",
         "Siguen en la lista de abajo hasta que los quites o se cierre Nimbral."},
    };
    // One failing item checks the singular forms. Three picks with one or two failures check "1 of
    // 3 … was" against "2 of 3 … were".
    for (const auto &c : cases) {
        // Each case runs once per language, each time with a fresh sandbox and model.
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
            TestEnvironment::reset();
            Localizer::shared().set(language);
            const bool spanish = language == AppLanguage::es;
            WarningCollector warnings;
            ScriptedEraser script;
            ShredderModel model([](const QUrl &) { return true; }, script.eraser());
            Scene scene = show(model);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            model.addUrls(picks(c.picks));
            model.shred();
            // Waits for both flags, so the banner is read only after the shred has fully ended.
            ASSERT_TRUE(QTest::qWaitFor([&] { return model.didShred() && !model.isShredding(); }, Nimbral::Test::kHangGuardMs));
            EXPECT_TRUE(findNamed(scene.root, QStringLiteral("failureBanner"))->isVisible());
            EXPECT_EQ(findNamed(scene.root, QStringLiteral("failureSummary"))->property("text").toString(),
                      QString::fromUtf8(spanish ? c.spanish : c.english));
            EXPECT_EQ(findNamed(scene.root, QStringLiteral("fileTotals"))->property("text").toString(),
                      QString::fromUtf8(spanish ? c.spanishTotals : c.englishTotals));
            QQuickItem *listed = findNamed(scene.root, QStringLiteral("stillListed"));
            ASSERT_TRUE(listed);
            EXPECT_EQ(listed->property("text").toString(), QString::fromUtf8(spanish ? c.spanishListed : c.englishListed));
            // Screenshot names carry the pick count and "-es" for Spanish.
            grab(scene.window.get(), QStringLiteral("shredder-banner-%1%2.png")
                                         .arg(c.picks.size())
                                         .arg(spanish ? QStringLiteral("-es") : QString()));
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        }
    }
}

// In the real window with the real eraser: a file is picked, its folder is
// swapped for a link to another folder, and Shred is pressed and confirmed.
// The file behind the link, never picked, is intact, and the row left says
// why the pick was not shredded.
TEST_F(ShredderViewTest, AFolderSwappedForALinkAfterThePickLeavesTheOtherFileAndTheRowSaysWhy)
{
    WarningCollector warnings;
    // 30000 random bytes, kept here to compare with what is read back from the file behind the
    // link.
    const QByteArray theirs = randomBytes(30000, 21);
    const QString picked = home.fileWithContent(QStringLiteral("Documents/Project/notes.txt"), randomBytes(8000, 20));
    const QString shared = home.fileWithContent(QStringLiteral("Documents/Shared/notes.txt"), theirs);
    // Constructed with no safety predicate or eraser passed in.
    ShredderModel model;
    Scene scene = show(model);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    model.addUrls({QUrl::fromLocalFile(picked)});
    ASSERT_EQ(model.count(), 1);

    // Moves the picked file's folder aside after the pick, so the picked path no longer names the
    // file that was chosen.
    ASSERT_EQ(::rename(QFile::encodeName(home.path(QStringLiteral("Documents/Project"))).constData(),
                       QFile::encodeName(home.path(QStringLiteral("Documents/Project-old"))).constData()),
              0);
    // Documents/Project now links to Documents/Shared, so the picked path
    // Documents/Project/notes.txt resolves to the other file.
    home.symlink(QStringLiteral("Documents/Project"), home.path(QStringLiteral("Documents/Shared")));
    QQuickItem *shred = findNamed(scene.root, QStringLiteral("shredButton"));
    ASSERT_TRUE(shred);
    QMetaObject::invokeMethod(shred, "clicked");
    QMetaObject::invokeMethod(findNamed(scene.window->contentItem(), QStringLiteral("confirmShred")), "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.didShred() && !model.isShredding(); }, Nimbral::Test::kHangGuardMs));

    QFile file(shared);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file reached through the link keeps every byte.
    EXPECT_EQ(file.readAll(), theirs);
    // The file actually picked survives too, under the renamed folder.
    EXPECT_TRUE(QFile::exists(home.path(QStringLiteral("Documents/Project-old/notes.txt"))));
    EXPECT_TRUE(findNamed(scene.root, QStringLiteral("failureBanner"))->isVisible());
    QQuickItem *line = nullptr;
    // Polled because the line may be created after the banner shows. The assignment inside the
    // lambda keeps the item it found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (line = findNamed(scene.root, QStringLiteral("failureLine"))); }, Nimbral::Test::kHangGuardMs));
    EXPECT_TRUE(line->isVisible());
    // The expected line is the untouched message filled with the changed-since-picked reason.
    EXPECT_EQ(line->property("text").toString(),
              Localizer::shared().format(QStringLiteral("shred.failed.untouched"),
                                         QList<FormatArg>{Localizer::shared().L(
                                             QStringLiteral("shred.why.changedSincePicked"))}));
    grab(scene.window.get(), QStringLiteral("shredder-swapped.png"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// Rows after a shred whose files met each of the three ends, in every look.
TEST_F(ShredderViewTest, OutcomeRowsInEveryLook)
{
    WarningCollector warnings;
    // Fabricates one report per item without touching disk. Item 0 was overwritten but its name
    // was not given back, item 1 is untouched as notInPlace, and item 2, a folder, mixes every
    // outcome.
    const ShredderModel::Eraser eraser = [](const QList<QUrl> &items, const SecureEraser::Gate &,
                                            const SecureEraser::Progress &progress) {
        SecureEraser::Result result;
        for (qsizetype i = 0; i < items.size(); ++i) {
            SecureEraser::ItemReport report;
            report.url = items[i];
            if (i == 0) {
                report.overwrittenFiles = 1;
                // The overwritten file's path is the pick itself.
                report.keptPath = items[i].toLocalFile();
                // Its name could not be given back.
                report.leftAside = {{items[i].adjusted(QUrl::RemoveFilename).toLocalFile()
                                         + QStringLiteral(".shredding-00112233445566778899aabb"),
                                     items[i].fileName()}};
            } else if (i == 1) {
                report.untouchedFiles = 1;
                report.reason = SecureEraser::Untouched::notInPlace;
            } else {
                // A folder report counts files: 41 shredded, 1 overwritten and 2 untouched, plus 1
                // partly erased at app.log.
                report.shreddedFiles = 41;
                report.overwrittenFiles = 1;
                report.untouchedFiles = 2;
                report.reason = SecureEraser::Untouched::otherNames;
                report.keptPath = items[i].toLocalFile() + QStringLiteral("/locked/notes.txt");
                report.partlyErasedFiles = 1;
                report.partlyErasedPath = items[i].toLocalFile() + QStringLiteral("/app.log");
            }
            // All three are marked failed, so all three rows stay; the check expects count 3.
            result.failed.append(items[i]);
            result.items.append(report);
            progress(double(i + 1) / double(items.size()), items[i].fileName());
        }
        // A leftover from an earlier shred; the check expects it in leftBeforeNote.
        result.leftBefore = {{QDir::homePath() + QStringLiteral("/Documents/Drafts/.shredding-0123456789abcdef01234567"),
                              QStringLiteral("draft.txt")}};
        return result;
    };
    shredInEveryLook(
        eraser,
        [&] {
            // Two files and one directory, matching items 0 to 2 of the fabricated reports.
            return QList<QUrl>{QUrl::fromLocalFile(home.file(QStringLiteral("Documents/Private/locked.txt"), 7000)),
                               QUrl::fromLocalFile(home.file(QStringLiteral("Documents/Private/on-btrfs.img"), 90000)),
                               QUrl::fromLocalFile(home.dir(QStringLiteral("Documents/Private/Old taxes")))};
        },
        [&](const ShredderModel &model, const Scene &scene, QLatin1String suffix) {
            EXPECT_EQ(model.count(), 3);
            EXPECT_TRUE(findNamed(scene.root, QStringLiteral("failureBanner"))->isVisible());
            EXPECT_TRUE(findNamed(scene.root, QStringLiteral("leftBeforeNote"))->isVisible());
            grab(scene.window.get(), QStringLiteral("shredder-outcomes%1.png").arg(suffix));
        });
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A shred that could not start says why above the list, and a file whose
// folder the last look did not find is named, in every look.
TEST_F(ShredderViewTest, AShredThatDidNotStartAndAFolderNotFoundAreNamedInEveryLook)
{
    WarningCollector warnings;
    // The record path the fabricated error names; the expected summary quotes it.
    const QString record = QDir::homePath() + QStringLiteral("/.local/state/Nimbral/shredding");
    const ShredderModel::Eraser eraser = [&](const QList<QUrl> &items, const SecureEraser::Gate &,
                                             const SecureEraser::Progress &progress) {
        SecureEraser::Result result;
        for (qsizetype i = 0; i < items.size(); ++i) {
            SecureEraser::ItemReport report;
            report.url = items[i];
            // Each item is untouched for want of a record.
            report.reason = SecureEraser::Untouched::noRecord;
            report.untouchedFiles = 1;
            result.failed.append(items[i]);
            result.items.append(report);
            progress(double(i + 1) / double(items.size()), items[i].fileName());
        }
        // EISDIR as the record error; the expected summary pairs it with the shred.record.isFolder
        // text.
        result.recordError = EISDIR;
        result.recordPath = record;
        // A leftover on another volume; the note must name its original file, 2019.pdf.
        result.leftBefore = {{QStringLiteral("/media/usb/Taxes/.shredding-0123456789abcdef01234567"),
                              QStringLiteral("2019.pdf"), true}};
        return result;
    };
    shredInEveryLook(
        eraser,
        [&] {
            return QList<QUrl>{QUrl::fromLocalFile(home.file(QStringLiteral("Documents/Private/letter.txt"), 7000))};
        },
        [&](const ShredderModel &, const Scene &scene, QLatin1String suffix) {
            QQuickItem *summary = findNamed(scene.root, QStringLiteral("failureSummary"));
            ASSERT_TRUE(summary);
            EXPECT_TRUE(summary->isVisible());
            // The summary is expected to be the not-started text filled with the record path and
            // its reason.
            EXPECT_EQ(summary->property("text").toString(),
                      Localizer::shared().format(
                          QStringLiteral("shred.result.notStarted"),
                          QList<FormatArg>{record, Localizer::shared().L(QStringLiteral("shred.record.isFolder"))}));
            QQuickItem *note = findNamed(scene.root, QStringLiteral("leftBeforeNote"));
            ASSERT_TRUE(note);
            EXPECT_TRUE(note->isVisible());
            // Checked by containment only, so the note's surrounding wording may differ by
            // language.
            EXPECT_TRUE(note->property("text").toString().contains(QStringLiteral("2019.pdf")));
            grab(scene.window.get(), QStringLiteral("shredder-not-started%1.png").arg(suffix));
        });
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// The confirmation names what it will destroy and opens with the keyboard on
// Cancel every time, also after Tab moved it to Shred and Escape closed it:
// a second Space must never shred.
// Rows kept only to tell how their shred ended (a file removed while another
// program had it open, a folder removed while one of its files was written,
// a pick gone before the shred) are no picks: no button counts them, no
// confirmation names them, no later shred takes them, and their warnings stay
// until the user removes the rows. The screen says how long they stay.
TEST_F(ShredderViewTest, RowsKeptToTellAnOutcomeAreNoPicks)
{
    WarningCollector warnings;
    struct Look {
        const AppPalette &palette;
        AppLanguage language;
        const char *suffix;
    };
    for (const Look &look : {Look{AppPalette::aqua(), AppLanguage::en, ""},
                             Look{AppPalette::light(), AppLanguage::en, "-light"},
                             Look{AppPalette::purple(), AppLanguage::es, "-es"}}) {
        SCOPED_TRACE(look.suffix);
        TestEnvironment::reset();
        Theme::setCurrent(look.palette);
        Localizer::shared().set(look.language);
        const Localizer &l = Localizer::shared();
        // Shared, so the eraser copied into the model can record each call's pick names for the
        // test to read.
        auto erased = std::make_shared<QList<QStringList>>();
        // Fabricates outcomes by name. log.txt is removed but partly erased, since python3 had it
        // open. Drafts is removed with one partly erased file. gone.txt is untouched as missing,
        // and anything else is untouched as notInPlace.
        const ShredderModel::PickEraser eraser = [erased](const QList<SecureEraser::Pick> &picks,
                                                          const SecureEraser::Gate &, const SecureEraser::Progress &) {
            SecureEraser::Result result;
            QStringList names;
            for (const SecureEraser::Pick &pick : picks) {
                names.append(pick.url.fileName());
                SecureEraser::ItemReport report;
                report.url = pick.url;
                const QString name = pick.url.fileName();
                if (name == QLatin1String("log.txt")) {
                    report.removed = true;
                    report.shreddedFiles = 1;
                    report.partlyErasedFiles = 1;
                    report.partlyErasedWhy = SecureEraser::NotFullyErased::openElsewhere;
                    report.partlyErasedBy = QStringLiteral("python3");
                    report.partlyErasedPath = pick.url.toLocalFile();
                } else if (name == QLatin1String("Drafts")) {
                    report.removed = true;
                    report.shreddedFiles = 3;
                    report.partlyErasedFiles = 1;
                    report.partlyErasedPath = pick.url.toLocalFile() + QStringLiteral("/notes.txt");
                } else if (name == QLatin1String("gone.txt")) {
                    report.untouchedFiles = 1;
                    report.reason = SecureEraser::Untouched::missing;
                } else {
                    report.untouchedFiles = 1;
                    report.reason = SecureEraser::Untouched::notInPlace;
                }
                // Every pick is marked failed, so all four rows stay after the shred.
                result.failed.append(pick.url);
                result.items.append(report);
            }
            erased->append(names);
            return result;
        };
        ShredderModel model([](const QUrl &) { return true; }, eraser);
        Scene scene = show(model);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        const QString stuck = home.file(QStringLiteral("Documents/Private/stuck.txt"), 7000);
        // The Drafts entry is the folder: section(…, 0, -2) drops the last path segment, a.txt,
        // from the created file's path.
        model.addUrls({QUrl::fromLocalFile(home.file(QStringLiteral("Documents/Private/log.txt"), 70000)),
                       QUrl::fromLocalFile(home.file(QStringLiteral("Documents/Private/Drafts/a.txt"), 9000)
                                               .section(QLatin1Char('/'), 0, -2)),
                       QUrl::fromLocalFile(home.file(QStringLiteral("Documents/Private/gone.txt"), 500)),
                       QUrl::fromLocalFile(stuck)});
        ASSERT_EQ(model.count(), 4);
        model.shred();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.didShred() && !model.isShredding(); }, kHangGuardMs));
        // Still four rows after the shred: three keep their outcome and stuck.txt remains a pick.
        ASSERT_EQ(model.count(), 4);
        QStringList told;
        // Rows 0 to 2 are the told rows. Their texts are kept to compare after later shreds.
        for (int row = 0; row < 3; ++row)
            told.append(model.fileList()->index(row).data(ShredderFileList::FailureTextRole).toString());
        EXPECT_EQ(told[0], l.format(QStringLiteral("shred.failed.openElsewhereBy"),
                                    QList<FormatArg>{home.path(QStringLiteral("Documents/Private/log.txt")),
                                                     QStringLiteral("python3")}));

        // Only the untouched file is offered, by the button and by the question.
        EXPECT_EQ(model.pickCount(), 1);
        QQuickItem *shredButton = findNamed(scene.root, QStringLiteral("shredButton"));
        ASSERT_TRUE(shredButton);
        EXPECT_EQ(shredButton->property("text").toString(),
                  l.format(QStringLiteral("shred.cta"), QList<FormatArg>{l.formatBytes(model.files()[3].size)}));
        EXPECT_TRUE(shredButton->isEnabled());
        QQuickItem *stillListed = findNamed(scene.root, QStringLiteral("stillListed"));
        ASSERT_TRUE(stillListed);
        EXPECT_EQ(stillListed->property("text").toString(), l.L(QStringLiteral("shred.result.listed")));
        if (look.language == AppLanguage::en) {
            EXPECT_EQ(stillListed->property("text").toString(),
                      QStringLiteral("They stay listed below until you remove them or Nimbral closes."));
        }
        grab(scene.window.get(), QStringLiteral("shredder-kept-rows%1.png").arg(QLatin1String(look.suffix)));
        // Opens the confirmation through the root property rather than the button.
        scene.root->setProperty("confirming", true);
        QQuickWindow *window = scene.window.get();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QQuickItem *names = findNamed(window->contentItem(), QStringLiteral("confirmNames"));
            return names && names->isVisible();
        }, kHangGuardMs));
        EXPECT_EQ(shownTexts(findNamed(window->contentItem(), QStringLiteral("confirmNames"))),
                  QStringList{QStringLiteral("stuck.txt")});
        EXPECT_EQ(findNamed(window->contentItem(), QStringLiteral("confirmQuestion"))->property("text").toString(),
                  l.format(l.countedKey(QStringLiteral("shred.confirm.title"), 1), QList<FormatArg>{1}));
        grab(window, QStringLiteral("shredder-kept-rows-confirm%1.png").arg(QLatin1String(look.suffix)));
        scene.root->setProperty("confirming", false);

        // A second shred takes the untouched file alone; the warnings stay.
        model.shred();
        // erased gains one entry per eraser call, so a size of 2 means the second shred reached
        // the eraser.
        ASSERT_TRUE(QTest::qWaitFor([&] { return erased->size() == 2 && !model.isShredding(); }, kHangGuardMs));
        // The second call was given stuck.txt alone.
        EXPECT_EQ(erased->at(1), QStringList{QStringLiteral("stuck.txt")});
        ASSERT_EQ(model.count(), 4);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(model.fileList()->index(row).data(ShredderFileList::FailureTextRole).toString(), told[row]) << row;

        // With the untouched file taken off the list, there is nothing to shred.
        model.remove(3);
        // remove(3) takes off stuck.txt; the three told rows are no picks.
        EXPECT_EQ(model.pickCount(), 0);
        EXPECT_FALSE(shredButton->isEnabled());
        // With no picks, shred() does not start.
        model.shred();
        EXPECT_FALSE(model.isShredding());
        // Waits for the pool and flushes events, so a shred that had wrongly started would have
        // reached erased before the count is checked.
        ASSERT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
        QCoreApplication::processEvents();
        EXPECT_EQ(erased->size(), 2);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(model.fileList()->index(row).data(ShredderFileList::FailureTextRole).toString(), told[row]) << row;

        // A told row holds no place: a new file there is a new pick.
        home.file(QStringLiteral("Documents/Private/gone.txt"), 800);
        // After remove(3) three told rows remain. Adding gone.txt again makes a fourth row and one
        // pick, even though a told row already has that path.
        model.addUrls({QUrl::fromLocalFile(home.path(QStringLiteral("Documents/Private/gone.txt")))});
        EXPECT_EQ(model.count(), 4);
        EXPECT_EQ(model.pickCount(), 1);
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(ShredderViewTest, TheConfirmationStartsOnCancelAndNamesThePicks)
{
    WarningCollector warnings;
    // Default ScriptedEraser: no pause and no freed bytes.
    ShredderModel model([](const QUrl &) { return true; }, ScriptedEraser{}.eraser());
    Scene scene = show(model);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickWindow *window = scene.window.get();
    // Key clicks go to the active window, so it is activated first.
    window->requestActivate();
    model.addUrls(picks({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt"}));
    QQuickItem *shredButton = findNamed(scene.root, QStringLiteral("shredButton"));
    ASSERT_TRUE(shredButton);
    // Three openings in a row: Cancel must take focus each time, including after the previous
    // opening left focus on Shred.
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        // Focus as if by Tab, then Space presses the button as a keyboard user would.
        shredButton->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        QQuickItem *cancel = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            cancel = findNamed(window->contentItem(), QStringLiteral("cancelShred"));
            return cancel && cancel->isVisible() && scene.root->property("confirming").toBool();
        }, Nimbral::Test::kHangGuardMs));
        EXPECT_TRUE(cancel->hasActiveFocus());
        const QStringList texts = shownTexts(findNamed(window->contentItem(), QStringLiteral("confirmNames")));
        // Seven picks show five names and a count of the rest: 7 − 5 = 2.
        EXPECT_EQ(texts, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
                                      QStringLiteral("d.txt"), QStringLiteral("e.txt"), QStringLiteral("and 2 more")}));
        if (opening == 1)
            grab(window, QStringLiteral("shredder-confirm.png"));
        // Tab moves from Cancel to Shred; Escape then closes the dialog without shredding.
        QTest::keyClick(window, Qt::Key_Tab);
        EXPECT_TRUE(findNamed(window->contentItem(), QStringLiteral("confirmShred"))->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.root->property("confirming").toBool(); }, Nimbral::Test::kHangGuardMs));
    }
    // After three openings, all seven rows remain and no shred ran.
    EXPECT_EQ(model.count(), 7);
    EXPECT_FALSE(model.isShredding());
    EXPECT_FALSE(model.didShred());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A picked folder is shown as a folder, and the confirmation says it is one
// and how many files go with it, in every look; a file keeps the file's icon.
TEST_F(ShredderViewTest, AFolderIsShownAndConfirmedAsAFolder)
{
    for (const ScreenLook &look : screenLooks()) {
        SCOPED_TRACE(look.suffix.toStdString());
        TestEnvironment::reset();
        look.apply();
        WarningCollector warnings;
        // 12 files of 10 bytes in a subfolder; the folder line counts them through sub.
        for (int i = 0; i < 12; ++i)
            home.file(QStringLiteral("Documents/shredme/sub/f%1.bin").arg(i), 10);
        const QString file = home.file(QStringLiteral("Documents/note.txt"), 10);
        ShredderModel model([](const QUrl &) { return true; }, ScriptedEraser{}.eraser());
        Scene scene = show(model);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickWindow *window = scene.window.get();
        window->requestActivate();
        model.addUrls({QUrl::fromLocalFile(home.path(QStringLiteral("Documents/shredme"))), QUrl::fromLocalFile(file)});
        // Waits for both rows to be built, one kind icon each.
        ASSERT_TRUE(waitUntil([&] { return itemsNamed(scene.root, QStringLiteral("kindIcon")).size() == 2; }));
        QStringList icons;
        for (QQuickItem *icon : itemsNamed(scene.root, QStringLiteral("kindIcon")))
            icons.append(icon->property("name").toString());
        // Sorted because row order does not matter to this check.
        std::sort(icons.begin(), icons.end());
        EXPECT_EQ(icons, (QStringList{QStringLiteral("doc.fill"), QStringLiteral("folder.fill")}));
        scene.root->setProperty("confirming", true);
        QQuickItem *names = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            names = findNamed(window->contentItem(), QStringLiteral("confirmNames"));
            return names && names->isVisible();
        }));
        const QStringList texts = shownTexts(names);
        // The expected line differs by language in punctuation as well as wording.
        const QString folderLine = look.language == AppLanguage::es ? QStringLiteral("shredme: carpeta con 12 archivos")
                                                                    : QStringLiteral("shredme \u2014 folder with 12 files");
        EXPECT_TRUE(texts.contains(folderLine)) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("note.txt"))) << texts.join(u'|').toStdString();
        // Waits for the dialog's animations, so the screenshot shows it settled.
        ASSERT_TRUE(waitForAnimations());
        grab(window, "shredder-confirm-folder" + look.suffix + ".png");
        scene.root->setProperty("confirming", false);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// A shred confirmed by keys takes the shred button away with the list: the
// keys go on at Add Files, which reads what the shred did before its name.
TEST_F(ShredderViewTest, AShredConfirmedByKeysIsHeardWhereTheKeysGoOn)
{
    WarningCollector warnings;
    ShredderModel model([](const QUrl &) { return true; }, ScriptedEraser{}.eraser());
    Scene scene = show(model);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickWindow *window = scene.window.get();
    window->requestActivate();
    model.addUrls(picks({"a.txt", "b.txt"}));
    QQuickItem *shredButton = findNamed(scene.root, QStringLiteral("shredButton"));
    ASSERT_TRUE(shredButton);
    shredButton->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    QQuickItem *confirm = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        confirm = findNamed(window->contentItem(), QStringLiteral("confirmShred"));
        return confirm && confirm->isVisible();
    }, Nimbral::Test::kHangGuardMs));
    // The dialog opens on Cancel; Tab moves focus to Shred.
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(confirm->hasActiveFocus());
    // Space on Shred confirms, and the shred runs.
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.didShred() && !model.isShredding(); }, Nimbral::Test::kHangGuardMs));
    QQuickItem *addFiles = findNamed(scene.root, QStringLiteral("addFilesButton"));
    ASSERT_TRUE(addFiles);
    // With the list gone, so is the shred button; focus is expected to move to Add Files.
    ASSERT_TRUE(QTest::qWaitFor([&] { return addFiles->hasActiveFocus(); }, Nimbral::Test::kHangGuardMs)) << "the keys go on at Add Files";
    // Accessibility must be active before an interface can be queried.
    QAccessible::setActive(true);
    // Add Files' description is expected to carry the done title, so a screen reader hears the
    // result there.
    const QString description = QAccessible::queryAccessibleInterface(addFiles)->text(QAccessible::Description);
    EXPECT_TRUE(description.contains(Localizer::shared().L(QStringLiteral("shred.done.title")))) << description.toStdString();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A pick inside a listed folder is left out, and the screen says why, in the
// interface's language.
TEST_F(ShredderViewTest, APickInsideAListedFolderSaysWhyItWasLeftOut)
{
    WarningCollector warnings;
    ShredderModel model([](const QUrl &) { return true; }, ScriptedEraser{}.eraser());
    // Spanish is set before the screen is shown, so it loads in Spanish.
    Localizer::shared().set(AppLanguage::es);
    Scene scene = show(model);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    // picks() creates a.txt, and with it the Private folder that is added next.
    const QList<QUrl> files = picks({"a.txt"});
    model.addUrls({QUrl::fromLocalFile(home.path(QStringLiteral("Documents/Private")))});
    QQuickItem *note = findNamed(scene.root, QStringLiteral("addNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    // Adding the folder alone shows the added note naming it.
    EXPECT_EQ(note->property("text").toString(), QStringLiteral("Añadido a la lista: Private"));
    model.addUrls(files);
    // Still one row: the file inside the listed folder is left out.
    EXPECT_EQ(model.count(), 1);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->property("text").toString(),
              QStringLiteral("No se ha añadido: a.txt está dentro de Private, que ya está en la lista."));
    grab(scene.window.get(), QStringLiteral("shredder-nested-note.png"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
