/*
 * Checks that a scan with AI on, facing a keyring that answers only when told, neither blocks in a
 * nested event loop nor leaves a keyring job or warning behind when its view model is destroyed
 * before the answer.
 */
#include "Apps/AdwareFeature.h"
#include "ReclaimViewModel.h"

#include "FakeReclaim.h"
#include "QmlTestHarness.h"
#include "SlowSecretService.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include "Support/Localizer.h"
#include "Support/SettingsStore.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// Scan stub that ignores progress and at once returns one suspicious autostart item of 4096 bytes,
// so the scan goes straight on to the key lookup.
QFuture<QList<ThreatFinding>> oneSuspiciousItem(ProgressCallback)
{
    const QString path = TestEnvironment::home() + QStringLiteral("/.config/autostart/updater.desktop");
    return QtFuture::makeReadyFuture(QList<ThreatFinding>{
        {QUrl::fromLocalFile(path), QStringLiteral("Updater"), ThreatKind::suspiciousLaunchItem, QString(), QString(), {}, 4096}});
}

// With AI on, a scan asks the keyring for the provider's key before the
// analysis; the scan must not wait for it, and its screen may go first.
TEST(AdwareKeyringTest, LeavingAScanWhileTheKeyringIsSlowLeavesNoJobAndNoWarning)
{
    SlowSecretService service;
    // When the helper reports false, the test returns with nothing checked.
    if (!aiOnSlowKeyring(service, true))
        return;

    // The watch is given a callback that answers the keyring, so a nested loop cannot leave the
    // test hanging.
    NestedLoopWatch nested([&] { service.answerNow(); });
    WarningCollector warnings;
    FakeCleaner cleaner;
    {
        AdwareFeature::Services services = AdwareFeature::Services::system();
        services.findings = &oneSuspiciousItem;
        ReclaimViewModel vm(std::make_shared<AdwareFeature>(QStringLiteral("adware"),
                                                            QStringLiteral("shield.lefthalf.filled"),
                                                            QStringLiteral("danger"), std::move(services)),
                            cleaner.function());
        vm.scan();
        // Waits until the keyring holds the request or a nested loop has shown up, whichever comes
        // first.
        ASSERT_TRUE(waitUntil([&] { return service.held() > 0 || nested.seen(); }, Nimbral::Test::kHangGuardMs));
        ASSERT_FALSE(nested.seen()) << "the scan waited for the keyring in a nested event loop";
        EXPECT_EQ(vm.phase(), ReclaimViewModel::Phase::scanning);
        EXPECT_EQ(keyringJobsInFlight(), 1);
    }
    // The scan's screen is gone; the keyring answers afterwards.
    service.answerNow();
    EXPECT_TRUE(waitUntil(noKeyringJobLeft, Nimbral::Test::kHangGuardMs)) << "a keyring job outlived its answer; asked:\n" << service.log();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    EXPECT_FALSE(nested.seen());
}

} // namespace
} // namespace Nimbral
