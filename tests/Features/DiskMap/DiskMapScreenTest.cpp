/*
 * Drives the disk map screen through a QML harness with a model whose folder listing and folder
 * sizing are replaced by fakes, then checks which named items are visible, grabs pictures for each
 * look, and requires that no QML warnings were collected. makeVm builds the fakes. The `blocking`
 * flag is shared between the test thread and the sizing calls on the scan pool, so a test can hold
 * a scan in its scanning state and later let it finish. TearDown clears that flag before waiting
 * for the scan pool, then applies the first look again. Tests scan, wait for didScan, and show the
 * screen, in whichever order the state under test needs.
 */
#include "DiskMapModel.h"

#include "FixtureTree.h"
#include "InputModality.h"
#include "ChosenFolders.h"
#include "QmlTestHarness.h"
#include "ScreenLooks.h"
#include "Support/Localizer.h"
#include "Support/WorkerPools.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTest>

#include <chrono>
#include <thread>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;


class DiskMapScreenTest : public ::testing::Test {
protected:
    // Every test starts from a reset environment, and the fixtures below build their folders under
    // TestEnvironment::home() only after this.
    void SetUp() override { TestEnvironment::reset(); }
    void TearDown() override
    {
        // Clearing the flag first lets any sizing call still spinning on the scan pool return.
        // Otherwise waitForDone would use its whole 60 seconds and the expectation would fail.
        blocking = false;
        EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
        // A test that loops over the looks ends in the last one, so the first look is applied
        // again for the next test.
        screenLooks().first().apply();
    }

    // A folder of `count` children: every third a file, the rest folders,
    // sizes falling steeply so the first few take most of the bar.
    std::unique_ptr<DiskMapModel> makeVm(int count, const QString &empty = {})
    {
        // Only `list` and `sizeFolder` are replaced; every other service keeps its default.
        DiskMapModel::Services s = DiskMapModel::defaultServices();
        // Every folder lists the same `count` children, so entering a folder shows the same names
        // again one level down. The exception is a folder whose path ends in "/" + `empty`: the
        // loop condition fails at once for it, so it lists nothing.
        s.list = [count, empty](const QString &folder) {
            static const char *const names[] = {"Movies", "Projects", "Library backup.tar", "Music", "Pictures",
                                                 "Downloads", "Virtual Machines", "node_modules", "Games",
                                                 ".cache", "Documents", "archive.zip"};
            QList<DiskMapSizing::Child> children;
            for (int i = 0; i < count && (empty.isEmpty() || !folder.endsWith("/" + empty)); ++i) {
                // The first twelve children take names from the table; from index 12 on they read
                // "item 12", "item 13" and so on.
                const QString name = i < 12 ? QString::fromLatin1(names[i]) : QStringLiteral("item %1").arg(i);
                // 9 GiB divided by i²+1. For example, i = 2 gives 9 GiB / 5 ≈ 1.8 GiB and i = 5
                // gives 9 GiB / 26 ≈ 354 MiB. Only entries with i % 3 == 2 use it.
                const qint64 fileSize = (qint64(9) << 30) / (qint64(i) * i + 1);
                // The flag is true for i % 3 != 2, so indices 2, 5, 8, … are the files and carry
                // fileSize. The folders carry 0 and are sized through sizeFolder instead.
                children.append({name, folder + "/" + name, i % 3 != 2, i % 3 == 2 ? fileSize : 0});
            }
            return children;
        };
        // The cancel flag is ignored. While `blocking` is set, each call polls every 2 ms, which
        // holds the whole scan in progress until the test clears it.
        s.sizeFolder = [this](const QString &path, const std::atomic<bool> &) {
            while (blocking.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Movies gets k = 0 (40 GiB) and Projects k = 1 (20 GiB). Any other path gets k = 2 +
            // its length mod 40, so it gets at most 40 GiB / 5 = 8 GiB. Movies is therefore always
            // the largest child and lands at index 0.
            const qint64 k = path.endsWith("Movies") ? 0 : path.endsWith("Projects") ? 1 : 2 + path.size() % 40;
            return (qint64(40) << 30) / (k * k + 1);
        };
        return std::make_unique<DiskMapModel>(s);
    }

    Scene show(DiskMapModel *vm)
    {
        // The model is handed to DiskMapView.qml as its `vm` property, in a 1000×700 window.
        return showScreen(QStringLiteral("DiskMapView.qml"), {{"vm", QVariant::fromValue(vm)}}, 1000, 700);
    }

    // Collects every item of that object name under the content item and keeps only those whose
    // isVisible() is true. The counts the tests compare are counts of visible items.
    QList<QQuickItem *> visible(const Scene &scene, const char *name)
    {
        QList<QQuickItem *> shown;
        for (QQuickItem *item : itemsNamed(scene.window->contentItem(), QString::fromLatin1(name))) {
            if (item->isVisible())
                shown.append(item);
        }
        return shown;
    }

    // Written by the test thread and read by sizing calls on worker threads, hence atomic.
    std::atomic<bool> blocking{false};
};

// For each look, one fifty-child map is taken through intro, scanning and results, and then an
// empty folder is mapped.
TEST_F(DiskMapScreenTest, EveryStateInTwoThemesAndSpanish)
{
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        const QString suffix = look.suffix + QStringLiteral(".png");
        WarningCollector warnings;
        {
            // Fifty children is enough to fill the bar's twelve segments and the forty rows
            // checked below.
            auto vm = makeVm(50);
            Scene scene = show(vm.get());
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            EXPECT_EQ(visible(scene, "intro").size(), 1);
            EXPECT_TRUE(visible(scene, "upButton").isEmpty());
            grab(scene.window.get(), "diskmap-intro" + suffix);

            // Set before scan() so that every sizing call blocks. The scanning card then stays up
            // long enough to wait for it and grab it.
            blocking = true;
            vm->scan();
            ASSERT_TRUE(waitUntil([&] { return vm->progress() > 0; }));
            EXPECT_TRUE(waitUntil([&] { return visible(scene, "scanningCard").size() == 1; }));
            ASSERT_TRUE(waitForAnimations());
            grab(scene.window.get(), "diskmap-scanning" + suffix);
            // Released only after the picture. The scan pool is then drained so that no sizing
            // call outlives this block's model.
            blocking = false;
            ASSERT_TRUE(waitUntil([&] { return vm->didScan(); }));
            EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));

            // Twelve segments in the bar and forty rows out of the fifty children.
            EXPECT_EQ(visible(scene, "mapSegment").size(), 12);
            EXPECT_EQ(visible(scene, "mapRow").size(), 40);
            grab(scene.window.get(), "diskmap-results" + suffix);
        }
        {
            // With zero children every folder lists nothing, so the scan ends in the empty state.
            // The root is a folder below home, which is why the Up button is expected here but not
            // on the intro.
            auto vm = makeVm(0);
            vm->setRoot(QUrl::fromLocalFile(TestEnvironment::home() + "/Nothing here"));
            vm->scan();
            ASSERT_TRUE(waitUntil([&] { return vm->didScan(); }));
            Scene scene = show(vm.get());
            EXPECT_EQ(visible(scene, "emptyState").size(), 1);
            EXPECT_EQ(visible(scene, "upButton").size(), 1);
            grab(scene.window.get(), "diskmap-empty" + suffix);
        }
        // Warnings are collected per look, and the theme prefixes the message so a failure names
        // the look it came from.
        EXPECT_TRUE(warnings.warnings().isEmpty()) << look.theme.toStdString() << ": " << warnings.joined().toStdString();
    }
}

// A real folder of more children than the rows and the bar show: the bar
// ends in one block for all children past the twelfth, named with their
// size, and a line under it says how many children the rows leave out and
// what they take, in the singular for one.
TEST_F(DiskMapScreenTest, WhatTheRowsAndTheBarLeaveOutIsShown)
{
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        // With 100 children the rows leave out 60. With 41 they leave out exactly one, which
        // checks the singular wording.
        for (const int children : {100, 41}) {
            SCOPED_TRACE(look.suffix.toStdString() + " " + std::to_string(children));
            WarningCollector warnings;
            TestEnvironment::reset();
            FixtureTree home(TestEnvironment::home());
            const QString folder = home.path(QStringLiteral("Many"));
            // Names are zero-padded to three digits ("part 001.bin"). The sizes cycle through (1 +
            // i % 5) × 4096, e.g. 8192 for i = 1 and 4096 for i = 5.
            for (int i = 1; i <= children; ++i)
                home.file(QStringLiteral("Many/part %1.bin").arg(i, 3, 10, QLatin1Char('0')), (1 + i % 5) * 4096);
            DiskMapModel vm;
            vm.setRoot(QUrl::fromLocalFile(folder));
            vm.scan();
            ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
            qint64 pastSegments = 0;
            qint64 pastRows = 0;
            // The expected sums come from the model's own node sizes rather than the bytes
            // written. Nodes from index 12 on fall into the "other" block; nodes from index 40 on
            // are left out of the rows. With 41 children, pastRows is the size of node 40 alone.
            for (qsizetype i = 12; i < vm.nodes().size(); ++i) {
                pastSegments += vm.nodes().at(i).size;
                pastRows += i >= 40 ? vm.nodes().at(i).size : 0;
            }
            // A zero here would let the note and bar checks pass on nothing.
            ASSERT_GT(pastRows, 0) << "the fixture's files take room on disk";
            Scene scene = show(&vm);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            EXPECT_EQ(visible(scene, "mapSegment").size(), 12);
            const QList<QQuickItem *> other = visible(scene, "otherSegment");
            ASSERT_EQ(other.size(), 1);
            QQuickItem *bar = visible(scene, "mapBar").value(0);
            ASSERT_TRUE(bar);
            // As wide as its share of the strip inside the card's padding.
            const double strip = bar->width() - 12;
            // The block's width is its share of the total applied to that strip. For example, a
            // 960-wide bar gives a 948 strip, and a share of 0.25 must come within 1 px of 237.
            EXPECT_NEAR(other.first()->width(), strip * double(pastSegments) / double(vm.total()), 1.0);
            const QString otherText = Localizer::shared().format(QStringLiteral("map.other"), QList<FormatArg>{formatBytes(pastSegments)});
            // A label inside the block is required only when its share exceeds 6%. Below that, the
            // test does not look for one.
            if (double(pastSegments) / double(vm.total()) > 0.06) {
                QQuickItem *label = findNamed(other.first(), QStringLiteral("segmentLabel"));
                ASSERT_TRUE(label);
                EXPECT_EQ(label->property("text").toString(), otherText);
            }
            const QList<QQuickItem *> note = visible(scene, "cappedNote");
            ASSERT_EQ(note.size(), 1);
            // countedKey chooses the key for this count. The note is formatted from the 40 rows
            // shown, the number of children, the number left out, and the bytes those left-out
            // nodes take.
            const qint64 leftOut = children - 40;
            EXPECT_EQ(note.first()->property("text").toString(),
                      Localizer::shared().format(Localizer::shared().countedKey(QStringLiteral("map.capped"), leftOut),
                                                 QList<FormatArg>{qint64(40), qint64(children), leftOut, formatBytes(pastRows)}));
            grab(scene.window.get(), QStringLiteral("diskmap-capped-%1%2.png").arg(children).arg(look.suffix));
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        }
    }
}

TEST_F(DiskMapScreenTest, AFolderOfOneItemReadsInTheSingular)
{
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        WarningCollector warnings;
        auto vm = makeVm(1);
        vm->scan();
        ASSERT_TRUE(waitUntil([&] { return vm->didScan(); }));
        // didScan can turn true before every sizing task has left the pool. Waiting here keeps the
        // screen from being shown while one is still running.
        WorkerPools::scans()->waitForDone();
        Scene scene = show(vm.get());
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        // The subtitle is read from the screen's root property and must carry the one-item wording
        // in the look's language.
        const QString subtitle = scene.root->property("subtitle").toString();
        EXPECT_TRUE(subtitle.contains(look.language == AppLanguage::es ? QStringLiteral(" en 1 elemento de ")
                                                                        : QStringLiteral(" in 1 item of ")))
            << subtitle.toStdString();
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

TEST_F(DiskMapScreenTest, DoubleClickEntersFoldersOnlyAndUpComesBack)
{
    WarningCollector warnings;
    // Six children give folders at indices 0, 1, 3, 4 and files at 2 and 5. The loop below ends on
    // 5, the last file.
    auto vm = makeVm(6);
    vm->scan();
    ASSERT_TRUE(waitUntil([&] { return vm->didScan(); }));
    Scene scene = show(vm.get());
    grab(scene.window.get());
    const QList<QQuickItem *> segments = visible(scene, "mapSegment");
    ASSERT_EQ(segments.size(), 6);

    // Maps an item's centre into scene coordinates, since QTest clicks are sent to the window.
    auto centre = [&](QQuickItem *item) { return item->mapToScene({item->width() / 2, item->height() / 2}).toPoint(); };
    // The file's segment: nothing happens on a double click.
    int fileIndex = -1;
    for (int i = 0; i < vm->nodes().size(); ++i) {
        if (!vm->nodes().at(i).isDirectory)
            fileIndex = i;
    }
    ASSERT_GE(fileIndex, 0);
    QQuickItem *fileSegment = nullptr;
    for (QQuickItem *s : segments) {
        // Each segment's modelData carries an "index" into vm->nodes(), which ties a drawn segment
        // to its node.
        if (s->property("modelData").toMap().value("index").toInt() == fileIndex)
            fileSegment = s;
    }
    ASSERT_TRUE(fileSegment);
    QTest::mouseDClick(scene.window.get(), Qt::LeftButton, {}, centre(fileSegment));
    // Events are processed so that the click's handlers have run before the model is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm->isAtHome());
    EXPECT_FALSE(vm->isScanning());

    // A single click on the largest folder does nothing; a double click enters it.
    QQuickItem *first = nullptr;
    for (QQuickItem *s : segments) {
        if (s->property("modelData").toMap().value("index").toInt() == 0)
            first = s;
    }
    ASSERT_TRUE(first);
    // A single click must leave the model at home. Only the double click on index 0 enters a
    // folder.
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centre(first));
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm->isAtHome());
    QTest::mouseDClick(scene.window.get(), Qt::LeftButton, {}, centre(first));
    QCoreApplication::processEvents();
    // Index 0 is Movies, the largest child, so the root becomes the home folder's Movies.
    EXPECT_EQ(vm->rootPath(), QDir::homePath() + "/Movies");
    ASSERT_TRUE(waitUntil([&] { return vm->didScan(); }));
    grab(scene.window.get());
    const QList<QQuickItem *> up = visible(scene, "upButton");
    ASSERT_EQ(up.size(), 1);
    // Up scans home again. The map is awaited again before checking that the Up button has gone.
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centre(up.first()));
    ASSERT_TRUE(waitUntil([&] { return vm->didScan(); }));
    EXPECT_TRUE(vm->isAtHome());
    grab(scene.window.get());
    EXPECT_TRUE(visible(scene, "upButton").isEmpty());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

// A folder the chooser answers with that has gone since it listed it (or is
// a file now) is refused in the Shredder's words, never mapped as an empty
// folder: the folder mapped before stays, mapped again as after a cancel.
TEST_F(DiskMapScreenTest, AChosenFolderThatIsGoneIsRefusedAndTheMapBeforeStays)
{
    FixtureTree home(TestEnvironment::home());
    // An answer whose note is empty is taken and maps Other. Every other answer is refused with
    // its note, and Kept stays mapped.
    const QList<ChosenFolder> answers = chosenFolders(home);
    const QString kept = home.path(QStringLiteral("Kept"));
    const QString other = home.path(QStringLiteral("Other"));
    for (const ScreenLook &look : screenLooks()) {
        look.apply();
        for (const auto &a : answers) {
            SCOPED_TRACE(std::string(a.name) + look.suffix.toStdString());
            WarningCollector warnings;
            auto vm = makeVm(5);
            vm->setRoot(QUrl::fromLocalFile(kept));
            vm->scan();
            // Also waiting for isScanning to clear ensures the chooser is answered only after the
            // first map has fully finished.
            ASSERT_TRUE(waitUntil([&] { return vm->didScan() && !vm->isScanning(); }));
            Scene scene = show(vm.get());
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            ASSERT_NO_FATAL_FAILURE(answerFolderChooser(scene.root, QUrl::fromLocalFile(a.answer)));
            const bool taken = QLatin1String(a.note).isEmpty();
            EXPECT_EQ(vm->rootPath(), taken ? other : kept);
            ASSERT_TRUE(waitUntil([&] { return vm->didScan() && !vm->isScanning(); }));
            EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
            // Both outcomes show five nodes: the taken folder Other lists five through the fake,
            // and a refusal leaves Kept, also five.
            EXPECT_EQ(vm->nodeCount(), 5);
            EXPECT_TRUE(visible(scene, "emptyState").isEmpty());
            const QList<QQuickItem *> notes = visible(scene, "chooserNote");
            ASSERT_EQ(notes.size(), taken ? 0 : 1);
            if (!taken) {
                EXPECT_EQ(notes.first()->property("text").toString(),
                          QString::fromUtf8(look.language == AppLanguage::es ? a.noteEs : a.note));
                ASSERT_TRUE(waitForAnimations());
                grab(scene.window.get(), "diskmap-gone-folder" + look.suffix + ".png");
            }
            QQuickItem *path = findNamed(scene.root, QStringLiteral("rootPath"));
            ASSERT_TRUE(path);
            EXPECT_EQ(path->property("text").toString(), taken ? other : kept);
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        }
    }
}

// By keys: the current row itself holds the keys (so a screen reader hears
// each row as the arrows reach it) and Tab from it reaches its own buttons.
// Each new map is heard once: with the control the keys go on to when they
// waited on the list or were on a control the map took away (read as they
// arrive, never as a notification that races them), or as a notification
// where they stay on a control that stays.
TEST_F(DiskMapScreenTest, ByKeysEachNewMapIsHeardOnceWhereTheKeysAre)
{
    FixtureTree home(TestEnvironment::home());
    // Other must exist on disk for the chooser answer at the end.
    home.file(QStringLiteral("Other/b.bin"), 10);
    WarningCollector warnings;
    // Accessibility is activated so that queryAccessibleInterface yields interfaces whose
    // descriptions can be read. Keyboard modality is switched on here and off again at the end of
    // the test.
    QAccessible::setActive(true);
    InputModality::instance().setKeyboard(true);
    // Six children, with Music listing nothing, so entering Music's row gives the empty state.
    auto vm = makeVm(6, QStringLiteral("Music"));
    Scene scene = show(vm.get());
    ASSERT_TRUE(scene.root) << scene.errors.toStdString();
    QQuickWindow *window = scene.window.get();
    window->requestActivate();
    QQuickItem *said = findNamed(scene.root, QStringLiteral("mapSaid"));
    QQuickItem *rows = findNamed(scene.root, QStringLiteral("mapRows"));
    QQuickItem *up = findNamed(scene.root, QStringLiteral("upButton"));
    QQuickItem *chooser = findNamed(scene.root, QStringLiteral("chooseFolderButton"));
    ASSERT_TRUE(said && rows && up && chooser);
    const auto focused = [&] { return window->activeFocusItem(); };
    const auto describe = [](QQuickItem *item) {
        QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return iface ? iface->text(QAccessible::Description) : QString();
    };
    // A name is returned only when the focused item is a direct child of the rows list; anywhere
    // else the result is empty.
    const auto rowName = [&] {
        QQuickItem *item = focused();
        return item && item->parentItem() == rows ? item->property("name").toString() : QString();
    };
    // What each control said as the keys reached it, and each notification.
    QStringList arrivals, notes;
    // arrivals gets the description of each newly focused control, and notes gets the text of
    // mapSaid each time it becomes visible. Both are cleared at the start of each moment.
    QObject::connect(window, &QQuickWindow::activeFocusItemChanged, scene.root,
                     [&] { arrivals << describe(focused()); });
    QObject::connect(said, &QQuickItem::visibleChanged, scene.root, [&] {
        if (said->isVisible())
            notes << said->property("text").toString();
    });

    // onLeftRow: on the row of the folder Up just left, as a file manager
    // puts the cursor back on it.
    enum class Keys { onFirstRow, onLeftRow, onUp, onChooser };
    // One step of the walk: its action, where the keys must end up, whether the map is heard as a
    // notification, whether the new map is the empty state, and for Up steps the folder whose row
    // should regain the keys.
    struct Moment {
        const char *name;
        std::function<void()> act;
        Keys keys;
        bool noted; // said as a notification where the keys stayed
        bool empty;
        const char *left = nullptr; // the folder Up left
    };
    // Focus comes by Tab and the control is pressed by Space, as a keyboard user would.
    const auto press = [&](QQuickItem *item) {
        item->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
    };
    // Presses Down at most twelve times until the current row has that name, then Return. A failed
    // ASSERT only leaves this lambda, which is why each act is wrapped in ASSERT_NO_FATAL_FAILURE.
    const auto rowTo = [&](const QString &name) {
        for (int i = 0; i < 12 && rowName() != name; ++i)
            QTest::keyClick(window, Qt::Key_Down);
        ASSERT_EQ(rowName(), name);
        QTest::keyClick(window, Qt::Key_Return);
    };
    // Order matters, since each step starts where the last one left off. Scan at home, enter
    // Projects, enter Movies inside it (every folder lists the same names), Up to Projects with
    // the keys still on Up, Up to home so the keys return to Projects' row, enter empty Music, Up
    // back to Music's row, and finally answer the chooser.
    const QList<Moment> moments{
        {"the scan button, which goes with the map",
         [&] { press(findNamed(scene.root, QStringLiteral("scanButton"))); }, Keys::onFirstRow, false, false},
        {"Return on a folder's row", [&] { rowTo(QStringLiteral("Projects")); }, Keys::onFirstRow, false, false},
        {"Return again, a level deeper", [&] { rowTo(QStringLiteral("Movies")); }, Keys::onFirstRow, false, false},
        {"Up, which stays", [&] { press(up); }, Keys::onUp, true, false},
        {"Up to home, where it goes", [&] { press(up); }, Keys::onLeftRow, false, false, "Projects"},
        {"Return on an empty folder's row", [&] { rowTo(QStringLiteral("Music")); }, Keys::onUp, false, true},
        {"Up again", [&] { press(up); }, Keys::onLeftRow, false, false, "Music"},
        {"a folder chosen, the folder button keeping the keys",
         [&] {
             chooser->forceActiveFocus(Qt::TabFocusReason);
             answerFolderChooser(scene.root, QUrl::fromLocalFile(home.path(QStringLiteral("Other"))));
         },
         Keys::onChooser, true, false},
    };
    for (const Moment &m : moments) {
        SCOPED_TRACE(m.name);
        arrivals.clear();
        notes.clear();
        ASSERT_NO_FATAL_FAILURE(m.act());
        // kHangGuardMs bounds the wait for the new map.
        ASSERT_TRUE(waitUntil([&] { return vm->didScan() && !vm->isScanning(); }, kHangGuardMs));
        QQuickItem *holder = nullptr;
        // holder is set inside the poll, so a failed wait can still name whatever had the keys.
        const bool arrived = waitUntil([&] {
            holder = focused();
            switch (m.keys) {
            case Keys::onFirstRow: return holder && holder->parentItem() == rows && rows->property("currentIndex") == 0;
            case Keys::onLeftRow: return holder && holder->parentItem() == rows && rowName() == QLatin1String(m.left);
            case Keys::onUp: return holder == up;
            case Keys::onChooser: return holder == chooser;
            }
            return false;
        });
        ASSERT_TRUE(arrived) << (holder ? holder->objectName().toStdString() : "nothing has the keys");
        ASSERT_TRUE(holder->isVisible() && holder->isEnabled());
        // For the empty folder the words to hear are the empty-state title; for every other map
        // they are the screen's subtitle.
        const QString words = m.empty ? Localizer::shared().L(QStringLiteral("map.empty.title"))
                                      : scene.root->property("subtitle").toString();
        ASSERT_TRUE(waitUntil([&] {
            return !notes.filter(words).isEmpty() || !arrivals.filter(words).isEmpty() || describe(holder).contains(words);
        })) << describe(holder).toStdString();
        // One more round of events lets a late notification or focus change arrive before the
        // counts are taken.
        QCoreApplication::processEvents();
        // Heard once: as the keys arrived, or as a notification.
        const qsizetype heardOnArrival = arrivals.filter(words).size();
        // Exactly one of the two channels carries the words: one notification and no arrival for
        // `noted` steps, and the reverse otherwise.
        EXPECT_EQ(notes.filter(words).size(), m.noted ? 1 : 0) << notes.join(" | ").toStdString();
        EXPECT_EQ(heardOnArrival, m.noted ? 0 : 1) << arrivals.join(" | ").toStdString();
        if (!m.noted) {
            EXPECT_TRUE(describe(holder).startsWith(words)) << describe(holder).toStdString();
        }
        // A notification made only of whitespace would fail this check.
        EXPECT_TRUE(notes.filter(QRegularExpression(QStringLiteral("^\\s*$"))).isEmpty());
        // A later visit reads the control alone.
        (holder == chooser ? up : chooser)->forceActiveFocus(Qt::TabFocusReason);
        holder->forceActiveFocus(Qt::TabFocusReason);
        EXPECT_FALSE(describe(holder).contains(words)) << describe(holder).toStdString();
    }

    // The current row's buttons follow it in the Tab order; Shift+Tab
    // goes back to the row, which reads its name and size.
    rows->setProperty("currentIndex", 1);
    rows->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return !rowName().isEmpty(); }));
    const QString row = rowName();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(focused())->text(QAccessible::Name), row);
    EXPECT_EQ(describe(focused()), vm->rows().at(1).toMap().value(QStringLiteral("sizeText")).toString());
    // Two Tabs from the row reach revealButton, and two Backtabs return to the same row.
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("revealButton"));
    QTest::keyClick(window, Qt::Key_Backtab);
    QTest::keyClick(window, Qt::Key_Backtab);
    EXPECT_TRUE(waitUntil([&] { return rowName() == row; }));
    InputModality::instance().setKeyboard(false);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
