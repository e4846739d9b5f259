/*
 * Drives the duplicates screen through the QML harness for each look, with a view model whose scan
 * and removal services are replaced by futures run on the scan and clean pools. The binary
 * semaphore `release` starts at zero, so a fake scan or removal can block midway until a test, or
 * TearDown, releases it. TearDown releases it before waiting for both pools. manyGroups builds
 * synthetic groups, and the last tests use real fixture files with the default services. The
 * checks read visibility of named items, shown texts, accessible names and descriptions, and grab
 * pictures of each state.
 */
#include "DuplicatesViewModel.h"

#include "FixtureTree.h"
#include "ChosenFolders.h"
#include "Platform/UserLocations.h"
#include "QmlTestHarness.h"
#include "Scanning/DuplicateScanner.h"
#include "ScreenLooks.h"
#include "Support/FS.h"
#include "Support/Localizer.h"
#include "Support/WorkerPools.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtConcurrent>

#include <algorithm>
#include <semaphore>
#include <utility>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// `count` groups of two to forty copies, with long names and folders, as a
// large home would give them: 500 groups hold 10,000 files.
// Lets the phase fade-ins finish before a picture is taken.
void settleFor(int ms)
{
    // The predicate is never true, so this always waits the full `ms` through waitUntil before
    // returning.
    waitUntil([] { return false; }, ms);
}

QList<DuplicateGroup> manyGroups(int count)
{
    QList<DuplicateGroup> groups;
    for (int g = 0; g < count; ++g) {
        // Sizes fall with g: g = 0 gives 4,001,000,000, g = 1 gives 2,001,000,000, and g = 499
        // gives 9,000,000. Group 0 is therefore the largest.
        const qint64 size = qint64(4'000'000'000) / (g + 1) + 1'000'000;
        DuplicateGroup group{QUuid::createUuid(), size, {}, false};
        // Even groups have 2 copies and odd groups 38. For 500 groups that is 250 × 2 + 250 × 38 =
        // 10,000 files, which the first test asserts.
        const int copies = g % 2 == 0 ? 2 : 38;
        for (int c = 0; c < copies; ++c) {
            const QString folder = TestEnvironment::home()
                + QStringLiteral("/Projects/Client %1/Exports/Round %2/Very long folder name to show the head elided")
                      .arg(g % 13)
                      .arg(c);
            const QString name = QStringLiteral("Holiday video %1 — final master copy (edited).mov").arg(g);
            // The last field is c != 0, so every copy except the first starts ticked for removal.
            // All copies in a group share one name and differ only in folder.
            group.files.append({QUuid::createUuid(), QUrl::fromLocalFile(folder + "/" + name), name, size, QDateTime(),
                                c != 0});
        }
        groups.append(group);
    }
    return groups;
}


int totalFiles(const QList<DuplicateGroup> &groups)
{
    int n = 0;
    for (const DuplicateGroup &g : groups)
        n += int(g.files.size());
    return n;
}

class DuplicatesScreenTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
    void TearDown() override
    {
        // Releasing first lets a fake scan or removal still blocked on the semaphore return, so
        // the pools can drain within the 60-second waits.
        release.release();
        EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
        EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
        screenLooks().first().apply();
    }

    // A view model whose scan finds `found` (or blocks until released) and
    // whose removal refuses the files in `refusing`.
    std::unique_ptr<DuplicatesViewModel> makeVm(QList<DuplicateGroup> found, bool blocks = false,
                                                QList<QUrl> refusing = {}, bool cleanBlocks = false,
                                                QList<QUrl> deleting = {})
    {
        DuplicatesViewModel::Services s = DuplicatesViewModel::defaultServices();
        // Root and minimum size are ignored. A blocking scan reports 0.37 with a long status line,
        // then waits on `release` before returning `found`.
        s.scan = [this, found, blocks](const QUrl &, qint64, ProgressCallback onProgress) {
            return QtConcurrent::run(WorkerPools::scans(), [this, found, blocks, onProgress] {
                if (blocks) {
                    onProgress({0.37, QStringLiteral("Comparing files… a rather long status line naming "
                                                     "Projects/Client 4/Exports/Round 2/some file.mov")});
                    release.acquire();
                }
                return DuplicateScanResult{.groups = found};
            });
        };
        // Each item is sorted into one outcome. Refused items go to rejected. Items in `deleting`
        // count as freed and deleted but not trashed. All others count as freed, deleted and
        // trashed. For example, two 7.2 MB items with one in `deleting` free 14.4 MB, of which 7.2
        // MB is trashed.
        s.clean = [this, refusing, cleanBlocks, deleting](const QList<CleanableItem> &items,
                                                          CleanProgressCallback onProgress) {
            return QtConcurrent::run(WorkerPools::cleans(), [this, items, refusing, cleanBlocks, deleting, onProgress] {
                CleanResult result;
                for (const CleanableItem &i : items) {
                    if (refusing.contains(i.url)) {
                        result.rejected.append(i.url);
                    } else if (deleting.contains(i.url)) {
                        // An item of the Trash is deleted for good.
                        result.freedBytes += i.size;
                        ++result.deletedCount;
                    } else {
                        result.freedBytes += i.size;
                        ++result.deletedCount;
                        ++result.trashedCount;
                        result.trashedBytes += i.size;
                        result.trashed.append(i.url);
                    }
                }
                // When blocking, the removal reports 0.62 with the first item's name, then waits
                // on `release` before returning.
                if (cleanBlocks) {
                    onProgress(0.62, items.first().name);
                    release.acquire();
                }
                return result;
            });
        };
        s.pickUpMs = 5;
        return std::make_unique<DuplicatesViewModel>(s);
    }

    Scene show(DuplicatesViewModel *vm)
    {
        Scene scene = showScreen(QStringLiteral("DuplicatesView.qml"), {{"vm", QVariant::fromValue(vm)}}, 1000, 700);
        return scene;
    }

    QQuickItem *find(const Scene &scene, const char *name)
    {
        // findChild walks QObject children only, so it reaches the screen's fixed parts; list rows
        // are found with itemsNamed instead.
        return scene.root->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    // Every item of that name in the visual tree (list rows have no QObject parent).
    // The topmost visible item of that name (rows are reused, so hidden ones linger).
    QQuickItem *findVisible(const Scene &scene, const char *name)
    {
        QQuickItem *top = nullptr;
        for (QQuickItem *item : itemsNamed(scene.window->contentItem(), QString::fromLatin1(name))) {
            // Only visible items with a width count, and the one whose top is highest in the scene
            // wins.
            if (item->isVisible() && item->width() > 0
                && (!top || item->mapToScene({0, 0}).y() < top->mapToScene({0, 0}).y()))
                top = item;
        }
        return top;
    }

    int countVisible(const Scene &scene, const char *name)
    {
        int n = 0;
        for (QQuickItem *item : itemsNamed(scene.window->contentItem(), QString::fromLatin1(name)))
            n += item->isVisible() ? 1 : 0;
        return n;
    }

    void click(const Scene &scene, QQuickItem *item, QPointF at = {-1, -1})
    {
        // Without a point, the click lands at the item's centre; a given point is in the item's
        // own coordinates.
        if (at.x() < 0)
            at = QPointF(item->width() / 2, item->height() / 2);
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, item->mapToScene(at).toPoint());
        QCoreApplication::processEvents();
    }

    // Starts at zero, so the first acquire blocks until a release.
    std::binary_semaphore release{0};
};

TEST_F(DuplicatesScreenTest, EveryStateInTwoThemesAndSpanish)
{
    const QList<DuplicateGroup> groups = manyGroups(500);
    ASSERT_EQ(totalFiles(groups), 10'000);
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        const QString suffix = look.suffix + QStringLiteral(".png");
        WarningCollector warnings;
        {
            auto vm = makeVm({});
            Scene scene = show(vm.get());
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            EXPECT_TRUE(find(scene, "idleLayer")->isVisible());
            settleFor(400);
            grab(scene.window.get(), "duplicates-idle" + suffix);
        }
        {
            auto vm = makeVm({}, true);
            Scene scene = show(vm.get());
            vm->scan();
            // Progress above 0.3 means the fake's 0.37 report has arrived and the scan is now
            // blocked.
            ASSERT_TRUE(waitUntil([&] { return vm->progress() > 0.3; }));
            EXPECT_TRUE(find(scene, "progressLayer")->isVisible());
            settleFor(400);
            grab(scene.window.get(), "duplicates-scanning" + suffix);
            release.release();
            ASSERT_TRUE(waitUntil([&] { return vm->phaseName() == QStringLiteral("results"); }));
            EXPECT_TRUE(find(scene, "emptyState")->isVisible());
            EXPECT_FALSE(find(scene, "removeButton")->isEnabled());
            settleFor(400);
            grab(scene.window.get(), "duplicates-empty" + suffix);
        }
        {
            // The second copies of groups 0 and 1 are refused, and the removal blocks midway. Both
            // refusals count, so two copies are reported as not removed.
            auto vm = makeVm(groups, false, {groups.at(0).files.at(1).url, groups.at(1).files.at(1).url}, true);
            Scene scene = show(vm.get());
            vm->scan();
            ASSERT_TRUE(waitUntil([&] { return vm->phaseName() == QStringLiteral("results"); }));
            vm->toggleExpanded(vm->groups().at(0).id.toString());
            vm->toggleExpanded(vm->groups().at(1).id.toString());
            // Group 0's first copy starts unticked, so this ticks it.
            vm->toggleFile(vm->groups().at(0).id.toString(), vm->groups().at(0).files.at(0).id.toString());
            QCoreApplication::processEvents();
            EXPECT_TRUE(find(scene, "removeButton")->isEnabled());
            EXPECT_FALSE(find(scene, "emptyState")->isVisible());
            settleFor(400);
            grab(scene.window.get(), "duplicates-results" + suffix);

            vm->clean();
            // The removal's status in the screen's language.
            const QString removing = Localizer::shared().format(QStringLiteral("cleanup.removing"),
                                                                QList<FormatArg>{vm->groups().at(0).files.at(0).name});
            ASSERT_TRUE(waitUntil([&] { return vm->statusText() == removing; })) << vm->statusText().toStdString();
            EXPECT_EQ(vm->statusText().startsWith(QStringLiteral("Eliminando ")), look.language == AppLanguage::es);
            settleFor(400);
            grab(scene.window.get(), "duplicates-cleaning" + suffix);
            release.release();
            ASSERT_TRUE(waitUntil([&] { return vm->phaseName() == QStringLiteral("done"); }));
            EXPECT_EQ(vm->notRemovedCount(), 2);
            EXPECT_TRUE(findVisible(scene, "reviewButton"));
            settleFor(400);
            grab(scene.window.get(), "duplicates-done-partly" + suffix);

            vm->showRemaining();
            QCoreApplication::processEvents();
            settleFor(400);
            grab(scene.window.get(), "duplicates-remaining" + suffix);
            // The copies that stayed are in view and say why.
            QQuickItem *why = findVisible(scene, "failureText");
            ASSERT_TRUE(why);
            EXPECT_EQ(why->property("text").toString(), Localizer::shared().L(QStringLiteral("reclaim.why.refused")));
        }
        {
            // No refusals here, so everything ticked is removed. The review button must be absent
            // on the done screen shown afterwards.
            auto vm = makeVm(manyGroups(3));
            vm->scan();
            ASSERT_TRUE(waitUntil([&] { return vm->phaseName() == QStringLiteral("results"); }));
            vm->clean();
            ASSERT_TRUE(waitUntil([&] { return vm->phaseName() == QStringLiteral("done"); }));
            Scene scene = show(vm.get());
            EXPECT_FALSE(findVisible(scene, "reviewButton"));
            settleFor(400);
            grab(scene.window.get(), "duplicates-done" + suffix);
        }
        EXPECT_TRUE(warnings.warnings().isEmpty()) << look.theme.toStdString() << ": " << warnings.joined().toStdString();
    }
}

// A real scan of more groups than the list holds: above the groups a line
// says how many groups the list shows of how many, and what all of them
// waste. Under the limit there is no such line.
TEST_F(DuplicatesScreenTest, AListCutToTheLargestGroupsSaysSo)
{
    // limit + 7 groups exceed the cap by seven. Each group is a pair of files with k × 10 bytes,
    // so every pair's length differs and each forms its own group.
    const int limit = DuplicateScanner::maxGroups;
    const int groups = limit + 7;
    FixtureTree home(TestEnvironment::home());
    qint64 wasted = 0;
    for (int k = 1; k <= groups; ++k) {
        const QByteArray content(k * 10, char('a' + k % 26));
        home.fileWithContent(QStringLiteral("Dups/a%1.bin").arg(k), content);
        // What a copy holds on the disk, never its length.
        wasted += FS::size(QUrl::fromLocalFile(home.fileWithContent(QStringLiteral("Dups/b%1.bin").arg(k), content)));
    }
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        WarningCollector warnings;
        DuplicatesViewModel vm;
        vm.setScanRoot(QUrl::fromLocalFile(home.path(QStringLiteral("Dups"))));
        vm.setMinSizeMB(0);
        vm.scan();
        ASSERT_TRUE(waitUntil([&] { return vm.phaseName() == QStringLiteral("results"); }));
        Scene scene = show(&vm);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickItem *note = findVisible(scene, "cappedNote");
        ASSERT_TRUE(note);
        EXPECT_EQ(note->property("text").toString(),
                  Localizer::shared().format(QStringLiteral("dup.capped"),
                                             QList<FormatArg>{qint64(limit), qint64(groups), formatBytes(wasted)}));
        // The line sits between the summary and the first group.
        QQuickItem *summary = findVisible(scene, "summaryCard");
        ASSERT_TRUE(summary);
        // The note's top must not sit above the summary card's bottom edge.
        EXPECT_GE(note->mapToScene({0, 0}).y(), summary->mapToScene({0, summary->height()}).y());
        settleFor(400);
        grab(scene.window.get(), "duplicates-capped" + look.suffix + ".png");
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    {
        // Three groups are under the cap, so no note is expected.
        auto vm = makeVm(manyGroups(3));
        vm->scan();
        ASSERT_TRUE(waitUntil([&] { return vm->phaseName() == QStringLiteral("results"); }));
        Scene scene = show(vm.get());
        EXPECT_FALSE(findVisible(scene, "cappedNote"));
    }
}

TEST_F(DuplicatesScreenTest, OneGroupAndOneFileLeftReadInTheSingular)
{
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        const bool spanish = look.language == AppLanguage::es;
        WarningCollector warnings;
        const QList<DuplicateGroup> one = manyGroups(1);
        // One group of two copies whose ticked second copy is refused. That leaves exactly one
        // file not removed, which checks the singular wording.
        auto vm = makeVm(one, false, {one.first().files.at(1).url});
        Scene scene = show(vm.get());
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        vm->scan();
        ASSERT_TRUE(waitUntil([&] { return vm->phaseName() == QStringLiteral("results"); }));
        settleFor(50);
        QStringList texts = shownTexts(scene.window->contentItem());
        const QString group = spanish ? QStringLiteral(" en 1 grupo de duplicados") : QStringLiteral(" in 1 group of duplicates");
        EXPECT_TRUE(texts.join(QStringLiteral(" | ")).contains(group)) << texts.join(" | ").toStdString();
        vm->clean();
        ASSERT_TRUE(waitUntil([&] { return vm->phaseName() == QStringLiteral("done"); }));
        settleFor(50);
        texts = shownTexts(scene.window->contentItem());
        const QString left = spanish ? QStringLiteral("1 archivo no se pudo mover a la papelera. Sigue en la lista con los duplicados restantes.")
                                     : QStringLiteral("1 file could not be moved to the Trash. It is still listed with the remaining duplicates.");
        EXPECT_TRUE(texts.contains(left)) << texts.join(" | ").toStdString();
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// Copies moved to the Trash still take their room until it is emptied: the
// headline frees only what was deleted for good.
TEST_F(DuplicatesScreenTest, TheHeadlineSplitsWhatWasDeletedFromWhatWentToTheTrash)
{
    // Each case names its picture, says whether one ticked copy counts as deleted for good, and
    // gives the expected headline in both languages plus the English detail line.
    struct Case {
        const char *state;
        bool oneInTheTrash;
        const char *english;
        const char *spanish;
        const char *detailEnglish;
    };
    const Case cases[] = {
        {"done-trashed", false, "14.4 MB moved to the Trash", "14,4 MB movidos a la papelera",
         "The copies you chose are in the Trash."},
        {"done-mixed", true, "7.2 MB deleted for good, 7.2 MB moved to the Trash",
         "7,2 MB borrados definitivamente, 7,2 MB movidos a la papelera",
         "Items that were already in the Trash were deleted for good; the others are in the Trash until you empty it."},
    };
    for (const Case &c : cases) {
        // Three copies of 7.2 MB with copies 1 and 2 ticked. When all of them go to the Trash,
        // that is 14.4 MB; with copy 1 in `deleting`, it is 7.2 MB deleted and 7.2 MB trashed.
        DuplicateGroup group{QUuid::createUuid(), 7'200'000, {}, false};
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i);
            group.files.append({QUuid::createUuid(), QUrl::fromLocalFile(TestEnvironment::home() + "/Photos/" + name),
                                name, 7'200'000, QDateTime(), i != 0});
        }
        for (const ScreenLook &look : screenLooks()) {
            look.apply();
            WarningCollector warnings;
            auto vm = makeVm({group}, false, {}, false,
                             c.oneInTheTrash ? QList<QUrl>{group.files.at(1).url} : QList<QUrl>{});
            vm->scan();
            ASSERT_TRUE(waitUntil([&] { return vm->phaseName() == QStringLiteral("results"); }));
            vm->clean();
            ASSERT_TRUE(waitUntil([&] { return vm->phaseName() == QStringLiteral("done"); }));
            Scene scene = show(vm.get());
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            settleFor(400);
            grab(scene.window.get(), QStringLiteral("duplicates-%1%2.png").arg(QLatin1String(c.state), look.suffix));
            const QStringList texts = shownTexts(scene.window->contentItem());
            const bool spanish = look.language == AppLanguage::es;
            EXPECT_TRUE(texts.contains(QString::fromUtf8(spanish ? c.spanish : c.english)))
                << c.state << ": " << texts.join(" | ").toStdString();
            // The detail line is checked in English only.
            if (!spanish) {
                EXPECT_TRUE(texts.contains(QString::fromUtf8(c.detailEnglish))) << texts.join(" | ").toStdString();
            }
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        }
    }
}

TEST_F(DuplicatesScreenTest, HeaderChevronAndRowsToggleOnceAndRemoveDimsWithNothingSelected)
{
    WarningCollector warnings;
    auto vm = makeVm(manyGroups(4));
    vm->scan();
    ASSERT_TRUE(waitUntil([&] { return vm->phaseName() == QStringLiteral("results"); }));
    Scene scene = show(vm.get());
    grab(scene.window.get());

    // A tap on the header opens the group; the chevron closes it again.
    QQuickItem *header = findVisible(scene, "groupHeader");
    ASSERT_TRUE(header);
    // The click at (60, 20) falls inside the header of group 0, the topmost group.
    click(scene, header, QPointF(60, 20));
    EXPECT_TRUE(vm->groups().at(0).isExpanded);
    grab(scene.window.get());
    QQuickItem *chevron = findVisible(scene, "groupChevron");
    ASSERT_TRUE(chevron);
    click(scene, chevron);
    EXPECT_FALSE(vm->groups().at(0).isExpanded);

    // A tap on a copy flips its mark; the reveal button does not.
    click(scene, findVisible(scene, "groupHeader"), QPointF(60, 20));
    grab(scene.window.get());
    QQuickItem *firstCopy = findVisible(scene, "fileRow");
    ASSERT_TRUE(firstCopy);
    // x = 200 puts the click inside the first copy's row. That copy starts unticked, so it must
    // now be ticked.
    click(scene, firstCopy, QPointF(200, firstCopy->height() / 2));
    EXPECT_TRUE(vm->groups().at(0).files.at(0).isSelected);

    // Unticking every selected copy leaves nothing to remove. The button must then be disabled,
    // dimmed to 0.5 opacity, and the selected size must read zero bytes.
    for (const DuplicateGroup &g : vm->groups()) {
        for (const DuplicateFile &f : g.files) {
            if (f.isSelected)
                vm->toggleFile(g.id.toString(), f.id.toString());
        }
    }
    QCoreApplication::processEvents();
    QQuickItem *remove = find(scene, "removeButton");
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return remove->opacity() == 0.5; }));
    EXPECT_EQ(find(scene, "selectedBytesText")->property("text").toString(), formatBytes(0));
    // Keep-one ticks all copies but one in each group, so the selected bytes equal all that is
    // wasted.
    click(scene, find(scene, "keepOneButton"));
    EXPECT_EQ(vm->selectedBytes(), vm->totalWasted());
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(DuplicatesScreenTest, TheLongListCreatesOnlyTheRowsOnScreen)
{
    WarningCollector warnings;
    // All 500 groups expanded give 10,000 copy rows. Fewer than 80 visible rows shows that rows
    // exist only for what is on screen.
    QList<DuplicateGroup> groups = manyGroups(500);
    for (DuplicateGroup &g : groups)
        g.isExpanded = true;
    auto vm = makeVm(groups);
    vm->scan();
    ASSERT_TRUE(waitUntil([&] { return vm->phaseName() == QStringLiteral("results"); }));
    Scene scene = show(vm.get());
    grab(scene.window.get());
    const int rows = countVisible(scene, "fileRow");
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 80);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral

namespace Nimbral {
namespace {

// A copy reads as its name, where it lies (short) and whether it goes, in
// the language of the screen; never as its whole path.
TEST_F(DuplicatesScreenTest, ACopyReadsItsNameFolderAndFate)
{
    const struct {
        AppLanguage language;
        QString keptHere;     // the first copy, kept
        QString removedThere; // the second, ticked
        QString keptThere;    // the second, unticked
    } cases[] = {
        {AppLanguage::en, QStringLiteral("in ~/Documents, kept"), QStringLiteral("in ~/Downloads, will be removed"),
         QStringLiteral("in ~/Downloads, kept")},
        {AppLanguage::es, QStringLiteral("en ~/Documents, se conserva"), QStringLiteral("en ~/Downloads, se eliminará"),
         QStringLiteral("en ~/Downloads, se conserva")},
    };
    const QString home = TestEnvironment::home();
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.language).toStdString());
        Localizer::shared().set(c.language);
        WarningCollector warnings;
        DuplicateGroup group{QUuid::createUuid(), 2'000'000, {}, true};
        // Two copies of report.pdf: the one in Documents unticked and kept, the one in Downloads
        // ticked for removal.
        for (const auto &[folder, ticked] : {std::pair{"Documents", false}, std::pair{"Downloads", true}})
            group.files.append({QUuid::createUuid(),
                                QUrl::fromLocalFile(home + QLatin1Char('/') + QLatin1String(folder) + "/report.pdf"),
                                QStringLiteral("report.pdf"), 2'000'000, QDateTime(), ticked});
        auto vm = makeVm({group});
        vm->scan();
        ASSERT_TRUE(waitUntil([&] { return vm->phaseName() == QStringLiteral("results"); }));
        Scene scene = show(vm.get());
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QAccessible::setActive(true);
        // The copies' rows, top to bottom.
        const auto copies = [&] {
            QList<QAccessibleInterface *> found;
            for (QQuickItem *row : itemsNamed(scene.window->contentItem(), QStringLiteral("fileRow"))) {
                // The accessible element is queried on the row's parent item rather than on the
                // row itself.
                if (row->isVisible())
                    found << QAccessible::queryAccessibleInterface(row->parentItem());
            }
            // Sorting by the top of each rect makes index 0 the upper copy, Documents, and index 1
            // Downloads.
            std::sort(found.begin(), found.end(), [](QAccessibleInterface *a, QAccessibleInterface *b) {
                return a->rect().y() < b->rect().y();
            });
            return found;
        };
        ASSERT_TRUE(waitUntil([&] { return copies().size() == 2; }));
        for (QAccessibleInterface *copy : copies())
            EXPECT_EQ(copy->text(QAccessible::Name), QStringLiteral("report.pdf"));
        EXPECT_EQ(copies().at(0)->text(QAccessible::Description), c.keptHere);
        EXPECT_EQ(copies().at(1)->text(QAccessible::Description), c.removedThere);
        // Unticking the Downloads copy must turn its description into the kept wording.
        vm->toggleFile(group.id.toString(), group.files.at(1).id.toString());
        EXPECT_TRUE(waitUntil([&] { return copies().at(1)->text(QAccessible::Description) == c.keptThere; }))
            << copies().at(1)->text(QAccessible::Description).toStdString();
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    // The language was set directly here rather than through a look, so English is set again after
    // the last case.
    Localizer::shared().set(AppLanguage::en);
}

// A folder the chooser answers with that has gone since it listed it (or is
// a file now) is refused in the Shredder's words: the folder shown before
// stays, and the next scan searches it, never the gone one.
TEST_F(DuplicatesScreenTest, AChosenFolderThatIsGoneIsRefusedAndTheFolderBeforeStays)
{
    FixtureTree home(TestEnvironment::home());
    const QList<ChosenFolder> answers = chosenFolders(home);
    const QString kept = home.path(QStringLiteral("Kept"));
    const QString other = home.path(QStringLiteral("Other"));
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        for (const auto &a : answers) {
            SCOPED_TRACE(std::string(a.name) + look.suffix.toStdString());
            WarningCollector warnings;
            QList<QUrl> searched;
            DuplicatesViewModel::Services s = DuplicatesViewModel::defaultServices();
            // Each scan records its root and returns an empty ready result. `searched` then shows
            // exactly which folder each scan used.
            s.scan = [&searched](const QUrl &root, qint64, ProgressCallback) {
                searched.append(root);
                return QtFuture::makeReadyFuture(DuplicateScanResult{});
            };
            DuplicatesViewModel vm(s);
            vm.setScanRoot(QUrl::fromLocalFile(kept));
            Scene scene = show(&vm);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            ASSERT_NO_FATAL_FAILURE(answerFolderChooser(scene.root, QUrl::fromLocalFile(a.answer)));
            // An answer whose note is empty is taken and becomes the root; otherwise Kept stays
            // and the note shows.
            const bool taken = QLatin1String(a.note).isEmpty();
            EXPECT_EQ(vm.scanRoot(), QUrl::fromLocalFile(taken ? other : kept));
            QQuickItem *path = findNamed(scene.root, QStringLiteral("folderPath"));
            ASSERT_TRUE(path);
            // Shown as every place shows a folder in the home: from ~.
            EXPECT_EQ(path->property("text").toString(), UserLocations::shared().withTilde(taken ? other : kept));
            QQuickItem *note = findNamed(scene.root, QStringLiteral("folderNote"));
            ASSERT_TRUE(note);
            EXPECT_EQ(note->isVisible(), !taken);
            EXPECT_EQ(note->property("text").toString(),
                      QString::fromUtf8(look.language == AppLanguage::es ? a.noteEs : a.note));
            if (!taken) {
                ASSERT_TRUE(waitForAnimations());
                grab(scene.window.get(), "duplicates-gone-folder" + look.suffix + ".png");
            }
            vm.scan();
            ASSERT_TRUE(waitUntil([&] { return vm.phaseName() == QStringLiteral("results"); }));
            // Exactly one scan ran, and it searched the folder that stayed, never the refused
            // answer.
            EXPECT_EQ(searched, QList<QUrl>{QUrl::fromLocalFile(taken ? other : kept)});
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        }
    }
}

} // namespace
} // namespace Nimbral
