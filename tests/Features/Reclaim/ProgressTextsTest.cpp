/*
 * Checks what the reclaim, cleanup and duplicates screens say while a removal runs, in English and
 * Spanish. Each driver builds the real view model on fake scan and clean services and resolves the
 * scan by hand. It then calls `clean`, reports one item at half progress through the recorded
 * callback and reads the status text. Finally it finishes the clean so the view model reaches done
 * before it is destroyed. The test compares the start line exactly, and the removing line as a
 * fixed word followed by the item's name unchanged.
 */
#include "../Cleanup/FakeCleanup.h"
#include "FakeReclaim.h"

#include "CleanupViewModel.h"
#include "DuplicatesViewModel.h"
#include "ReclaimViewModel.h"

#include "QtPrinters.h"
#include "Support/Localizer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Nimbral;
using namespace Nimbral::Test;

namespace {

// What one removal screen shows while it runs: the line before the first
// item, and the line while `name` is being removed.
struct ScreenRun {
    QString starting;
    QString removing;
};

using Driver = std::function<ScreenRun(const QString &name)>;

// Cleans what `vm` found, reports `name` as the item being removed and
// reads the line; the clean then finishes.
template <typename ViewModel>
QString removingLine(ViewModel &vm, const FakeCleaner &cleaner, const QString &name)
{
    // Exactly one clean call is expected. With none, the function returns empty so the comparison
    // fails instead of reading an empty list.
    EXPECT_EQ(cleaner.calls->size(), 1);
    if (cleaner.calls->isEmpty())
        return {};
    cleaner.calls->at(0).onProgress(0.5, name);
    // Takes in the progress just reported so `statusText` reflects `name` at once. The duplicates
    // driver waits for it instead.
    vm.pickUpProgress();
    const QString line = vm.statusText();
    // Reports 10 bytes freed over 1 item, matching the single item of size 10 that was cleaned.
    cleaner.finish(0, CleanResult{10, 1, {}, {}, 1});
    // Waits until done so the pending clean ends before `vm` goes out of scope; the result of the
    // wait is not checked.
    settle([&] { return vm.phase() == ViewModel::Phase::done; });
    return line;
}

ScreenRun reclaimRun(const QString &name)
{
    auto feature = std::make_shared<FakeFeature>();
    FakeCleaner cleaner;
    ReclaimViewModel vm(feature, cleaner.function());
    vm.scan();
    // The reclaim screen's start line is read right after `scan`, before the scan has any result.
    ScreenRun run{vm.statusText(), {}};
    feature->finish(0, {fakeSection("A", {fakeItem(name, 10)})});
    EXPECT_TRUE(settle([&] { return vm.phase() == ReclaimViewModel::Phase::results; }));
    vm.clean();
    run.removing = removingLine(vm, cleaner, name);
    return run;
}

ScreenRun cleanupRun(const QString &name)
{
    auto scanner = std::make_shared<FakeScanner>();
    FakeCleaner cleaner;
    CleanupViewModel vm(scanner, cleaner.function());
    vm.scan();
    scanner->finish(0, {category(CleanupKind::userCaches, {cleanable(name, 10)})});
    EXPECT_TRUE(settle([&] { return vm.phase() == CleanupViewModel::Phase::results; }));
    vm.clean();
    // The cleanup screen's start line is read after `clean()`, before any progress is reported.
    ScreenRun run{vm.statusText(), {}};
    run.removing = removingLine(vm, cleaner, name);
    return run;
}

ScreenRun duplicatesRun(const QString &name)
{
    const QUrl home = QUrl::fromLocalFile(TestEnvironment::home());
    DuplicateGroup group{QUuid::createUuid(), 10, {}, false};
    for (const QString &folder : {QStringLiteral("a"), QStringLiteral("b")}) {
        const QUrl url = QUrl::fromLocalFile(TestEnvironment::home() + "/" + folder + "/" + name);
        // Two files of the same name, one under a/ and one under b/. The last flag is false for
        // the first file and true for the second, and the test expects exactly one clean call.
        group.files.append({QUuid::createUuid(), url, name, 10, QDateTime(), !group.files.isEmpty()});
    }
    FakeCleaner cleaner;
    DuplicatesViewModel::Services services = DuplicatesViewModel::defaultServices();
    services.home = home;
    auto scanned = std::make_shared<QPromise<QList<DuplicateGroup>>>();
    // Ignores its arguments and hands back the future of a promise the test resolves on its own.
    services.scan = [scanned](const QUrl &, qint64, ProgressCallback) {
        scanned->start();
        return scanned->future();
    };
    // Adapts the two-argument clean service to the fake cleaner, passing an empty deletion gate.
    services.clean = [clean = cleaner.function()](const QList<CleanableItem> &items, CleanProgressCallback onProgress) {
        return clean(items, {}, std::move(onProgress));
    };
    // A short pick-up interval, so the wait for progress to reach 0.5 ends quickly.
    services.pickUpMs = 5;
    DuplicatesViewModel vm(services);
    vm.scan();
    ScreenRun run{vm.statusText(), {}};
    scanned->addResult(QList<DuplicateGroup>{group});
    scanned->finish();
    EXPECT_TRUE(settle([&] { return vm.phase() == DuplicatesViewModel::Phase::results; }));
    vm.clean();
    EXPECT_EQ(cleaner.calls->size(), 1);
    if (cleaner.calls->isEmpty())
        return run;
    cleaner.calls->at(0).onProgress(0.5, name);
    // An exact comparison is sound here because 0.5 is the very value passed to the callback.
    settle([&] { return vm.progress() == 0.5; });
    run.removing = vm.statusText();
    cleaner.finish(0, CleanResult{10, 1, {}, {}, 1});
    settle([&] { return vm.phase() == DuplicatesViewModel::Phase::done; });
    return run;
}

class ProgressTextsTest : public ::testing::Test {
protected:
    void TearDown() override { Localizer::shared().set(AppLanguage::en); }
};

} // namespace

TEST_F(ProgressTextsTest, RemovalScreensSayWhatTheyRemoveInTheInterfaceLanguage)
{
    // A name with accented and non-ASCII characters, to show it reaches the line unchanged.
    const QString name = QStringLiteral("Café · informe.txt");
    const struct {
        const char *screen;
        Driver drive;
        AppLanguage language;
        const char *starting;
        const char *removing;
    } cases[] = {
        {"reclaim", reclaimRun, AppLanguage::en, "Preparing…", "Removing "},
        {"reclaim", reclaimRun, AppLanguage::es, "Preparando…", "Eliminando "},
        {"cleanup", cleanupRun, AppLanguage::en, "Starting…", "Removing "},
        {"cleanup", cleanupRun, AppLanguage::es, "Iniciando…", "Eliminando "},
        {"duplicates", duplicatesRun, AppLanguage::en, "Preparing…", "Removing "},
        {"duplicates", duplicatesRun, AppLanguage::es, "Preparando…", "Eliminando "},
    };
    for (const auto &c : cases) {
        // Tags each failure with its screen and language, since one test runs all six cases.
        SCOPED_TRACE(std::string(c.screen) + (c.language == AppLanguage::es ? " es" : " en"));
        Localizer::shared().set(c.language);
        const ScreenRun run = c.drive(name);
        EXPECT_EQ(run.starting, QString::fromUtf8(c.starting));
        // The word, one space and the name as it is: no ellipsis, nothing else.
        EXPECT_EQ(run.removing, QString::fromUtf8(c.removing) + name);
    }
}
