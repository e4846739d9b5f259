#include "AppVisit.h"
#include "FixtureTree.h"
#include "KeptRun.h"
#include "QmlTestHarness.h"
#include "ShredderModel.h"
#include "SteppedTime.h"
#include "TestEnvironment.h"

#include "Support/Localizer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <unistd.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }

// A shred whose screen is left in its last moment (the work done, the
// outcome on its way while the screen left still fades out) is shown when
// the user comes back: its outcome, and the file it left untouched with the
// reason. That file stays listed, visit after visit, until the user removes it.
TEST(ShredderLeftScreenTest, AShredLeftInItsLastMomentIsShownOnReturnAndWhatItLeftStaysListed)
{
    TestEnvironment::reset();
    Localizer::shared().set(AppLanguage::en);
    InterruptedShreds::shared().set({});
    KeptRun::shredder()->setLeftOver({});
    FixtureTree home(TestEnvironment::home());
    home.file(QStringLiteral("Documents/box/a.txt"), 9000);
    home.file(QStringLiteral("Documents/box/deeper/b.txt"), 9000);
    const QString folder = home.path(QStringLiteral("Documents/box"));
    const QString twoNames = home.file(QStringLiteral("Documents/report.txt"), 9000);
    ASSERT_EQ(::link(QFile::encodeName(twoNames).constData(),
                     QFile::encodeName(home.path(QStringLiteral("Documents/report-copy.txt"))).constData()),
              0);

    WarningCollector warnings;
    SteppedOutcomeClock clock;
    AppVisit app;
    ASSERT_TRUE(app.window());
    ASSERT_TRUE(app.go(AppSection::shredder));
    ShredderModel *vm = app.viewModel<ShredderModel>();
    ASSERT_TRUE(vm);
    vm->addUrls({url(folder), url(twoNames)});
    ASSERT_EQ(vm->count(), 2);
    vm->shred();
    ASSERT_TRUE(app.goAsTheRunEnds(AppSection::dashboard, KeptRun::shredder()));
    ASSERT_FALSE(KeptRun::shredder()->isRunning());
    EXPECT_FALSE(QFile::exists(folder));
    EXPECT_TRUE(QFile::exists(twoNames));

    const QString why = QStringLiteral("Not shredded, untouched: it has other names; shredding would destroy them too");
    ASSERT_TRUE(app.go(AppSection::shredder));
    vm = app.viewModel<ShredderModel>();
    ASSERT_TRUE(vm);
    EXPECT_TRUE(vm->didShred());
    EXPECT_EQ(vm->lastFailedText(), QStringLiteral("1 of 2 items was not securely erased."));
    ASSERT_EQ(vm->count(), 1);
    EXPECT_EQ(vm->files()[0].url, url(twoNames));
    EXPECT_EQ(vm->fileList()->index(0).data(ShredderFileList::FailureTextRole).toString(), why);
    ASSERT_TRUE(waitForAnimations());
    const QStringList shown = shownTexts(app.screen());
    EXPECT_TRUE(shown.contains(vm->lastFailedText())) << shown.join(QLatin1Char('|')).toStdString();

    // Seen once (shown long enough); the file it left stays listed, with why,
    // on the next visit.
    clock.step(KeptRun::seenAfterMs);
    ASSERT_TRUE(app.go(AppSection::settings));
    ASSERT_TRUE(app.go(AppSection::shredder));
    vm = app.viewModel<ShredderModel>();
    ASSERT_TRUE(vm);
    EXPECT_FALSE(vm->didShred());
    ASSERT_EQ(vm->count(), 1);
    EXPECT_EQ(vm->files()[0].url, url(twoNames));
    EXPECT_EQ(vm->fileList()->index(0).data(ShredderFileList::FailureTextRole).toString(), why);

    // Removed by the user, it is listed no more.
    vm->remove(0);
    ASSERT_TRUE(app.go(AppSection::dashboard));
    ASSERT_TRUE(app.go(AppSection::shredder));
    vm = app.viewModel<ShredderModel>();
    ASSERT_TRUE(vm);
    EXPECT_EQ(vm->count(), 0);
    EXPECT_TRUE(QFile::exists(twoNames));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
