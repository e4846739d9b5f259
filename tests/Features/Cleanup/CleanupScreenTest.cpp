/*
 * Renders CleanupView.qml over a CleanupViewModel fed by a FakeScanner and a FakeCleaner, in every
 * screen look, and checks what each phase shows: buttons, proportion bar segments, texts,
 * accessible descriptions and list delegates. The fixture's scanWith and cleanWith start a call,
 * resolve the fake's pending promise by its index, and wait for the phase to follow. shoot builds
 * a fresh scene per look, grabs a picture and runs an optional check on the root item. Text checks
 * accept either English or Spanish because a look can carry either language. The last test runs
 * the real DiskScanner and FileCleaner on a Trash folder of 2000 files held midway.
 */
#include "CleanupViewModel.h"
#include "ProportionBarCanvas.h"
#include "Support/WorkerPools.h"

#include "FakeCleanup.h"
#include "FixtureTree.h"
#include "HeldRemoval.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "Scanning/DiskScanner.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QTest>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// Scene size used by every shot; the results check expects the proportion bar to be wider than 800
// at this width.
constexpr int kWidth = 980;
constexpr int kHeight = 700;

// Caches with many long names (the first one looking like markup), developer
// junk, browser data, logs, and unselected downloads.
QList<CleanupCategory> sampleCategories(int cacheItems = 75)
{
    // The first name looks like markup, so the expanded shot can check that a name from disk is
    // drawn as plain text.
    QList<CleanableItem> caches{cleanable("<i>cache</i> &amp; more", 3'000'000'000)};
    // Every fourth item (i % 4 == 0, so 0, 4, 8, …) is unselected, which leaves the caches
    // category partly selected. Sizes rise by 7,919,000 from 2,000,000; for example, item 3 is
    // 2,000,000 + 3 × 7,919,000 = 25,757,000 bytes.
    for (int i = 0; i < cacheItems; ++i)
        caches.append(cleanable(QStringLiteral("com.example.app-%1.with-a-rather-long-cache-folder-name-that-needs-shortening")
                                    .arg(i),
                                2'000'000 + qint64(i) * 7'919'000, i % 4 != 0));
    // Five categories in this order; only the downloads items are all unselected, so its bar
    // segment is the one expected to be faint.
    return {category(CleanupKind::userCaches, caches),
            category(CleanupKind::developerJunk, {cleanable("<b>DerivedData</b>", 1'800'000'000)}),
            category(CleanupKind::browserData, {cleanable("google-chrome", 420'000'000), cleanable("mozilla", 96'000'000)}),
            category(CleanupKind::systemLogs, {cleanable("Xorg.0.log", 12'000'000)}),
            category(CleanupKind::downloads,
                     {cleanable("ubuntu-24.04-desktop-amd64.iso", 6'100'000'000, false),
                      cleanable("old-invoice.pdf", 80'000, false)})};
}

class CleanupScreenTest : public ::testing::Test {
protected:
    // Tests switch looks as they shoot; the first look is put back so the next test starts from
    // it.
    void TearDown() override { screenLooks().at(0).apply(); }

    // Shows the screen over `vm` in every look, saving cleanup-<state><look>.png.
    void shoot(const QString &state, const std::function<void(QQuickItem *)> &check = {})
    {
        // A new scene is made for each look, so no item or warning carries over from one look to
        // the next.
        for (const ScreenLook &look : screenLooks()) {
            look.apply();
            WarningCollector warnings;
            Scene scene = showScreen(QStringLiteral("CleanupView.qml"), {{"vm", QVariant::fromValue(&vm)}}, kWidth, kHeight);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            settleFor(400);
            // For example, state "results" gives cleanup-results followed by the look's suffix and
            // .png.
            grab(scene.window.get(), QStringLiteral("cleanup-%1%2.png").arg(state, look.suffix));
            if (check)
                check(scene.root);
            dispose(scene);
            // Warnings are checked per look, so a failure names both the state and the look.
            EXPECT_TRUE(warnings.warnings().isEmpty())
                << state.toStdString() << look.suffix.toStdString() << ": " << warnings.joined().toStdString();
        }
    }

    void scanWith(const QList<CleanupCategory> &categories)
    {
        // The promise index is taken before scan() so that finish resolves the call this scan made
        // and not an earlier one; the third scanWith in a test finishes promise 2.
        const qsizetype index = scanner->promises.size();
        vm.scan();
        scanner->finish(index, categories);
        // Waits for the view model to reach results, since the fake's answer may not be taken up
        // at once.
        ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::results; }));
    }

    void cleanWith(const CleanResult &result)
    {
        // Same index rule as scanWith, against the fake cleaner's recorded calls.
        const qsizetype index = cleaner.calls->size();
        vm.clean();
        cleaner.finish(index, result);
        ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::done; }));
    }

    std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>();
    FakeCleaner cleaner;
    // Declared after scanner and cleaner, so both are already built when the view model is
    // constructed from them.
    CleanupViewModel vm{scanner, cleaner.function()};
};

QQuickItem *findNamed(QQuickItem *root, const char *name)
{
    // QObject::findChild searches the whole subtree by object name and returns one match, or null
    // if there is none.
    return root->findChild<QQuickItem *>(QLatin1String(name));
}

QString textOf(QQuickItem *root, const char *name)
{
    QQuickItem *item = findNamed(root, name);
    // An empty string when no item has that name, so a comparison fails instead of dereferencing
    // null.
    return item ? item->property("text").toString() : QString();
}

// Every visible item drawn below `root`, list rows included.
QList<QQuickItem *> visibleItems(QQuickItem *root)
{
    QList<QQuickItem *> items;
    // A hidden item is skipped together with its whole subtree, so the texts of hidden children
    // never count as shown.
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
            continue;
        items.append(child);
        items.append(visibleItems(child));
    }
    return items;
}

// The visible texts below `root`, for checking what a layout says.
QStringList visibleTexts(QQuickItem *root)
{
    QStringList texts;
    for (QQuickItem *item : visibleItems(root)) {
        // A rolling figure reads as its whole text, not its glyph cells.
        if (item->inherits("QQuickText") || QByteArray(item->metaObject()->className()).startsWith("RollingText"))
            texts.append(item->property("text").toString());
    }
    return texts;
}

// The proportion bar's segments as drawn, left to right: width and whether
// the segment is drawn in full (selected) or faint.
QList<QPair<double, bool>> segments(QQuickItem *root)
{
    QList<QPair<double, bool>> list;
    QQuickItem *bar = findNamed(root, "proportionBar");
    // No bar gives an empty list, so the size assertions of the callers fail instead of crashing.
    if (!bar)
        return list;
    const QVariantList shown = bar->property("segments").toList();
    QList<double> fractions;
    for (const QVariant &segment : shown)
        fractions.append(segment.toMap().value("fraction").toDouble());
    // Widths come from ProportionBarCanvas::segmentRects on the segment fractions and the bar's
    // own size, and are paired by index with each segment's selected flag.
    const QList<QRectF> rects = ProportionBarCanvas::segmentRects(fractions, bar->width(), bar->height());
    for (qsizetype i = 0; i < rects.size(); ++i)
        list.append({rects.at(i).width(), shown.at(i).toMap().value("selected").toBool()});
    return list;
}

} // namespace

TEST_F(CleanupScreenTest, EveryPhaseRendersInEveryLook)
{
    // The idle screen must offer the scan button.
    shoot(QStringLiteral("idle"), [](QQuickItem *root) { EXPECT_TRUE(findNamed(root, "scanButton")); });

    vm.scan();
    // A progress of 0.999 is reported through the first scan callback; the screen is expected to
    // read 99%, not 100%, before the scan has finished.
    scanner->callbacks.at(0)({0.999, QStringLiteral("Scanning Browser Data") + QChar(0x2026)});
    // Each report is followed by pickUpProgress before the shot, so the figure drawn is the one
    // just reported.
    vm.pickUpProgress();
    shoot(QStringLiteral("scanning"), [](QQuickItem *root) {
        EXPECT_TRUE(visibleTexts(root).contains(QStringLiteral("99%")));
    });

    scanner->finish(0, sampleCategories());
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::results; }));
    shoot(QStringLiteral("results"), [this](QQuickItem *root) {
        QQuickItem *button = findNamed(root, "cleanButton");
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isEnabled());
        // Enabled shows at full opacity; the empty and nothing-selected shots below expect 0.5
        // when disabled.
        EXPECT_DOUBLE_EQ(button->opacity(), 1.0);
        // One segment per category, in list order, its width its share of
        // the bar (at least 2), faint where nothing is selected.
        QQuickItem *bar = findNamed(root, "proportionBar");
        ASSERT_TRUE(bar);
        EXPECT_GT(bar->width(), 800);
        EXPECT_EQ(bar->height(), 10);
        const QList<QPair<double, bool>> shown = segments(root);
        const QList<CleanupCategory> categories = vm.categories();
        ASSERT_EQ(shown.size(), categories.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const double share = vm.proportion(categories.at(i).id);
            // A share below the minimum is drawn 2 wide: a share of 0.001 on a 900-wide bar gives
            // 0.9, so the segment is 2.0.
            EXPECT_NEAR(shown.at(i).first, std::max(bar->width() * share, 2.0), 0.01) << i;
            // A segment is faint exactly when its category has no selected bytes, as with the
            // downloads here.
            EXPECT_EQ(shown.at(i).second, categories.at(i).selectedSize() > 0) << i;
        }
        // The summary figure must be the selected total formatted by formatBytes.
        EXPECT_EQ(textOf(root, "selectedBytes"), formatBytes(vm.selectedReclaimable()));
    });

    const QList<CleanupCategory> categories = vm.categories();
    for (const CleanupCategory &c : categories) {
        // Only these two categories are opened, which is enough to bring the markup-like cache
        // name and item rows on screen.
        if (c.kind == CleanupKind::userCaches || c.kind == CleanupKind::developerJunk)
            vm.toggleExpanded(c.id);
    }
    shoot(QStringLiteral("results-expanded"), [](QQuickItem *root) {
        // A name from disk that looks like markup is shown as plain text.
        bool shown = false;
        for (QQuickItem *item : visibleItems(root)) {
            if (item->property("text").toString() == QLatin1String("<i>cache</i> &amp; more")) {
                shown = true;
                EXPECT_EQ(item->property("textFormat").toInt(), 0); // Text.PlainText
            }
        }
        EXPECT_TRUE(shown);
    });

    vm.clean();
    // Queued behind a shred, the clean says so.
    cleaner.calls->at(0).onProgress(WorkerPools::waitingFraction, WorkerPools::waitingKey(WorkerPools::Removal::shred));
    vm.pickUpProgress();
    shoot(QStringLiteral("waiting"), [](QQuickItem *root) {
        const QStringList texts = visibleTexts(root);
        EXPECT_TRUE(texts.contains(QStringLiteral("Waiting for the shred to finish…"))
                    || texts.contains(QStringLiteral("Esperando a que termine la trituración…")))
            << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("0%")));
    });
    // A mid-clean report of 37% that names an item with a long name.
    cleaner.calls->at(0).onProgress(0.37, QStringLiteral("com.example.app-17.with-a-rather-long-cache-folder-name"));
    vm.pickUpProgress();
    shoot(QStringLiteral("cleaning"));

    // Two items stay behind: one failed, one refused.
    const QList<CleanableItem> asked = cleaner.calls->at(0).items;
    // With n items asked, item 1 is failed, item 2 is rejected and n − 2 count as deleted. The
    // shots below expect the plural failure line, and after showRemaining the reasons "Could not
    // be moved to the Trash" and "Skipped: the safety check refused it".
    CleanResult result;
    result.freedBytes = 2'400'000'000;
    result.deletedCount = int(asked.size()) - 2;
    result.failed = {asked.at(1).url};
    result.rejected = {asked.at(2).url};
    cleaner.finish(0, result);
    ASSERT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::done; }));
    shoot(QStringLiteral("done-failures"), [](QQuickItem *root) {
        const QStringList texts = visibleTexts(root);
        EXPECT_TRUE(texts.contains(QStringLiteral("2 items could not be removed and are still listed")) ||
                    texts.contains(QStringLiteral("2 elementos no se han podido eliminar y siguen en la lista")))
            << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Show Remaining")) || texts.contains(QStringLiteral("Ver los restantes")));
    });

    // What stayed is shown again, each with why.
    vm.showRemaining();
    // showRemaining must bring the view back to the results phase, listing only what stayed.
    ASSERT_EQ(vm.phase(), CleanupViewModel::Phase::results);
    shoot(QStringLiteral("remaining"), [](QQuickItem *root) {
        const QStringList texts = visibleTexts(root);
        const bool english = texts.contains(QStringLiteral("Could not be moved to the Trash"))
                             && texts.contains(QStringLiteral("Skipped: the safety check refused it"));
        const bool spanish = texts.contains(QStringLiteral("No se ha podido mover a la papelera"))
                             && texts.contains(QStringLiteral("Omitido: la comprobación de seguridad lo ha rechazado"));
        EXPECT_TRUE(english || spanish) << texts.join(" | ").toStdString();
    });
}

TEST_F(CleanupScreenTest, OneCategoryOfOneItemReadsInTheSingular)
{
    // One category holding one item, so every count on screen is 1.
    scanWith({category(CleanupKind::userCaches, {cleanable("only", 4096)})});
    shoot(QStringLiteral("singular"), [](QQuickItem *root) {
        const QString texts = visibleTexts(root).join(QStringLiteral(" | "));
        // The " |" and "| " guards in the joined text require whole texts, so "1 items" or "11
        // item" would not match.
        const bool english = texts.contains(QStringLiteral("reclaimable in 1 category |"))
                             && texts.contains(QStringLiteral("| 1 item |")) && texts.contains(QStringLiteral("| 1 item · "));
        const bool spanish = texts.contains(QStringLiteral("recuperables en 1 categoría |"))
                             && texts.contains(QStringLiteral("| 1 elemento |"))
                             && texts.contains(QStringLiteral("| 1 elemento · "));
        EXPECT_TRUE(english || spanish) << texts.toStdString();
    });
}

// Before a clean, the summary says how much of it goes for good (what lies
// in the Trash already), and a screen reader hears it with the clean button;
// without anything from the Trash selected, neither says a word of it.
TEST_F(CleanupScreenTest, WhatGoesForGoodIsShownAndReadWithTheCleanButton)
{
    const struct {
        const char *state;
        bool trashSelected;
    } cases[] = {{"results-forgood", true}, {"results-trash-unselected", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        scanWith({category(CleanupKind::userCaches, {cleanable("cache", 5'000'000)}),
                  category(CleanupKind::trash, {cleanable("report.pdf", 230'300'000), cleanable("notes.txt", 4096)})});
        if (!c.trashSelected)
            vm.toggleCategory(vm.categories().at(0).id);
        shoot(QString::fromLatin1(c.state), [&](QQuickItem *root) {
            const QStringList notes{QStringLiteral("Includes 230.3 MB already in the Trash, deleted for good"),
                                    QStringLiteral("Incluye 230,3 MB que ya están en la papelera y se borrarán definitivamente")};
            const QStringList texts = visibleTexts(root);
            QQuickItem *button = findNamed(root, "cleanButton");
            ASSERT_TRUE(button);
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
            ASSERT_TRUE(iface);
            // A screen reader reads the clean button's accessible description, which must carry
            // the same note as the summary.
            const QString described = iface->text(QAccessible::Description);
            if (c.trashSelected) {
                EXPECT_TRUE(texts.contains(notes.at(0)) || texts.contains(notes.at(1))) << texts.join(" | ").toStdString();
                EXPECT_TRUE(notes.contains(described)) << described.toStdString();
            } else {
                EXPECT_FALSE(texts.contains(notes.at(0)) || texts.contains(notes.at(1)));
                // Nothing goes for good: that it all goes to the Trash.
                const QStringList toTrash{QStringLiteral("The selected items go to the Trash."),
                                          QStringLiteral("Los elementos seleccionados van a la papelera.")};
                EXPECT_TRUE(toTrash.contains(described)) << described.toStdString();
            }
        });
        // Back to idle so that the next case's scanWith starts a fresh scan.
        vm.reset();
    }
}

TEST_F(CleanupScreenTest, TheTrashNoteOnlyWhenSomethingWentThere)
{
    scanWith({category(CleanupKind::userCaches, {cleanable("stuck", 4096)})});
    const QUrl stuck = vm.categories().at(0).items.at(0).url;
    // A clean whose only item failed and from which nothing was removed: the Trash note must be
    // absent while the failure line is shown.
    cleanWith(CleanResult{0, 0, {stuck}, {}});
    shoot(QStringLiteral("done-nothing-removed"), [](QQuickItem *root) {
        const QStringList texts = visibleTexts(root);
        EXPECT_FALSE(texts.contains(QStringLiteral("Removed items are in the Trash until you empty it.")));
        EXPECT_FALSE(texts.contains(QStringLiteral("Lo eliminado queda en la papelera hasta que la vacíes.")));
        EXPECT_TRUE(texts.contains(QStringLiteral("1 item could not be removed and is still listed"))
                    || texts.contains(QStringLiteral("1 elemento no se ha podido eliminar y sigue en la lista")))
            << texts.join(" | ").toStdString();
    });
}

// Only bytes deleted for good are freed: what went to the Trash still takes
// its room until the Trash is emptied, and the headline says so.
TEST_F(CleanupScreenTest, TheHeadlineSplitsWhatWasDeletedFromWhatWentToTheTrash)
{
    // Each case brings its own state name, clean result and expected headline in English and
    // Spanish.
    for (const HeadlineSplitCase &c : headlineSplitCases()) {
        // 14.4 MB and 1.1 MB, the two sizes the headline cases split between what was deleted and
        // what went to the Trash.
        scanWith({category(CleanupKind::userCaches, {cleanable("big", 14'400'000), cleanable("small", 1'100'000)})});
        cleanWith(c.result());
        shoot(QString::fromLatin1(c.state), [&c](QQuickItem *root) {
            // The language is read after shoot has applied the look, so the expected headline
            // matches that look.
            const bool spanish = Localizer::shared().language() == AppLanguage::es;
            const QStringList texts = visibleTexts(root);
            EXPECT_TRUE(texts.contains(QString::fromUtf8(spanish ? c.spanish : c.english)))
                << c.state << ": " << texts.join(" | ").toStdString();
        });
    }
}

TEST_F(CleanupScreenTest, EmptyResultsDisableTheCleanButtonAndAFullCleanReadsAllClean)
{
    // Nothing found: the clean button is disabled at half opacity and the summary card is hidden.
    scanWith({});
    shoot(QStringLiteral("empty"), [](QQuickItem *root) {
        QQuickItem *button = findNamed(root, "cleanButton");
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_DOUBLE_EQ(button->opacity(), 0.5);
        QQuickItem *summary = findNamed(root, "summaryCard");
        ASSERT_TRUE(summary);
        EXPECT_FALSE(summary->isVisible());
    });

    // Only unselected downloads: something found, nothing selected.
    scanWith({category(CleanupKind::downloads, {cleanable("big.iso", 6'000'000'000, false)})});
    shoot(QStringLiteral("nothing-selected"), [](QQuickItem *root) {
        QQuickItem *button = findNamed(root, "cleanButton");
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_DOUBLE_EQ(button->opacity(), 0.5);
        const QList<QPair<double, bool>> shown = segments(root);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_FALSE(shown.at(0).second);
    });

    // Items of no size at all: every segment is 2 wide.
    scanWith({category(CleanupKind::userCaches, {cleanable("a", 0)}), category(CleanupKind::trash, {cleanable("b", 0)})});
    shoot(QStringLiteral("zero-total"), [](QQuickItem *root) {
        const QList<QPair<double, bool>> shown = segments(root);
        ASSERT_EQ(shown.size(), 2);
        for (const auto &segment : shown)
            EXPECT_DOUBLE_EQ(segment.first, 2.0);
    });

    scanWith({category(CleanupKind::trash, {cleanable("old.txt", 4096)})});
    // A Trash-only clean that finished; this shot is taken with no check.
    cleanWith(CleanResult{4096, 1, {}, {}, 1});
    shoot(QStringLiteral("done"));

    // A clean that removed nothing and failed nowhere (the items were gone).
    scanWith({category(CleanupKind::trash, {cleanable("gone.txt", 4096)})});
    // An empty result, with nothing freed, removed or failed, must read "All clean!".
    cleanWith(CleanResult{});
    shoot(QStringLiteral("done-nothing"), [](QQuickItem *root) {
        const QStringList texts = visibleTexts(root);
        EXPECT_TRUE(texts.contains(QStringLiteral("All clean!")) || texts.contains(QStringLiteral("¡Todo limpio!")))
            << texts.join(" | ").toStdString();
    });

    // The way back from the done hero starts no scan.
    const qsizetype scans = scanner->promises.size();
    vm.reset();
    shoot(QStringLiteral("idle-again"));
    EXPECT_EQ(scanner->promises.size(), scans);
}

TEST_F(CleanupScreenTest, ALongResultOpensWithOnlyTheRowsOnScreen)
{
    // About 20,000 cache rows plus the other categories, all of them expanded below.
    scanWith(sampleCategories(20'000));
    const QList<CleanupCategory> categories = vm.categories();
    for (const CleanupCategory &c : categories)
        vm.toggleExpanded(c.id);
    WarningCollector warnings;
    Scene scene = showScreen(QStringLiteral("CleanupView.qml"), {{"vm", QVariant::fromValue(&vm)}}, kWidth, kHeight);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    settleFor(200);
    auto *list = scene.root->findChild<QQuickItem *>(QStringLiteral("resultsList"));
    ASSERT_TRUE(list);
    // Delegates are the children of the list's contentItem; fewer than 100 among some 20,000 rows
    // means rows are not all built at once.
    const int delegates = int(list->property("contentItem").value<QQuickItem *>()->childItems().size());
    EXPECT_LT(delegates, 100);
    grab(scene.window.get(), QStringLiteral("cleanup-results-long.png"));
    dispose(scene);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(CleanupScreenTest, TheSectionsOwnScreenLinksTheApplicationStateAndStartsNothing)
{
    WarningCollector warnings;
    // No vm is passed in, so the view model the screen shows is the screen's own.
    Scene scene = showScreen(QStringLiteral("CleanupView.qml"));
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    settleFor(100);
    auto *own = scene.root->property("vm").value<CleanupViewModel *>();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->phase(), CleanupViewModel::Phase::idle);
    // That own view model must be linked to an app state while staying idle.
    EXPECT_TRUE(own->appState());
    dispose(scene);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(CleanupScreenTest, AClickOnTheChevronOnlyOpensAndOneOnTheHeaderOnlySelects)
{
    // Downloads come first with one unselected item, and caches hold two selected ones, so
    // selectedCount starts at 2.
    scanWith({category(CleanupKind::downloads, {cleanable("film.mkv", 1000, false)}),
              category(CleanupKind::userCaches, {cleanable("a", 300), cleanable("b", 200)})});
    WarningCollector warnings;
    Scene scene = showScreen(QStringLiteral("CleanupView.qml"), {{"vm", QVariant::fromValue(&vm)}}, kWidth, kHeight);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    settleFor(200);
    // The first card's parts: the topmost of each.
    const auto topmost = [&](const char *name) {
        QQuickItem *best = nullptr;
        for (QQuickItem *item : visibleItems(scene.root)) {
            if (item->objectName() == QLatin1String(name) &&
                (!best || item->mapToScene({0, 0}).y() < best->mapToScene({0, 0}).y()))
                best = item;
        }
        return best;
    };
    const auto click = [&](QQuickItem *item) {
        ASSERT_TRUE(item);
        // The click lands at the item's centre, mapped into window coordinates.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        settleFor(50);
    };
    ASSERT_EQ(vm.categories().at(0).kind, CleanupKind::downloads);

    // The chevron opens the downloads card and leaves the selection at 2.
    click(topmost("groupChevron"));
    EXPECT_TRUE(vm.categories().at(0).isExpanded);
    EXPECT_EQ(vm.selectedCount(), 2);

    // The header tap selects the downloads item (2 → 3) and keeps the card open.
    click(topmost("headerTapArea"));
    EXPECT_TRUE(vm.categories().at(0).isExpanded);
    EXPECT_EQ(vm.selectedCount(), 3);

    QQuickItem *itemName = nullptr;
    // The visible text drawn for film.mkv inside the open card, used as a click target on the row.
    for (QQuickItem *item : visibleItems(scene.root)) {
        if (item->inherits("QQuickText") && item->property("text").toString() == QLatin1String("film.mkv"))
            itemName = item;
    }
    // A click on the row's name unselects film.mkv again (3 → 2) and leaves the card open.
    click(itemName);
    EXPECT_EQ(vm.selectedCount(), 2);
    EXPECT_FALSE(vm.categories().at(0).items.at(0).isSelected);
    EXPECT_TRUE(vm.categories().at(0).isExpanded);
    dispose(scene);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// Smart Cleanup emptying a Trash folder of a few thousand files shows them
// going: halfway through, the ring stands between 0 and 100 % and the line
// names the file going, in the language of the screen.
TEST(CleanupEmptyingTest, ATrashFolderShowsItsFilesGoing)
{
    // Uses the real DiskScanner and FileCleaner sending items to the Trash, with the progress
    // callback passed through a MidwayHold.
    for (const ScreenLook &look : screenLooks()) {
        SCOPED_TRACE(look.suffix.toStdString());
        TestEnvironment::reset();
        look.apply();
        FixtureTree home(TestEnvironment::home());
        for (int i = 0; i < 2000; ++i)
            home.file(QStringLiteral(".local/share/Trash/files/old-photos/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), 100);
        home.file(QStringLiteral(".local/share/Trash/info/old-photos.trashinfo"), 60);
        MidwayHold hold;
        CleanupViewModel vm(std::make_shared<DiskScanner>(),
                            [&hold](const QList<CleanableItem> &items, const DeletionGate &gate,
                                    CleanProgressCallback progress) {
                                return FileCleaner().clean(items, DeletionMethod::trash, gate, hold.wrap(progress));
                            });
        WarningCollector warnings;
        Scene scene = showScreen(QStringLiteral("CleanupView.qml"), {{"vm", QVariant::fromValue(&vm)}}, kWidth, kHeight);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        vm.scan();
        ASSERT_TRUE(waitUntil([&] { return vm.phase() == CleanupViewModel::Phase::results; }, 60'000));
        ASSERT_GT(vm.selectedCount(), 0);
        vm.clean();
        // Right after clean() the status is the starting line in the look's language.
        EXPECT_EQ(vm.statusText(), look.language == AppLanguage::es ? QStringLiteral("Empezando…") : QStringLiteral("Starting…"));
        // Bounded only to guard a hang.
        ASSERT_TRUE(waitUntil([&] { return hold.isHeld() || vm.phase() != CleanupViewModel::Phase::cleaning; }, 120'000));
        ASSERT_TRUE(hold.isHeld()) << "no report inside the folder";
        // The report it is held in is the last one: the screen comes to it.
        ASSERT_TRUE(waitUntil([&] { return vm.percent() >= 30; }, 20'000)) << vm.percent();
        EXPECT_GE(vm.percent(), 30);
        EXPECT_LE(vm.percent(), 70);
        // The localized cleanup.removing line is built with a pattern for the file name as its
        // argument, then matched anchored so that the whole status must be that line.
        const QString line = Localizer::shared().format(QStringLiteral("cleanup.removing"), QList<FormatArg>{QStringLiteral("IMG_\\d{4}.jpg")});
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(line)).match(vm.statusText()).hasMatch())
            << vm.statusText().toStdString();
        ASSERT_TRUE(waitUntilStill(scene.window.get()));
        const QStringList shown = shownTexts(scene.root);
        // Both the whole-percent figure and the status line must be among the texts shown.
        for (const QString &text : {QString::number(vm.percent()) + QLatin1Char('%'), vm.statusText()})
            EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " in " << shown.join(QLatin1Char('|')).toStdString();
        grab(scene.window.get(), QStringLiteral("cleanup-emptying%1.png").arg(look.suffix));

        // Letting the held report go, the clean must reach done and the whole old-photos folder
        // must be gone.
        hold.release();
        ASSERT_TRUE(waitUntil([&] { return vm.phase() == CleanupViewModel::Phase::done; }, 120'000));
        EXPECT_FALSE(home.exists(QStringLiteral(".local/share/Trash/files/old-photos")));
        dispose(scene);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
    // The first look is put back after the loop, so later tests start from it.
    screenLooks().at(0).apply();
}
