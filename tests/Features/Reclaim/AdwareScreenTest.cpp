/*
 * Drives the reclaim screen's view model with the adware feature through each phase: scan, AI
 * verdicts on launch items, results, clean, done, and review of what stayed. The scan and the
 * analyser are promises the test finishes by hand, and the cleaner is a fake that records each
 * call and is finished with a chosen result. At each phase the screen QML is shown in every screen
 * look, captured to an image and checked for QML warnings. The last test runs the real scanner and
 * cleaner against a fixture home changed between scan and clean.
 */
#include "Apps/AdwareFeature.h"
#include "Platform/UserLocations.h"
#include "ReclaimViewModel.h"

#include "FakeReclaim.h"
#include "FixtureTree.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"
#include "TestEnvironment.h"

#include "Support/Localizer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// The item named `name` when it is on screen.
QQuickItem *shown(QQuickItem *root, const QString &name)
{
    // Returns null both when no item has the name and when it exists but is hidden.
    QQuickItem *item = findNamed(root, name);
    return item && item->isVisible() ? item : nullptr;
}

// The adware feature over a scripted scan and analyser, with the real texts.
struct ScriptedAdware {
    // Findings the next scan reports; set them before finishScan.
    QList<ThreatFinding> findings;
    bool aiAvailable = true;
    // Each scan or analysis the feature starts replaces its promise, so these always refer to the
    // latest request; verdicts stays null until the feature asks the analyser.
    std::shared_ptr<QPromise<QList<ThreatFinding>>> scan;
    std::shared_ptr<QPromise<ThreatVerdicts>> verdicts;
    ProgressCallback progress;

    std::shared_ptr<AdwareFeature> feature()
    {
        AdwareFeature::Services services;
        // The lambdas capture this, so the struct has to outlive the feature it makes; here it is
        // a fixture member.
        services.findings = [this](ProgressCallback onProgress) {
            progress = std::move(onProgress);
            scan = std::make_shared<QPromise<QList<ThreatFinding>>>();
            scan->start();
            return scan->future();
        };
        services.aiAvailable = [this] { return aiAvailable; };
        services.analyze = [this](const QList<ThreatFinding> &) {
            verdicts = std::make_shared<QPromise<ThreatVerdicts>>();
            verdicts->start();
            return verdicts->future();
        };
        return std::make_shared<AdwareFeature>(QStringLiteral("adware"), QStringLiteral("shield.lefthalf.filled"),
                                               QStringLiteral("danger"), std::move(services));
    }
    // Needs a scan already started, since it uses the kept progress callback and promise; it
    // reports full progress before handing over the findings.
    void finishScan()
    {
        progress({1.0, QStringLiteral("Done")});
        scan->addResult(findings);
        scan->finish();
    }
};

QString home(const QString &relative)
{
    return TestEnvironment::home() + u'/' + relative;
}

ThreatFinding finding(const QString &path, const QString &title, ThreatKind kind, qint64 size)
{
    // The two empty strings and empty braces fill the finding's other fields, leaving url, title,
    // kind and size set.
    return {QUrl::fromLocalFile(path), title, kind, QString(), QString(), {}, size};
}

class AdwareScreenTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
    // Puts back the default look, aqua in English, in case a test stopped partway through shoot.
    void TearDown() override { ScreenLook{QString(), QStringLiteral("aqua"), AppLanguage::en}.apply(); }

    // Shows the screen once per look at 980 by 700 and waits 400 ms to settle. It saves
    // adware-<state><suffix>.png, runs the optional check on the root item and expects no QML
    // warnings, then restores the default look after the loop.
    void shoot(ReclaimViewModel &vm, const QString &state, const std::function<void(QQuickItem *)> &check = {})
    {
        for (const ScreenLook &look : screenLooks()) {
            look.apply();
            WarningCollector warnings;
            Scene scene = showScreen(QStringLiteral("ReclaimScreen.qml"), {{"vm", QVariant::fromValue(&vm)}}, 980, 700);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            settleFor(400);
            grab(scene.window.get(), QStringLiteral("adware-%1%2.png").arg(state, look.suffix));
            if (check)
                check(scene.root);
            EXPECT_TRUE(warnings.warnings().isEmpty()) << state.toStdString() << look.suffix.toStdString() << ": "
                                                       << warnings.joined().toStdString();
            dispose(scene);
        }
        ScreenLook{QString(), QStringLiteral("aqua"), AppLanguage::en}.apply();
    }

    ScriptedAdware adware;
    FakeCleaner cleaner;
};

} // namespace

TEST_F(AdwareScreenTest, EveryPhaseWithVerdictsAndTheNextLoginNote)
{
    const QString agent = home(QStringLiteral("Library/LaunchAgents/com.pcvark.agent.plist"));
    const QString updater = UserLocations::shared().configHome + QStringLiteral("/autostart/updater.desktop");
    const QString tray = UserLocations::shared().configHome + QStringLiteral("/autostart/tray.desktop");
    // Three known adware findings and three suspicious launch items; of the launch items, only
    // updater and tray get a verdict below.
    adware.findings = {
        finding(home(QStringLiteral("Library/Application Support/Genieo")), QStringLiteral("Genieo"),
                ThreatKind::knownAdware, 18'400'000),
        finding(agent, QStringLiteral("com.pcvark.agent.plist"), ThreatKind::knownAdware, 4096),
        finding(UserLocations::shared().dataHome + QStringLiteral("/conduit-notes"), QStringLiteral("conduit-notes"),
                ThreatKind::knownAdware, 12'288),
        finding(updater, QStringLiteral("<b>System</b> Updater"), ThreatKind::suspiciousLaunchItem, 4096),
        finding(tray, QStringLiteral("Tray helper"), ThreatKind::suspiciousLaunchItem, 4096),
        finding(home(QStringLiteral("Library/LaunchAgents/com.x.plist")), QStringLiteral("com.x"),
                ThreatKind::suspiciousLaunchItem, 4096),
    };
    ReclaimViewModel vm(adware.feature(), cleaner.function());
    shoot(vm, QStringLiteral("idle"), [](QQuickItem *root) { EXPECT_TRUE(shown(root, QStringLiteral("scanButton"))); });

    vm.scan();
    adware.finishScan();
    // With launch items among the findings the feature goes on to the analyser, which sets
    // verdicts; the scan promise is finished but the phase stays scanning.
    ASSERT_TRUE(settle([&] { return adware.verdicts != nullptr; }));
    // Pulls the pending progress into the model: 0.99 with the asking text, short of full while
    // the AI answers.
    vm.pickUpProgress();
    EXPECT_EQ(vm.progress(), 0.99);
    EXPECT_EQ(vm.statusText(), QStringLiteral("Asking the AI about the launch items…"));
    EXPECT_EQ(vm.phase(), ReclaimViewModel::Phase::scanning);
    shoot(vm, QStringLiteral("asking"));

    ThreatVerdicts verdicts;
    // The updater is judged malicious and the tray helper legitimate; com.x gets no verdict.
    verdicts.insert(updater, {ThreatLevel::malicious, QStringLiteral("Pipes a <i>download</i> into a shell at every login.")});
    verdicts.insert(tray, {ThreatLevel::legitimate, QStringLiteral("A desktop tray helper.")});
    adware.verdicts->addResult(verdicts);
    adware.verdicts->finish();
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
    ASSERT_EQ(vm.sectionCount(), 2);
    EXPECT_EQ(vm.selectedCount(), 3); // Genieo, the pcvark agent, the malicious updater
    for (const ReclaimSection &section : vm.sections())
        EXPECT_TRUE(section.isExpanded);
    shoot(vm, QStringLiteral("results"), [](QQuickItem *root) {
        QQuickItem *button = shown(root, QStringLiteral("cleanButton"));
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isEnabled());
    });

    // Only selected items go to the cleaner: the malicious updater is among them and the
    // legitimate tray helper is not.
    vm.clean();
    ASSERT_EQ(cleaner.calls->size(), 1);
    QStringList handed;
    for (const CleanableItem &item : cleaner.calls->at(0).items)
        handed << item.url.toLocalFile();
    EXPECT_EQ(handed.size(), 3);
    EXPECT_TRUE(handed.contains(updater));
    EXPECT_FALSE(handed.contains(tray));
    // The feature's gate goes with the items.
    EXPECT_FALSE(cleaner.calls->at(0).gate(QUrl::fromLocalFile(home(QStringLiteral("Documents/x")))));

    CleanResult result;
    // Two items removed and the launch agent failed.
    result.freedBytes = 18'400'000 + 4096;
    result.deletedCount = 2;
    result.failed = {QUrl::fromLocalFile(agent)};
    cleaner.finish(0, result);
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
    EXPECT_EQ(vm.failedCount(), 1);
    // The done text counts the removed items and adds a note that some stay active until the user
    // logs out.
    EXPECT_TRUE(vm.doneDetail().startsWith(QStringLiteral("Removed 2 items.")));
    EXPECT_TRUE(vm.doneDetail().contains(QStringLiteral("until you log out")));
    shoot(vm, QStringLiteral("done"), [](QQuickItem *root) { EXPECT_TRUE(shown(root, QStringLiteral("reviewButton"))); });

    // The agent that stayed is listed again with why, ready to be tried again.
    vm.showRemaining();
    // Back in results, the failed item is listed with the localized failure reason; the check
    // compares visible reasons only.
    ASSERT_EQ(vm.phase(), ReclaimViewModel::Phase::results);
    shoot(vm, QStringLiteral("remaining"), [](QQuickItem *root) {
        QStringList reasons;
        for (QQuickItem *why : itemsNamed(root, QStringLiteral("failureReason")))
            if (why->isVisible())
                reasons.append(why->property("text").toString());
        EXPECT_EQ(reasons, QStringList{Localizer::shared().L(QStringLiteral("reclaim.why.failed"))});
    });

    // reset clears the done text along with the phase.
    vm.reset();
    EXPECT_TRUE(vm.doneDetail().isEmpty());
}

TEST_F(AdwareScreenTest, NothingFoundShowsTheAdwareEmptyTexts)
{
    ReclaimViewModel vm(adware.feature(), cleaner.function());
    vm.scan();
    adware.finishScan();
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
    EXPECT_EQ(vm.emptyTitle(), QStringLiteral("No adware found"));
    // With no findings the analyser is never asked, so verdicts stays null.
    EXPECT_EQ(adware.verdicts, nullptr);
    shoot(vm, QStringLiteral("empty"));
}

TEST_F(AdwareScreenTest, AnEmptyFileFoundAsAdwareCanStillBeRemoved)
{
    // A zero-byte known adware item: the selected size is 0 but the count is 1, and the clean
    // button must still be enabled.
    adware.findings = {finding(home(QStringLiteral("Library/Caches/mackeeper.marker")), QStringLiteral("mackeeper.marker"),
                               ThreatKind::knownAdware, 0)};
    ReclaimViewModel vm(adware.feature(), cleaner.function());
    vm.scan();
    adware.finishScan();
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
    EXPECT_EQ(vm.selectedSize(), 0);
    EXPECT_EQ(vm.selectedCount(), 1);

    WarningCollector warnings;
    Scene scene = showScreen(QStringLiteral("ReclaimScreen.qml"), {{"vm", QVariant::fromValue(&vm)}}, 980, 700);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    settleFor(100);
    QQuickItem *button = shown(scene.root, QStringLiteral("cleanButton"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isEnabled());
    // Clicks the button through its QML signal rather than calling clean directly.
    QMetaObject::invokeMethod(button, "clicked");
    ASSERT_EQ(cleaner.calls->size(), 1);
    // Finishes the one clean with nothing freed and one item deleted; the done text then uses the
    // singular "item".
    cleaner.finish(0, CleanResult{0, 1, {}, {}, 1});
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
    EXPECT_EQ(vm.doneDetail(), QStringLiteral("Removed 1 item. Removed items are in the Trash until you empty it."));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    dispose(scene);
}

TEST_F(AdwareScreenTest, OtherFeaturesKeepTheirUsualDoneText)
{
    auto feature = std::make_shared<FakeFeature>();
    ReclaimViewModel vm(feature, cleaner.function());
    vm.scan();
    feature->finish(0, {fakeSection(QStringLiteral("Safari"), {fakeItem(QStringLiteral("History.db"), 4096)})});
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
    vm.clean();
    cleaner.finish(0, CleanResult{4096, 1, {}, {}, 1});
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
    // A feature other than adware shows only the Trash note, with no removed-items count before
    // it.
    EXPECT_EQ(vm.doneDetail(), QStringLiteral("Removed items are in the Trash until you empty it."));
}

TEST_F(AdwareScreenTest, ARealCleanCountsOnlyWhatLeftAndKeepsALinkSwappedIn)
{
    // Real files under the test home: two adware payloads, a launch agent plist, and a user
    // document the agent will later point to.
    FixtureTree tree{TestEnvironment::home()};
    tree.file(QStringLiteral("Library/Application Support/Genieo/engine.bin"), 5000);
    tree.file(QStringLiteral("Library/Caches/com.mackeeper.cache"), 3000);
    tree.fileWithContent(QStringLiteral("Library/LaunchAgents/com.pcvark.agent.plist"), "<plist><dict/></plist>");
    const QString target = tree.fileWithContent(QStringLiteral("Documents/notes.txt"), "mine");

    // No cleaner is passed, so the feature's own scanner and cleaner act on the fixture.
    ReclaimViewModel vm(std::make_shared<AdwareFeature>()); // the real scanner and cleaner
    vm.scan();
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
    ASSERT_EQ(vm.selectedCount(), 3);

    // Meanwhile one item goes by hand and another is swapped for a link.
    ASSERT_TRUE(QFile::remove(tree.path(QStringLiteral("Library/Caches/com.mackeeper.cache"))));
    ASSERT_TRUE(QFile::remove(tree.path(QStringLiteral("Library/LaunchAgents/com.pcvark.agent.plist"))));
    tree.symlink(QStringLiteral("Library/LaunchAgents/com.pcvark.agent.plist"), target);

    // Cleaning now finds one item already gone and one turned into a symlink to the user's
    // document.
    vm.clean();
    ASSERT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::done; }));
    // Only the payload folder counts as removed: the vanished cache does not, and the link is the
    // one failure. The link is left in place, with its target untouched and not trashed.
    EXPECT_EQ(vm.failedCount(), 1);
    EXPECT_EQ(vm.doneDetail(), QStringLiteral("Removed 1 item. Removed items are in the Trash until you empty it."));
    EXPECT_TRUE(tree.exists(QStringLiteral(".local/share/Trash/files/Genieo/engine.bin")));
    EXPECT_TRUE(tree.exists(QStringLiteral("Library/LaunchAgents/com.pcvark.agent.plist")));
    EXPECT_TRUE(tree.exists(QStringLiteral("Documents/notes.txt")));
    EXPECT_FALSE(tree.exists(QStringLiteral(".local/share/Trash/files/notes.txt")));
    // What stays is one section holding one item, left unselected.
    ASSERT_EQ(vm.sectionCount(), 1);
    ASSERT_EQ(vm.sections().at(0).items.size(), 1);
    EXPECT_FALSE(vm.sections().at(0).items.at(0).isSelected);
}
