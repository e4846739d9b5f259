/*
 * Exercises the startup-items screen end to end: each test writes launch agents and autostart
 * desktop entries under the test home through a FixtureTree, scans them with a
 * StartupItemsViewModel, removes items and checks rows, counts, failure marks, the Trash and the
 * done line. Most tests also render StartupItemsView.qml in every screen look, grab pictures and
 * require that no warnings were logged. Removals run on the long-lived run named "startup", so
 * helpers wait for its finished signal rather than for the model. SetUp resets the environment
 * before each test. TearDown waits for the clean and scan worker pools, then applies the aqua look
 * in English so the next test starts from the same state.
 */
#include "FixtureTree.h"
#include "InputModality.h"
#include "PropertyListFixture.h"
#include "QmlTestHarness.h"
#include "ReaderLag.h"
#include "ReaderListening.h"
#include "ScreenLooks.h"
#include "StartupItemsViewModel.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include "Support/WorkerPools.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QScopeGuard>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// The item named `name` when it is on screen.
QQuickItem *shown(QQuickItem *root, const QString &name)
{
    QQuickItem *item = findNamed(root, name);
    // Null both when no item has the name and when the found item is hidden, so one boolean check
    // covers presence and visibility.
    return item && item->isVisible() ? item : nullptr;
}

// Breadth-first walk over visual children that collects every visible item with the given name,
// the root included.
QList<QQuickItem *> visibleNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        // A hidden item is skipped before its children are queued, so a whole hidden subtree is
        // pruned even if some descendant is itself marked visible.
        if (!item->isVisible())
            continue;
        if (item->objectName() == name)
            found.append(item);
        pending.append(item->childItems());
    }
    return found;
}

class StartupItemsViewTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
    void TearDown() override
    {
        // Waits up to 60 s for each pool so background cleans or scans from this test cannot touch
        // the next test's files; a timeout fails the test.
        EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
        EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
        ScreenLook{QString(), QStringLiteral("aqua"), AppLanguage::en}.apply();
    }

    // Paths passed to it are relative to the test home, for example
    // ".config/autostart/only.desktop".
    FixtureTree tree{TestEnvironment::home()};

    // Agents of both kinds, with outside text that must stay plain.
    void someItems()
    {
        // A binary property list with label com.example.sync, a program path inside an app bundle
        // and no extra keys.
        tree.fileWithContent(QStringLiteral("Library/LaunchAgents/com.example.sync.plist"),
                             propertyList(launchAgent(QStringLiteral("com.example.sync"),
                                                      QStringLiteral("/Applications/Sync.app/Contents/MacOS/sync-helper"),
                                                      {}),
                                          PlistFormat::binary));
        // Exec carries an argument; the first test expects the detail to be "/usr/bin/nextcloud"
        // alone.
        tree.fileWithContent(QStringLiteral(".config/autostart/nextcloud.desktop"),
                             "[Desktop Entry]\nType=Application\nName=Nextcloud\nExec=/usr/bin/nextcloud --background\n");
        // A name made of markup and a remote image with no Exec line; rows must show it as literal
        // text, and the detail falls back to the file name "tray.desktop".
        tree.fileWithContent(QStringLiteral(".config/autostart/tray.desktop"),
                             "[Desktop Entry]\nType=Application\nName=<b>Tray</b> <img src=\"http://127.0.0.1:9/x\">\n");
        // The Name holds an escaped newline, which the first test expects to read back as a real
        // line break. Exec is a very long path under home with a %U field code, and there is no
        // Type line.
        tree.fileWithContent(QStringLiteral(".config/autostart/indexer.desktop"),
                             "[Desktop Entry]\nName=Indexer\\nsecond line\nExec=" + TestEnvironment::home().toUtf8()
                                 + "/.local/share/indexer/versions/2024.11.3/runtime/x86_64-linux-gnu/lib/helpers/bin/indexer-daemon-with-a-long-name"
                                   " --watch %U\n");
    }

    static void scanAndWait(StartupItemsViewModel &vm)
    {
        // The spy is set up before scan() so an emission made during the call is not missed. An
        // ASSERT failure in this void helper returns only from the helper, not from the calling
        // test.
        QSignalSpy scanned(vm.model(), &StartupItemsModel::itemsChanged);
        vm.scan();
        ASSERT_TRUE(scanned.wait(Nimbral::Test::kHangGuardMs));
    }

    static bool removeAndWait(StartupItemsViewModel &vm, const QString &label)
    {
        // The removal is kept by the screen's long-lived run; it went when its row did.
        QSignalSpy finished(KeptRun::of(QStringLiteral("startup")), &KeptRun::finished);
        // idOf gives an empty id when no row has that label.
        vm.remove(idOf(vm, label));
        EXPECT_TRUE(finished.wait(Nimbral::Test::kHangGuardMs)) << label.toStdString();
        // True only when the run finished and no row with the label is left, so a refused removal
        // that keeps its row reads as false.
        return !finished.isEmpty() && idOf(vm, label).isEmpty();
    }

    static QString idOf(const StartupItemsViewModel &vm, const QString &label)
    {
        // Returns the first row whose label matches, and its id without braces; an empty string
        // means no such row, which removeAndWait relies on.
        for (const StartupItem &item : vm.rows()->items()) {
            if (item.label == label)
                return item.id.toString(QUuid::WithoutBraces);
        }
        return {};
    }

    static QStringList column(const StartupItemsViewModel &vm, int role)
    {
        QStringList out;
        for (int row = 0; row < vm.rows()->rowCount(); ++row)
            out << vm.rows()->data(vm.rows()->index(row), role).toString();
        return out;
    }

    // Shows the screen over `vm` in every look, saving startup-<state><look>.png.
    void shoot(StartupItemsViewModel &vm, const QString &state, const std::function<void(QQuickItem *)> &check = {})
    {
        // Each look gets a fresh scene and its own warning collector, so a warning is reported
        // against the state and look that caused it.
        for (const ScreenLook &look : screenLooks()) {
            look.apply();
            WarningCollector warnings;
            Scene scene = showScreen(QStringLiteral("StartupItemsView.qml"), {{"vm", QVariant::fromValue(&vm)}}, 980, 700);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            // Waits until the window stops changing so the grabbed picture is not taken
            // mid-animation.
            ASSERT_TRUE(waitUntilStill(scene.window.get()));
            grab(scene.window.get(), QStringLiteral("startup-%1%2.png").arg(state, look.suffix));
            if (check)
                check(scene.root);
            EXPECT_TRUE(warnings.warnings().isEmpty()) << state.toStdString() << look.suffix.toStdString() << ": "
                                                       << warnings.joined().toStdString();
            // Disposed before the next look is applied, so only one scene is alive at a time.
            dispose(scene);
        }
    }
};

} // namespace

TEST_F(StartupItemsViewTest, RowsShowTheLabelAndTheProgramOrTheFileName)
{
    someItems();
    StartupItemsViewModel vm;
    // A new view model has not scanned, which is what keeps the introduction face on screen.
    EXPECT_FALSE(vm.didScan());
    scanAndWait(vm);
    EXPECT_TRUE(vm.didScan());
    EXPECT_EQ(vm.count(), 4);
    // The expected order matches a case-insensitive sort of the labels: '<' first, then "com…",
    // "Indexer…", "Nextcloud".
    EXPECT_EQ(column(vm, StartupItemRows::LabelRole),
              (QStringList{"<b>Tray</b> <img src=\"http://127.0.0.1:9/x\">", "com.example.sync", "Indexer\nsecond line",
                           "Nextcloud"}));
    // The detail is the program path without arguments: "--background" and "--watch %U" are
    // dropped. When there is no Exec, the file name is used instead.
    EXPECT_EQ(column(vm, StartupItemRows::DetailRole),
              (QStringList{"tray.desktop", "/Applications/Sync.app/Contents/MacOS/sync-helper",
                           TestEnvironment::home()
                               + "/.local/share/indexer/versions/2024.11.3/runtime/x86_64-linux-gnu/lib/helpers/bin/indexer-daemon-with-a-long-name",
                           "/usr/bin/nextcloud"}));
    // A fresh scan leaves every row unmarked.
    EXPECT_EQ(column(vm, StartupItemRows::FailedRole), (QStringList{"false", "false", "false", "false"}));
}

TEST_F(StartupItemsViewTest, AFailedRemovalKeepsItsRowMarkedUntilTheNextScan)
{
    someItems();
    StartupItemsViewModel vm;
    scanAndWait(vm);
    // Both spies start after the scan, so they count only what the removals change.
    QSignalSpy counts(&vm, &StartupItemsViewModel::countChanged);
    QSignalSpy failures(&vm, &StartupItemsViewModel::failedCountChanged);

    // Removed: the row goes and the file is in the Trash.
    EXPECT_TRUE(removeAndWait(vm, QStringLiteral("Nextcloud")));
    EXPECT_EQ(vm.count(), 3);
    // One removal gives exactly one countChanged.
    EXPECT_EQ(counts.size(), 1);
    EXPECT_FALSE(tree.exists(QStringLiteral(".config/autostart/nextcloud.desktop")));
    // The removed entry lands in the Trash files folder under the same file name.
    EXPECT_TRUE(tree.exists(QStringLiteral(".local/share/Trash/files/nextcloud.desktop")));

    // Swapped for a link after the scan: refused, left in place, row kept and marked.
    const QString agent = tree.path(QStringLiteral("Library/LaunchAgents/com.example.sync.plist"));
    // The real plist is moved aside and its path becomes a link to an unrelated file, so the row
    // no longer matches what is on disk.
    const QString elsewhere = tree.fileWithContent(QStringLiteral("Documents/keep.plist"), "data");
    ASSERT_TRUE(QFile::rename(agent, tree.path(QStringLiteral("Documents/moved.plist"))));
    tree.symlink(QStringLiteral("Library/LaunchAgents/com.example.sync.plist"), elsewhere);
    EXPECT_FALSE(removeAndWait(vm, QStringLiteral("com.example.sync")));
    EXPECT_EQ(vm.count(), 3);
    EXPECT_EQ(vm.failedCount(), 1);
    EXPECT_EQ(failures.size(), 1);
    // The mark sits on com.example.sync, the second of the three remaining rows: Tray,
    // com.example.sync, Indexer.
    EXPECT_EQ(column(vm, StartupItemRows::FailedRole), (QStringList{"false", "true", "false"}));
    EXPECT_TRUE(tree.exists(QStringLiteral("Library/LaunchAgents/com.example.sync.plist")));
    // Neither the link nor its target was moved to the Trash.
    EXPECT_TRUE(tree.exists(QStringLiteral("Documents/keep.plist")));

    // Failing again changes nothing; another row's removal keeps the mark where it belongs.
    EXPECT_FALSE(removeAndWait(vm, QStringLiteral("com.example.sync")));
    // failedCountChanged is not emitted again, because the failed count stays at 1.
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(removeAndWait(vm, QStringLiteral("Indexer\nsecond line")));
    EXPECT_EQ(column(vm, StartupItemRows::LabelRole),
              (QStringList{"<b>Tray</b> <img src=\"http://127.0.0.1:9/x\">", "com.example.sync"}));
    // The mark stays on the com.example.sync row after another row is removed.
    EXPECT_EQ(column(vm, StartupItemRows::FailedRole), (QStringList{"false", "true"}));

    // A rescan lists what is there now (links are not launch items) with no marks.
    scanAndWait(vm);
    // Only Tray is left: Nextcloud and Indexer were removed, and the link is not listed.
    EXPECT_EQ(vm.count(), 1);
    EXPECT_EQ(vm.failedCount(), 0);
    // The second emission is the failed count dropping from 1 to 0.
    EXPECT_EQ(failures.size(), 2);
}

TEST_F(StartupItemsViewTest, AnItemGoneBeforeTheClickLeavesTheListAndStaleIdsDoNothing)
{
    someItems();
    StartupItemsViewModel vm;
    scanAndWait(vm);
    // Taken from the first scan and used after a rescan.
    const QString staleId = idOf(vm, QStringLiteral("Indexer\nsecond line"));
    // The file goes before the click, so the removal finds nothing to move.
    ASSERT_TRUE(QFile::remove(tree.path(QStringLiteral(".config/autostart/nextcloud.desktop"))));
    // The removal still counts as done: the run finishes and the row goes.
    EXPECT_TRUE(removeAndWait(vm, QStringLiteral("Nextcloud")));
    EXPECT_EQ(vm.count(), 3);
    EXPECT_EQ(vm.failedCount(), 0);
    // Nothing reached the Trash, because there was no file to move.
    EXPECT_FALSE(tree.exists(QStringLiteral(".local/share/Trash/files/nextcloud.desktop")));

    scanAndWait(vm);
    QSignalSpy finished(KeptRun::of(QStringLiteral("startup")), &KeptRun::finished);
    // The file is still there after the rescan, so the rescan's row for it must carry a different
    // id than this one.
    vm.remove(staleId);
    vm.remove(QStringLiteral("not-an-id"));
    // Neither call started the run, and the next line confirms no finished signal arrives within
    // 300 ms.
    EXPECT_FALSE(KeptRun::of(QStringLiteral("startup"))->isRunning());
    EXPECT_FALSE(finished.wait(300));
    // The Indexer entry was left untouched.
    EXPECT_TRUE(tree.exists(QStringLiteral(".config/autostart/indexer.desktop")));
}

TEST_F(StartupItemsViewTest, EveryFaceRendersInEveryLookWithOutsideTextPlain)
{
    someItems();
    StartupItemsViewModel vm;
    // The introduction whatever the folders hold.
    shoot(vm, QStringLiteral("intro"), [](QQuickItem *root) {
        // Before any scan the introduction shows the scan button and hides the list, even though
        // the folders already hold items.
        EXPECT_TRUE(shown(root, QStringLiteral("scanButton")));
        EXPECT_FALSE(shown(root, QStringLiteral("itemList")));
    });

    scanAndWait(vm);
    shoot(vm, QStringLiteral("list"), [](QQuickItem *root) {
        EXPECT_FALSE(shown(root, QStringLiteral("scanButton")));
        const QList<QQuickItem *> labels = visibleNamed(root, QStringLiteral("itemLabel"));
        ASSERT_EQ(labels.size(), 4);
        // Plain text format is what keeps the Tray label's markup and image from being rendered.
        for (QQuickItem *label : labels)
            EXPECT_EQ(label->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_TRUE(visibleNamed(root, QStringLiteral("failedNote")).isEmpty());
    });

    // A dangling link is renamed over the plist, so the path now points to "/nowhere" and the
    // removal is refused.
    tree.symlink(QStringLiteral("Library/LaunchAgents/com.example.sync.plist.tmp"), QStringLiteral("/nowhere"));
    ASSERT_TRUE(QFile::remove(tree.path(QStringLiteral("Library/LaunchAgents/com.example.sync.plist"))));
    ASSERT_TRUE(QFile::rename(tree.path(QStringLiteral("Library/LaunchAgents/com.example.sync.plist.tmp")),
                              tree.path(QStringLiteral("Library/LaunchAgents/com.example.sync.plist"))));
    EXPECT_FALSE(removeAndWait(vm, QStringLiteral("com.example.sync")));
    shoot(vm, QStringLiteral("failed"), [](QQuickItem *root) {
        // Exactly one visible failure note, for the one marked row.
        EXPECT_EQ(visibleNamed(root, QStringLiteral("failedNote")).size(), 1);
    });
}

// A removal ends with a line that says what went and where, in both
// languages; one whose file was gone already says that.
TEST_F(StartupItemsViewTest, ARemovalSaysWhatWentWhere)
{
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        // The expected done lines depend on the look's language.
        const bool spanish = look.language == AppLanguage::es;
        TestEnvironment::reset();
        // Each look starts as a fresh start does: the last look's outcome is no longer kept.
        KeptRun::forgetAll();
        someItems();
        WarningCollector warnings;
        StartupItemsViewModel vm;
        scanAndWait(vm);
        Scene scene = showScreen(QStringLiteral("StartupItemsView.qml"), {{"vm", QVariant::fromValue(&vm)}}, 980, 700);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        // No done line is shown before any removal.
        EXPECT_FALSE(shown(scene.root, QStringLiteral("doneLine")));
        EXPECT_TRUE(removeAndWait(vm, QStringLiteral("Nextcloud")));
        EXPECT_TRUE(shown(scene.root, QStringLiteral("doneLine")));
        EXPECT_EQ(vm.doneLine(), spanish ? QStringLiteral("«Nextcloud» se movió a la papelera. Un programa que haya "
                                                          "iniciado sigue en marcha hasta que cierres la sesión.")
                                         : QStringLiteral("“Nextcloud” was moved to the Trash. A program it started "
                                                          "keeps running until you log out."));
        // The predicate is never true, so this just runs the event loop for 300 ms before the
        // grab.
        waitUntil([] { return false; }, 300);
        grab(scene.window.get(), QStringLiteral("startup-done%1.png").arg(look.suffix));

        // The Indexer file is deleted before its removal to get the "already gone" wording.
        ASSERT_TRUE(QFile::remove(tree.path(QStringLiteral(".config/autostart/indexer.desktop"))));
        EXPECT_TRUE(removeAndWait(vm, QStringLiteral("Indexer\nsecond line")));
        // The label's line break is kept inside the quotes in both languages.
        EXPECT_EQ(vm.doneLine(), spanish ? QStringLiteral("«Indexer\nsecond line» ya no estaba.")
                                         : QStringLiteral("“Indexer\nsecond line” was already gone."));
        dispose(scene);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << look.suffix.toStdString() << ": " << warnings.joined().toStdString();
    }
}

TEST_F(StartupItemsViewTest, RemovingTheOnlyCardLeavesTheNothingFoundFace)
{
    // A single entry and no scan yet, so the screen starts on the introduction.
    tree.fileWithContent(QStringLiteral(".config/autostart/only.desktop"), "[Desktop Entry]\nName=Only\nExec=/usr/bin/only\n");
    StartupItemsViewModel vm;
    WarningCollector warnings;
    Scene scene = showScreen(QStringLiteral("StartupItemsView.qml"), {{"vm", QVariant::fromValue(&vm)}}, 980, 700);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickItem *scan = shown(scene.root, QStringLiteral("scanButton"));
    ASSERT_TRUE(scan);
    // Emits the button's clicked signal directly rather than sending a mouse click.
    QMetaObject::invokeMethod(scan, "clicked");
    // A remove button appears once the scan has listed the only entry.
    ASSERT_TRUE(waitUntil([&] { return shown(scene.root, QStringLiteral("removeButton")) != nullptr; }));

    QQuickItem *remove = shown(scene.root, QStringLiteral("removeButton"));
    QMetaObject::invokeMethod(remove, "clicked");
    // Removing the last row switches to the nothing-found face rather than an empty list.
    ASSERT_TRUE(waitUntil([&] { return shown(scene.root, QStringLiteral("noneFound")) != nullptr; }));
    EXPECT_FALSE(tree.exists(QStringLiteral(".config/autostart/only.desktop")));
    EXPECT_EQ(vm.count(), 0);
    EXPECT_FALSE(shown(scene.root, QStringLiteral("itemList")));
    // After a scan the scan button stays hidden, even with nothing left.
    EXPECT_FALSE(shown(scene.root, QStringLiteral("scanButton")));
    ASSERT_TRUE(waitUntilStill(scene.window.get()));
    grab(scene.window.get(), QStringLiteral("startup-none-after-remove.png"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    dispose(scene);
}

TEST_F(StartupItemsViewTest, AnEmptyFolderShowsTheNothingFoundFaceInEveryLook)
{
    // Nothing is written to the home, so the scan finds nothing.
    StartupItemsViewModel vm;
    scanAndWait(vm);
    // didScan is true even when nothing was found, which selects the nothing-found face over the
    // introduction.
    EXPECT_TRUE(vm.didScan());
    shoot(vm, QStringLiteral("none"), [](QQuickItem *root) {
        EXPECT_TRUE(shown(root, QStringLiteral("noneFound")));
        EXPECT_FALSE(shown(root, QStringLiteral("scanButton")));
    });
}

TEST_F(StartupItemsViewTest, TheCurrentCardsFocusRingIsNeverCutByTheList)
{
    someItems();
    StartupItemsViewModel vm;
    scanAndWait(vm);
    WarningCollector warnings;
    Scene scene = showScreen(QStringLiteral("StartupItemsView.qml"), {{"vm", QVariant::fromValue(&vm)}}, 980, 700);
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickItem *list = shown(scene.root, QStringLiteral("itemList"));
    ASSERT_TRUE(list);
    // Focus given as if by Tab; Down then Up brings the current card back to the first one.
    list->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(scene.window.get(), Qt::Key_Down);
    QTest::keyClick(scene.window.get(), Qt::Key_Up);
    grab(scene.window.get(), QStringLiteral("startup-focus-first.png"));
    const QList<QQuickItem *> rings = visibleNamed(list, QStringLiteral("focusRing"));
    // Only the current card shows a focus ring.
    ASSERT_EQ(rings.size(), 1) << "the first card's ring";
    QQuickItem *ring = rings.first();
    const QRectF ringBox = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    const QRectF listBox = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    // Top, left and right edges are checked against the list's box; the bottom is not.
    EXPECT_GE(ringBox.top(), listBox.top()) << "top";
    EXPECT_GE(ringBox.left(), listBox.left()) << "left";
    EXPECT_LE(ringBox.right(), listBox.right()) << "right";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// From the keys: a card says what it starts and how to act on it; Tab from
// it reaches its own reveal and Remove buttons, named;
// Space on Remove removes the item, and the keys go on at the card left,
// which reads the result once.
TEST_F(StartupItemsViewTest, ACardSaysHowToActOnItAndTabReachesItsButtons)
{
    // Keyboard mode is set for the whole test, and the scope guard turns it off again even when an
    // ASSERT leaves early.
    InputModality::instance().setKeyboard(true);
    const auto restore = qScopeGuard([] { InputModality::instance().setKeyboard(false); });
    // Turns on accessibility so items have interfaces to query for names and descriptions.
    QAccessible::setActive(true);
    // A reader that lags behind needs one that listens.
    const ReaderListening reader;
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        const bool spanish = look.language == AppLanguage::es;
        TestEnvironment::reset();
        KeptRun::forgetAll();
        tree.fileWithContent(QStringLiteral(".config/autostart/alpha.desktop"),
                             "[Desktop Entry]\nType=Application\nName=Alpha\nExec=/usr/bin/alpha --quiet\n");
        tree.fileWithContent(QStringLiteral(".config/autostart/beta.desktop"),
                             "[Desktop Entry]\nType=Application\nName=Beta\nExec=/usr/bin/beta\n");
        WarningCollector warnings;
        StartupItemsViewModel vm;
        scanAndWait(vm);
        Scene scene = showScreen(QStringLiteral("StartupItemsView.qml"), {{"vm", QVariant::fromValue(&vm)}}, 980, 700);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QQuickWindow *window = scene.window.get();
        QQuickItem *list = shown(scene.root, QStringLiteral("itemList"));
        ASSERT_TRUE(list);
        list->forceActiveFocus(Qt::TabFocusReason);
        auto described = [](QQuickItem *item) {
            // Both lambdas return an empty string for a null item or an item with no interface.
            QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
            return iface ? iface->text(QAccessible::Description) : QString();
        };
        auto named = [](QQuickItem *item) {
            QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
            return iface ? iface->text(QAccessible::Name) : QString();
        };
        auto cardText = [spanish](const QString &program) {
            // The card's description is the program path, here without its "--quiet" argument,
            // followed by the key hints in the look's language.
            return program
                   + (spanish ? QStringLiteral(". Tab lleva a Mostrar en el gestor de archivos y a Eliminar; Intro muestra el "
                                               "archivo y Suprimir lo elimina.")
                              : QStringLiteral(". Tab reaches Show in the file manager and Remove; Enter shows the file, "
                                               "Delete removes it."));
        };
        QQuickItem *card = window->activeFocusItem();
        ASSERT_TRUE(card);
        // The focused item must be the list's current card, not some other item inside it.
        ASSERT_EQ(card, list->property("currentItem").value<QQuickItem *>());
        EXPECT_EQ(named(card), QStringLiteral("Alpha"));
        EXPECT_EQ(described(card), cardText(QStringLiteral("/usr/bin/alpha")));

        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *reveal = window->activeFocusItem();
        ASSERT_TRUE(reveal);
        EXPECT_EQ(reveal->objectName(), QStringLiteral("revealButton"));
        // The reveal button must belong to the focused card, not to another card.
        EXPECT_TRUE(card->isAncestorOf(reveal)) << "the current card's own button";
        EXPECT_EQ(named(reveal), spanish ? QStringLiteral("Mostrar en el gestor de archivos")
                                         : QStringLiteral("Show in the file manager"));
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *remove = window->activeFocusItem();
        ASSERT_TRUE(remove);
        EXPECT_EQ(remove->objectName(), QStringLiteral("removeButton"));
        EXPECT_TRUE(card->isAncestorOf(remove));
        EXPECT_EQ(named(remove), spanish ? QStringLiteral("Eliminar") : QStringLiteral("Remove"));
        grab(window, QStringLiteral("startup-remove-focused%1.png").arg(look.suffix));

        // A reader that lags starts from the Remove button as it speaks of the
        // card the keys go on at: it is still there to ask once its card went.
        const QPointer<QQuickItem> removeLeft(remove);
        // The id is captured before the removal, so the interface can still be looked up after the
        // card is gone.
        const QAccessible::Id removeId = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(remove));
        QSignalSpy finished(KeptRun::of(QStringLiteral("startup")), &KeptRun::finished);
        QTest::keyClick(window, Qt::Key_Space);
        // The key click runs the event loop itself: the removal may be done
        // before the wait starts.
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(Nimbral::Test::kHangGuardMs)) << look.suffix.toStdString();
        // The keys go on at the card left, which reads the result first, or
        // where the list gave it the keys itself, the result is said at once.
        QQuickItem *announcement = findNamed(scene.root, QStringLiteral("doneLineSaid"));
        ASSERT_TRUE(announcement);
        QQuickItem *left = nullptr;
        // The test looks on; the reader, behind, has not got there yet.
        std::optional<ReaderLag::OwnQuestions> looking(std::in_place);
        // Passes when focus is on Beta and either Beta's description begins with the done line or
        // the announcement item is visible and named with it.
        EXPECT_TRUE(waitUntil([&] {
            left = window->activeFocusItem();
            return left && named(left) == QStringLiteral("Beta")
                   && (described(left).startsWith(vm.doneLine())
                       || (announcement->isVisible() && named(announcement) == vm.doneLine()));
        })) << named(left).toStdString() << ": " << described(left).toStdString();
        // Once the list let go of the removed card.
        EXPECT_TRUE(waitUntil([&] { return !removeLeft || !removeLeft->isVisible(); }));
        // The Remove button is hidden, yet its accessible interface is still found by the earlier
        // id.
        EXPECT_TRUE(removeLeft && !removeLeft->isVisible() && QAccessible::accessibleInterface(removeId))
            << "the Remove button went with its card";
        // Ends the OwnQuestions scope before the keys are pressed again.
        looking.reset();
        // Heard once: back from its button, the card reads itself alone.
        QTest::keyClick(window, Qt::Key_Tab);
        // Tab from the new current card reaches its reveal button.
        EXPECT_EQ(window->activeFocusItem()->objectName(), QStringLiteral("revealButton"));
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QQuickItem *back = window->activeFocusItem();
        ASSERT_TRUE(back);
        ASSERT_EQ(back, list->property("currentItem").value<QQuickItem *>()) << back->objectName().toStdString();
        EXPECT_EQ(named(back), QStringLiteral("Beta"));
        // Back on the card, the description is the plain card text with no done line in front, so
        // the result was heard only once.
        EXPECT_EQ(described(back), cardText(QStringLiteral("/usr/bin/beta")));
        dispose(scene);
        EXPECT_TRUE(warnings.warnings().isEmpty()) << look.suffix.toStdString() << ": " << warnings.joined().toStdString();
    }
}
