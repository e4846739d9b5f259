/*
 * Tests the large-files screen, LargeFilesView.qml, driven by a LargeFilesViewModel whose search
 * and clean services are fakes made by the fixture's makeVm or built inline. Each test builds a
 * view model, scans and waits with waitUntil, then shows the screen and checks which controls are
 * enabled or visible, the texts shown, what the accessibility tree reports, and screenshots for
 * each theme and language in kLooks. A blocking fake search holds its worker on the fixture's
 * binary semaphore until the test releases it. TearDown always releases it once more, waits for
 * the scans pool to drain, and restores the aqua palette and English.
 */
#include "LargeFilesViewModel.h"

#include "InputModality.h"
#include "QmlTestHarness.h"
#include "Support/Localizer.h"
#include "Theme.h"
#include "Support/WorkerPools.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtConcurrent>

#include <semaphore>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Builds count fake results that cycle through three folders by i % 3 and ten extensions by i %
// 10. Sizes fall by 12,345,678 bytes per index from 5,000,000,000: item 0 is 5,000,000,000 bytes,
// item 1 is 4,987,654,322, and item 299 is 1,308,642,278. The list therefore comes largest first.
// Each item gets a fresh random uuid.
QList<CleanableItem> manyFiles(int count)
{
    static const char *const extensions[] = {"mkv", "jpg", "flac", "pdf", "zip", "docx", "csv", "key", "bin", "iso"};
    QList<CleanableItem> items;
    for (int i = 0; i < count; ++i) {
        const QString folder = i % 3 == 0 ? TestEnvironment::home() + "/Movies/Holidays 2024"
                                          : i % 3 == 1 ? TestEnvironment::home() : QStringLiteral("/srv/media");
        const QString name = QStringLiteral("file-%1 with a rather long descriptive name.%2").arg(i).arg(extensions[i % 10]);
        items.append({QUuid::createUuid(), QUrl::fromLocalFile(folder + "/" + name), name,
                      qint64(5'000'000'000) - qint64(i) * 12'345'678, false});
    }
    return items;
}

// The shown row a reader finds under `iface` by its name (not a button).
QAccessibleInterface *shownNamed(QAccessibleInterface *iface, const QString &name)
{
    // Searches depth-first and skips invisible children together with everything under them. It
    // returns the first non-button whose Name equals name; a button with that name is passed over,
    // but its children are still searched. A null iface gives null.
    for (int i = 0; iface && i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (!child || child->state().invisible)
            continue;
        if (child->text(QAccessible::Name) == name && child->role() != QAccessible::Button)
            return child;
        if (QAccessibleInterface *found = shownNamed(child, name))
            return found;
    }
    return nullptr;
}

// What the done line said on its own, as a notification that showed.
QString announced(QQuickItem *root)
{
    // Gives an empty string when no item is named doneLineSaid or when that item is hidden.
    // Otherwise it gives that item's accessible Name.
    QQuickItem *said = root->findChild<QQuickItem *>(QStringLiteral("doneLineSaid"));
    return said && said->isVisible() ? QAccessible::queryAccessibleInterface(said)->text(QAccessible::Name) : QString();
}

// The names a reader finds under `iface`, of what is shown.
void shownNames(QAccessibleInterface *iface, QStringList &names)
{
    // Appends the Name of every visible accessible descendant in depth-first order. Invisible ones
    // are skipped along with their subtrees. Repeats and empty names are kept.
    for (int i = 0; iface && i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (!child || child->state().invisible)
            continue;
        names << child->text(QAccessible::Name);
        shownNames(child, names);
    }
}

// A theme name for AppPalette::with, a language, and the suffix used in screenshot file names.
struct Look {
    const char *theme;
    AppLanguage language;
    const char *suffix;
};
// Aqua and light in English, and aqua in Spanish.
const Look kLooks[] = {{"aqua", AppLanguage::en, ""}, {"light", AppLanguage::en, "-light"}, {"aqua", AppLanguage::es, "-es"}};

class LargeFilesScreenTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Wakes a fake search that is still waiting in makeVm. Without it, the pool wait below
        // could not end for a blocked scan.
        release.release();
        // Fails the test when scan workers are still busy after 60 seconds.
        EXPECT_TRUE(WorkerPools::scans()->waitForDone(60'000));
        Theme::setCurrent(AppPalette::aqua());
        Localizer::shared().set(AppLanguage::en);
    }

    // A view model whose walk finds `found`, or blocks while `blocks` is set.
    std::unique_ptr<LargeFilesViewModel> makeVm(QList<CleanableItem> found, bool blocks = false,
                                                QList<QUrl> failing = {})
    {
        LargeFilesViewModel::Services s = LargeFilesViewModel::defaultServices();
        // The fake ignores the request and the stop flag. When it blocks, it first sets the
        // visited count and last name that the progress line shows, then waits on the fixture's
        // semaphore. The count 14821 is written 14,821 in English and 14.821 in Spanish.
        s.search = [this, found, blocks](const LargeFileSearch::Request &, LargeFileSearch::Counters &counters,
                                         const std::atomic<bool> &) {
            if (blocks) {
                counters.visited = 14821;
                {
                    // The name is a QString shared with whatever reads the counters, so it is
                    // written under their mutex, unlike the atomic visited count.
                    QMutexLocker lock(&counters.mutex);
                    counters.lastName = QStringLiteral("Holiday video from the summer trip, uncut master copy.mov");
                }
                release.acquire();
            }
            return found;
        };
        // No item is ever removed: urls listed in failing go to failed, and all others go to
        // rejected, with nothing freed. The future is ready at once, so no clean worker is
        // involved.
        s.clean = [failing](const QList<CleanableItem> &items) {
            CleanResult result;
            for (const CleanableItem &i : items)
                (failing.contains(i.url) ? result.failed : result.rejected).append(i.url);
            return QtFuture::makeReadyFuture(result);
        };
        // Counters are sampled every 10 ms, so the progress line shows up quickly in these tests.
        s.sampleMs = 10;
        return std::make_unique<LargeFilesViewModel>(s);
    }

    // Gives null when no child has that objectName; callers use the result straight away.
    QQuickItem *find(const Scene &scene, const char *name)
    {
        return scene.root->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    // Starts at 0, so a blocking search waits until release() is called once.
    std::binary_semaphore release{0};
};

TEST_F(LargeFilesScreenTest, EveryStateInTwoThemesAndSpanish)
{
    for (const Look &look : kLooks) {
        Theme::setCurrent(AppPalette::with(QString::fromLatin1(look.theme)));
        Localizer::shared().set(look.language);
        const QString suffix = QString::fromLatin1(look.suffix) + QStringLiteral(".png");

        // Collects warnings across all four states of one look, so the failure message names the
        // look.
        WarningCollector warnings;
        {
            // Nothing scanned and nothing ticked: the move button is off and the found count is
            // hidden.
            auto vm = makeVm({});
            Scene scene = showScreen(QStringLiteral("LargeFilesView.qml"), {{"vm", QVariant::fromValue(vm.get())}}, 1000, 700);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            EXPECT_FALSE(find(scene, "moveToTrashButton")->isEnabled());
            EXPECT_FALSE(find(scene, "foundPill")->isVisible());
            grab(scene.window.get(), "largefiles-ready" + suffix);
        }
        {
            auto vm = makeVm({}, true);
            Scene scene = showScreen(QStringLiteral("LargeFilesView.qml"), {{"vm", QVariant::fromValue(vm.get())}}, 1000, 700);
            // Scanning starts after the screen is up, so the scanning state is what gets drawn,
            // and the fake keeps the walk held there.
            vm->scan();
            // The progress line is English in both languages; its count is grouped as the language writes it.
            const QString scanning = look.language == AppLanguage::es ? QStringLiteral("Scanning… 14.821 files · ")
                                                                      : QStringLiteral("Scanning… 14,821 files · ");
            ASSERT_TRUE(waitUntil([&] { return vm->statusText().startsWith(scanning); })) << vm->statusText().toStdString();
            EXPECT_FALSE(find(scene, "scanButton")->isEnabled());
            EXPECT_FALSE(find(scene, "minSizeSlider")->isEnabled());
            grab(scene.window.get(), "largefiles-scanning" + suffix);
            // Ends the held walk before this block's view model is destroyed.
            release.release();
            ASSERT_TRUE(waitUntil([&] { return !vm->isScanning(); }));
        }
        {
            // Scanned with no results before the screen exists, so the screen opens straight into
            // its empty state.
            auto vm = makeVm({});
            vm->scan();
            ASSERT_TRUE(waitUntil([&] { return vm->didScan(); }));
            Scene scene = showScreen(QStringLiteral("LargeFilesView.qml"), {{"vm", QVariant::fromValue(vm.get())}}, 1000, 700);
            grab(scene.window.get(), "largefiles-empty" + suffix);
        }
        {
            auto vm = makeVm(manyFiles(300));
            vm->scan();
            ASSERT_TRUE(waitUntil([&] { return vm->didScan(); }));
            // Ticks rows 0, 2 and 3. makeVm's cleaner refuses every item, so after removal three
            // remain unremoved and all 300 rows stay.
            for (int i : {0, 2, 3})
                vm->toggle(vm->files()->items()[i].id.toString());
            Scene scene = showScreen(QStringLiteral("LargeFilesView.qml"), {{"vm", QVariant::fromValue(vm.get())}}, 1000, 700);
            EXPECT_TRUE(find(scene, "moveToTrashButton")->isEnabled());
            EXPECT_TRUE(find(scene, "foundPill")->isVisible());
            grab(scene.window.get(), "largefiles-results" + suffix);
            // The refused files stay listed, ticked, with a notice.
            vm->deleteSelected();
            ASSERT_TRUE(waitUntil([&] { return !vm->isRemoving(); }));
            EXPECT_EQ(vm->notRemovedCount(), 3);
            EXPECT_EQ(vm->files()->count(), 300);
            grab(scene.window.get(), "largefiles-notremoved" + suffix);
            EXPECT_TRUE(find(scene, "notRemovedNotice")->isVisible());
        }
        EXPECT_TRUE(warnings.warnings().isEmpty()) << look.theme << look.suffix << ": " << warnings.joined().toStdString();
    }
}

TEST_F(LargeFilesScreenTest, OneFileReadsInTheSingularInBothLanguages)
{
    // 5 GB is manyFiles' first item, 5,000,000,000 bytes, shown in decimal units.
    const struct {
        AppLanguage language;
        const char *found, *results, *notRemoved;
    } cases[] = {
        {AppLanguage::en, "1 found", "1 file · 5 GB selected", "1 file could not be moved to the Trash and is still listed."},
        {AppLanguage::es, "1 encontrado", "1 archivo · 5 GB seleccionados",
         "1 archivo no se pudo mover a la papelera y sigue en la lista."},
    };
    for (const auto &c : cases) {
        Localizer::shared().set(c.language);
        WarningCollector warnings;
        const QList<CleanableItem> one = manyFiles(1);
        // The only file's url is in failing, so the removal fails and the notice about one file
        // appears.
        auto vm = makeVm(one, false, {one.first().url});
        vm->scan();
        ASSERT_TRUE(waitUntil([&] { return vm->didScan(); }));
        vm->toggle(vm->files()->items()[0].id.toString());
        Scene scene = showScreen(QStringLiteral("LargeFilesView.qml"), {{"vm", QVariant::fromValue(vm.get())}}, 1000, 700);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QStringList texts = shownTexts(scene.root);
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.found))) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.results))) << texts.join(" | ").toStdString();
        vm->deleteSelected();
        ASSERT_TRUE(waitUntil([&] { return !vm->isRemoving(); }));
        texts = shownTexts(scene.root);
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.notRemoved))) << texts.join(" | ").toStdString();
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

// A removal ends with a line that says how many files went and where: the
// card does not just lose its rows.
TEST_F(LargeFilesScreenTest, ARemovalSaysWhatWentWhere)
{
    // With one of three ticked, manyFiles' first item goes: 5,000,000,000 bytes, shown as 5 GB.
    // With both of two ticked, 5,000,000,000 + 4,987,654,322 = 9,987,654,322 bytes go, shown as
    // 9.99 GB in English and 9,99 GB in Spanish, and no rows are left.
    const struct {
        int selected;
        bool allGone;
        const char *english, *spanish;
    } cases[] = {
        {1, false, "1 file removed: 5 GB moved to the Trash.", "Se eliminó 1 archivo: 5 GB movidos a la papelera."},
        {2, true, "2 files removed: 9.99 GB moved to the Trash.", "Se eliminaron 2 archivos: 9,99 GB movidos a la papelera."},
    };
    for (const auto &c : cases) {
        for (const Look &look : kLooks) {
            Theme::setCurrent(AppPalette::with(QString::fromLatin1(look.theme)));
            Localizer::shared().set(look.language);
            WarningCollector warnings;
            const QList<CleanableItem> found = manyFiles(c.allGone ? 2 : 3);
            LargeFilesViewModel::Services s = LargeFilesViewModel::defaultServices();
            s.search = [found](const LargeFileSearch::Request &, LargeFileSearch::Counters &, const std::atomic<bool> &) {
                return found;
            };
            // Every handed item counts as deleted and trashed: its size is added both to freed and
            // to trashed bytes, and its url is listed as trashed.
            s.clean = [](const QList<CleanableItem> &items) {
                CleanResult result;
                for (const CleanableItem &i : items) {
                    result.freedBytes += i.size;
                    ++result.deletedCount;
                    result.trashedBytes += i.size;
                    ++result.trashedCount;
                    result.trashed.append(i.url);
                }
                return QtFuture::makeReadyFuture(result);
            };
            LargeFilesViewModel vm(s);
            vm.scan();
            ASSERT_TRUE(waitUntil([&] { return vm.didScan(); }));
            for (int i = 0; i < c.selected; ++i)
                vm.toggle(vm.files()->items()[i].id.toString());
            Scene scene = showScreen(QStringLiteral("LargeFilesView.qml"), {{"vm", QVariant::fromValue(&vm)}}, 1000, 700);
            ASSERT_TRUE(scene.root) << scene.errors.toStdString();
            // Before any removal, the result line is not shown.
            EXPECT_FALSE(shownTexts(scene.root).contains(QString::fromUtf8(c.english)));
            // Started from the keys, on the move button.
            QAccessible::setActive(true);
            InputModality::instance().setKeyboard(true);
            QQuickItem *move = findNamed(scene.root, QStringLiteral("moveToTrashButton"));
            ASSERT_TRUE(move);
            move->forceActiveFocus(Qt::TabFocusReason);
            const QString removedName = found[0].name;
            QStringList before;
            // Waits until the accessibility tree lists the first file, so the later check that it
            // is gone is made against a tree that once had it.
            EXPECT_TRUE(waitUntil([&] {
                before.clear();
                shownNames(QAccessible::queryAccessibleInterface(scene.window.get()), before);
                return before.contains(removedName);
            })) << before.join(" | ").toStdString();
            vm.deleteSelected();
            ASSERT_TRUE(waitUntil([&] { return !vm.isRemoving(); }));
            const QStringList texts = shownTexts(scene.root);
            const bool spanish = look.language == AppLanguage::es;
            const QString said = QString::fromUtf8(spanish ? c.spanish : c.english);
            EXPECT_TRUE(texts.contains(said)) << texts.join(" | ").toStdString();
            // The keys go on at a control that can act (the rows left, else
            // a new scan), never the move button with nothing left to move;
            // the result is said at once: read first by the control the keys
            // were moved to, or said on its own where they already were.
            QQuickItem *keys = nullptr;
            EXPECT_TRUE(waitUntil([&] {
                keys = scene.window->activeFocusItem();
                QAccessibleInterface *iface = keys ? QAccessible::queryAccessibleInterface(keys) : nullptr;
                // Focus must leave the move button for a control that is enabled, visible, and a
                // button, list item or check box. The result line must reach the reader either as
                // the start of that control's description or through the visible doneLineSaid
                // item.
                return iface && keys != move && keys->isEnabled() && keys->isVisible()
                       && (iface->role() == QAccessible::Button || iface->role() == QAccessible::ListItem
                           || iface->role() == QAccessible::CheckBox)
                       && (iface->text(QAccessible::Description).startsWith(said) || announced(scene.root) == said);
            })) << (keys ? keys->metaObject()->className() : "nothing has the keys") << " "
                << (keys ? QAccessible::queryAccessibleInterface(keys)->text(QAccessible::Description).toStdString() : "")
                << " " << (keys ? int(QAccessible::queryAccessibleInterface(keys)->role()) : -1);
            // With every row gone, focus goes to the scan button.
            if (c.allGone) {
                EXPECT_EQ(keys, findNamed(scene.root, QStringLiteral("scanButton")));
            }
            // Said once: after the keys went elsewhere and came back, the
            // control reads itself alone.
            if (keys) {
                // Back in the event loop, where a reader asks what it reads.
                QCoreApplication::processEvents();
                QQuickItem *slider = findNamed(scene.root, QStringLiteral("minSizeSlider"));
                ASSERT_TRUE(slider);
                // Focus goes to the slider and back. The description must then be free of the
                // result line, so it is read only once.
                slider->forceActiveFocus(Qt::TabFocusReason);
                keys->forceActiveFocus(Qt::TabFocusReason);
                EXPECT_FALSE(QAccessible::queryAccessibleInterface(keys)->text(QAccessible::Description).contains(said));
            }
            // The removed rows are gone from what a reader finds.
            QStringList after;
            shownNames(QAccessible::queryAccessibleInterface(scene.window.get()), after);
            for (int i = 0; i < c.selected; ++i)
                EXPECT_FALSE(after.contains(found[i].name)) << found[i].name.toStdString();
            // In the one-of-three case, the untouched third file is still listed.
            if (!c.allGone) {
                EXPECT_TRUE(after.contains(found[2].name));
            }
            InputModality::instance().setKeyboard(false);
            // Files are named like largefiles-done-2-es.png.
            grab(scene.window.get(), QStringLiteral("largefiles-done-%1%2.png").arg(c.selected).arg(QLatin1String(look.suffix)));
            // A new walk starts from a clean slate.
            vm.scan();
            ASSERT_TRUE(waitUntil([&] { return vm.didScan() && !vm.isScanning(); }));
            EXPECT_TRUE(vm.doneLine().isEmpty());
            EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
        }
    }
}

// A row's Show button is out of the Tab order: the row says that Enter
// shows the file, with its size and folder, in both languages.
TEST_F(LargeFilesScreenTest, ARowSaysThatEnterShowsItsFile)
{
    for (const Look &look : kLooks) {
        Theme::setCurrent(AppPalette::with(QString::fromLatin1(look.theme)));
        Localizer::shared().set(look.language);
        WarningCollector warnings;
        auto vm = makeVm(manyFiles(2));
        vm->scan();
        ASSERT_TRUE(waitUntil([&] { return vm->didScan() && !vm->isScanning(); }));
        Scene scene = showScreen(QStringLiteral("LargeFilesView.qml"), {{"vm", QVariant::fromValue(vm.get())}}, 1000, 700);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        QAccessible::setActive(true);
        // The largest file, item 0 of manyFiles.
        const CleanableItem &first = vm->files()->items().at(0);
        QAccessibleInterface *row = nullptr;
        // Rows appear in the accessibility tree only after the view lays them out, so the lookup
        // is retried until it succeeds.
        ASSERT_TRUE(waitUntil([&] {
            row = shownNamed(QAccessible::queryAccessibleInterface(scene.window.get()), first.name);
            return row != nullptr;
        }));
        // The folder is read from the row's own property rather than rebuilt here, so the check
        // covers only the wording around it.
        const QString folder = row->object()->property("folder").toString();
        const bool spanish = look.language == AppLanguage::es;
        // For example, in English: the formatted size, then ", in <folder>. Enter shows it in the
        // file manager."
        EXPECT_EQ(row->text(QAccessible::Description),
                  Localizer::shared().formatBytes(first.size)
                      + (spanish ? QStringLiteral(", en %1. Intro lo muestra en el gestor de archivos.").arg(folder)
                                 : QStringLiteral(", in %1. Enter shows it in the file manager.").arg(folder)));
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    }
}

TEST_F(LargeFilesScreenTest, ListCreatesOnlyTheRowsOnScreen)
{
    WarningCollector warnings;
    auto vm = makeVm(manyFiles(300));
    vm->scan();
    ASSERT_TRUE(waitUntil([&] { return vm->didScan(); }));
    Scene scene = showScreen(QStringLiteral("LargeFilesView.qml"), {{"vm", QVariant::fromValue(vm.get())}}, 1000, 700);
    grab(scene.window.get());
    int rows = 0;
    // QML components get generated class names that begin with the component's name, so a prefix
    // match counts every LargeFilesRow instance.
    std::function<void(QQuickItem *)> count = [&](QQuickItem *item) {
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(QStringLiteral("LargeFilesRow")))
            ++rows;
        for (QQuickItem *child : item->childItems())
            count(child);
    };
    count(scene.root);
    EXPECT_GT(rows, 0);
    // Fewer than 40 of the 300 rows exist in a 700-pixel-high window, so the list builds only the
    // rows near the visible area.
    EXPECT_LT(rows, 40);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
