/*
 * Drives ReclaimViewModel through its phases with a FakeFeature and a FakeCleaner that the tests
 * finish by hand, rendering ReclaimScreen.qml in three looks, each a palette with a language. The
 * shoot helper shows the screen for every look, saves a screenshot, runs an optional check and
 * fails on any QML warning. Further tests cover the empty result, the spoken empty result when the
 * keys drive the scan, the done headline for each case in the shared headline table, loading the
 * screen from a feature id, and what a click on a section header does. TearDown restores the aqua
 * palette and English.
 */
#include "ReclaimViewModel.h"
#include "InputModality.h"
#include "Support/Localizer.h"
#include "Theme.h"

#include "FakeReclaim.h"
#include "QmlTestHarness.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// One look: a file-name suffix, a palette and a language.
struct Look {
    const char *suffix;
    AppPalette palette;
    AppLanguage language;
};

const QList<Look> &looks()
{
    // The plain aqua English look has an empty suffix, so its shots are saved without one.
    static const QList<Look> list{{"", AppPalette::aqua(), AppLanguage::en},
                                  {"-light", AppPalette::light(), AppLanguage::en},
                                  {"-es", AppPalette::purple(), AppLanguage::es}};
    return list;
}

QList<ReclaimSection> sampleSections()
{
    // 120 entries, enough for a long list.
    QList<ReclaimItem> many;
    for (int i = 0; i < 120; ++i)
        many.append(fakeItem(QStringLiteral("cache-entry-%1-with-a-rather-long-name-that-needs-shortening.bin").arg(i),
                             1000 + i * 7919, i % 3 != 0, QStringLiteral("Library/Caches/com.example.app/Cache/f%1").arg(i)));
    return {fakeSection(QStringLiteral("Chrome"), many),
            fakeSection(QStringLiteral("Firefox <b>bold</b>"), {fakeItem("cache2", 52'000'000, true, ".cache/mozilla/firefox")},
                        QStringLiteral("flame.fill")),
            fakeSection(QStringLiteral("Edge"), {fakeItem("Cache", 3'400'000, false, "")})};
}

class ReclaimScreenTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The palette and language are global, so each test leaves them as the next one expects.
        Theme::setCurrent(AppPalette::aqua());
        Localizer::shared().set(AppLanguage::en);
    }

    // Shows the screen over `vm` in every look, saving reclaim-<state><look>.png.
    void shoot(ReclaimViewModel &vm, const QString &state, const std::function<void(QQuickItem *)> &check = {})
    {
        // Unlike the other screen tests, this helper applies each look itself before showing the
        // screen.
        for (const Look &look : looks()) {
            Theme::setCurrent(look.palette);
            Localizer::shared().set(look.language);
            WarningCollector warnings;
            // Each look gets its own scene over the same view model.
            Scene scene = showScreen(QStringLiteral("ReclaimScreen.qml"), {{"vm", QVariant::fromValue(&vm)}}, 980, 700);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            settleFor(400);
            grab(scene.window.get(), QStringLiteral("reclaim-%1%2.png").arg(state, QLatin1String(look.suffix)));
            if (check)
                check(scene.root);
            EXPECT_TRUE(warnings.warnings().isEmpty()) << state.toStdString() << look.suffix << ": "
                                                       << warnings.joined().toStdString();
        }
    }

    // The feature is shared by the fixture's tests; a test that scans it more than once finishes
    // each scan by its own index.
    std::shared_ptr<FakeFeature> feature = std::make_shared<FakeFeature>(QStringLiteral("accent2"));
    FakeCleaner cleaner;
};

} // namespace

TEST_F(ReclaimScreenTest, EveryPhaseRendersWithoutWarnings)
{
    ReclaimViewModel vm(feature, cleaner.function());
    // In the idle phase the screen offers a scan button.
    shoot(vm, QStringLiteral("idle"), [](QQuickItem *root) { EXPECT_TRUE(findNamed(root, "scanButton")); });

    vm.scan();
    // Feeds the first scan's progress callback a report: 42.7% done, with a text ending in an
    // ellipsis.
    feature->callbacks.at(0)({0.427, QStringLiteral("Scanning Chrome") + QChar(0x2026)});
    // The view model takes up the report before the shot.
    vm.pickUpProgress();
    shoot(vm, QStringLiteral("scanning"));

    // Finishing the first scan with the sample sections moves the view model to results.
    feature->finish(0, sampleSections());
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
    shoot(vm, QStringLiteral("results"), [](QQuickItem *root) {
        QQuickItem *button = findNamed(root, "cleanButton");
        ASSERT_TRUE(button);
        // The sample holds selected items, so the clean button is enabled.
        EXPECT_TRUE(button->isEnabled());
    });
    // Opens Chrome and Edge, the first and third sections.
    vm.toggleExpanded(vm.sections().at(0).id);
    vm.toggleExpanded(vm.sections().at(2).id);
    shoot(vm, QStringLiteral("results-expanded"));

    vm.clean();
    // The cleaner's progress at 30% with one of the long entry names.
    cleaner.calls->at(0).onProgress(0.3, QStringLiteral("cache-entry-17-with-a-rather-long-name-that-needs-shortening.bin"));
    vm.pickUpProgress();
    shoot(vm, QStringLiteral("cleaning"));

    CleanResult result;
    result.freedBytes = 52'000'000;
    // The Chrome section is found by its title rather than its place in the list.
    const auto chrome = std::find_if(vm.sections().cbegin(), vm.sections().cend(),
                                     [](const ReclaimSection &s) { return s.title == QLatin1String("Chrome"); });
    ASSERT_NE(chrome, vm.sections().cend());
    // Two Chrome items come back, one failed and one refused, so the done view has rows that
    // stayed.
    result.failed = {chrome->items.at(1).url};
    result.rejected = {chrome->items.at(2).url};
    cleaner.finish(0, result);
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
    shoot(vm, QStringLiteral("done-failures"));
}

TEST_F(ReclaimScreenTest, EmptyResultsAndACleanDoneShowTheirTexts)
{
    // A scan that finds nothing still ends in the results phase.
    ReclaimViewModel vm(feature, cleaner.function());
    vm.scan();
    feature->finish(0, {});
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
    shoot(vm, QStringLiteral("empty"), [](QQuickItem *root) {
        QQuickItem *button = findNamed(root, "cleanButton");
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isEnabled());
        // The disabled clean button is drawn at half opacity.
        EXPECT_DOUBLE_EQ(button->opacity(), 0.5);
    });

    vm.scan();
    // The second scan this view model started is finished by index 1.
    feature->finish(1, {fakeSection("Safari", {fakeItem("History.db", 4096)})});
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
    vm.clean();
    // Ends the first clean call with a result built field by field.
    cleaner.finish(0, CleanResult{4096, 1, {}, {}, 1});
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
    shoot(vm, QStringLiteral("done"));
}

// A scan from the keys that finds nothing leaves them on a control that can
// act (a new scan), which reads the empty result first, and only once.
TEST_F(ReclaimScreenTest, AnEmptyResultFromTheKeysIsHeardOnceOnALiveControl)
{
    // The whole flow runs once for each look, with a fresh feature and view model.
    for (const Look &look : looks()) {
        Theme::setCurrent(look.palette);
        Localizer::shared().set(look.language);
        WarningCollector warnings;
        // A fresh feature each time, so its scans are finished by index 0 and then 1.
        auto found = std::make_shared<FakeFeature>(QStringLiteral("accent2"));
        ReclaimViewModel vm(found, cleaner.function());
        Scene scene = showScreen(QStringLiteral("ReclaimScreen.qml"), {{"vm", QVariant::fromValue(&vm)}}, 980, 700);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        // Accessibility is switched on so the controls' descriptions can be queried.
        QAccessible::setActive(true);
        // The app is told the keyboard is in use, as when the scan was started from the keys.
        InputModality::instance().setKeyboard(true);
        QQuickItem *scanButton = findNamed(scene.root, QStringLiteral("scanButton"));
        ASSERT_TRUE(scanButton);
        // The scan starts with the keys on the scan button.
        scanButton->forceActiveFocus(Qt::TabFocusReason);
        vm.scan();
        found->finish(0, {});
        ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
        const QString said = vm.emptyTitle();
        ASSERT_FALSE(said.isEmpty());
        QQuickItem *keys = nullptr;
        // Waits for the keys to land on a visible, enabled button whose description starts with
        // the empty result's text.
        EXPECT_TRUE(waitUntil([&] {
            keys = scene.window->activeFocusItem();
            QAccessibleInterface *iface = keys ? QAccessible::queryAccessibleInterface(keys) : nullptr;
            return iface && keys->isVisible() && keys->isEnabled() && iface->role() == QAccessible::Button
                   && iface->text(QAccessible::Description).startsWith(said);
        })) << (keys ? keys->metaObject()->className() : "nothing has the keys") << " "
            << (keys ? QAccessible::queryAccessibleInterface(keys)->text(QAccessible::Description).toStdString() : "");
        // That control is the scan again button.
        ASSERT_EQ(keys, findNamed(scene.root, QStringLiteral("scanAgainButton")));
        // Said once: after the keys went elsewhere and came back, the button
        // reads itself alone.
        QCoreApplication::processEvents();
        QQuickItem *list = findNamed(scene.root, QStringLiteral("resultsList"));
        ASSERT_TRUE(list);
        // The keys leave for the results list and come back.
        list->forceActiveFocus(Qt::TabFocusReason);
        keys->forceActiveFocus(Qt::TabFocusReason);
        // Back on the button, its description no longer carries the empty result's text.
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(keys)->text(QAccessible::Description).contains(said));
        // It scans again.
        QTest::keyClick(scene.window.get(), Qt::Key_Space);
        EXPECT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::scanning; }));
        found->finish(1, {});
        ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
        // Keyboard use is switched off again so the next look starts as with a mouse.
        InputModality::instance().setKeyboard(false);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// Every reclaim screen (browser, mail, photos, privacy, adware) says what
// was deleted for good apart from what only moved to the Trash.
TEST_F(ReclaimScreenTest, TheHeadlineSplitsWhatWasDeletedFromWhatWentToTheTrash)
{
    // Each case from the shared table gives a clean result and the headline expected in each
    // language.
    for (const HeadlineSplitCase &c : headlineSplitCases()) {
        ReclaimViewModel vm(feature, cleaner.function());
        // The shared feature keeps one promise for each scan started, so the count before scanning
        // is this scan's index.
        const qsizetype scan = feature->promises.size();
        vm.scan();
        feature->finish(scan, {fakeSection("Chrome", {fakeItem("Cache", 14'400'000), fakeItem("Cookies", 1'100'000)})});
        ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
        const qsizetype call = cleaner.calls->size();
        vm.clean();
        cleaner.finish(call, c.result());
        ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
        // The headline is checked in every look, in the language that look sets.
        shoot(vm, QString::fromLatin1(c.state), [&c](QQuickItem *root) {
            const bool spanish = Localizer::shared().language() == AppLanguage::es;
            const QStringList texts = shownTexts(root);
            EXPECT_TRUE(texts.contains(QString::fromUtf8(spanish ? c.spanish : c.english)))
                << c.state << ": " << texts.join(" | ").toStdString();
        });
    }
}

TEST_F(ReclaimScreenTest, TheSectionsOwnScreenLoadsItsFeature)
{
    WarningCollector warnings;
    // The screen is given only a feature id and builds its own view model.
    Scene scene = showScreen(QStringLiteral("ReclaimScreen.qml"), {{"feature", QStringLiteral("browser")}});
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    settleFor(100);
    auto *vm = scene.root->property("vm").value<ReclaimViewModel *>();
    ASSERT_TRUE(vm);
    EXPECT_EQ(vm->featureId(), QStringLiteral("browser"));
    EXPECT_EQ(vm->phase(), ReclaimViewModel::Phase::idle);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(ReclaimScreenTest, TheChevronOnlyOpensTheCardAndTheRestOfTheHeaderSelects)
{
    ReclaimViewModel vm(feature, cleaner.function());
    vm.scan();
    // Two items, both counted as selected once the scan finishes.
    feature->finish(0, {fakeSection("Safari", {fakeItem("History.db", 4096), fakeItem("Cache", 8192)})});
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));

    WarningCollector warnings;
    Scene scene = showScreen(QStringLiteral("ReclaimScreen.qml"), {{"vm", QVariant::fromValue(&vm)}}, 980, 700);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    settleFor(300);
    // The header's chevron: list rows hang in the item tree, not the object tree.
    std::function<QQuickItem *(QQuickItem *)> visibleChevron = [&](QQuickItem *item) -> QQuickItem * {
        if (!item->isVisible())
            return nullptr;
        if (item->objectName() == QLatin1String("groupChevron"))
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = visibleChevron(child))
                return found;
        }
        return nullptr;
    };
    QQuickItem *chevron = visibleChevron(scene.root);
    ASSERT_TRUE(chevron);
    // The centre of the chevron in window coordinates, where the click goes.
    const QPointF onChevron = chevron->mapToScene(QPointF(chevron->width() / 2, chevron->height() / 2));
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, onChevron.toPoint());
    settleFor(100);
    EXPECT_TRUE(vm.sections().at(0).isExpanded);
    // The chevron opened the card and left both items selected.
    EXPECT_EQ(vm.selectedCount(), 2);

    // The same header left of its size: a click there selects or unselects the card.
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, (onChevron - QPointF(300, 0)).toPoint());
    settleFor(100);
    EXPECT_TRUE(vm.sections().at(0).isExpanded);
    // This click unselected both items and left the card open.
    EXPECT_EQ(vm.selectedCount(), 0);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}
