#include "QmlTestHarness.h"
#include "SlowSecretService.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include "Support/Localizer.h"
#include "Support/SettingsStore.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

TEST(SettingsKeyringTest, LeavingSettingsWhileTheKeyringIsSlowLeavesNoJobAndNoWarning)
{
    SlowSecretService service;
    if (!aiOnSlowKeyring(service, false))
        return;

    WarningCollector warnings;
    {
        Scene scene = showScreen(QStringLiteral("SettingsView.qml"), {}, 900, 1500);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        // The screen is up and usable while the keyring has not answered.
        ASSERT_TRUE(waitUntil([&] { return service.held() > 0; }, Nimbral::Test::kHangGuardMs));
        EXPECT_FALSE(findNamed(scene.root, QStringLiteral("storedBadge"))->isVisible());
        EXPECT_EQ(keyringJobsInFlight(), 1);
    }
    // The screen is gone; the keyring answers afterwards.
    service.answerNow();
    EXPECT_TRUE(waitUntil(noKeyringJobLeft, Nimbral::Test::kHangGuardMs))
        << "a keyring job outlived its answer; asked:\n" << service.log();
    EXPECT_GT(service.calls(), 1) << "the lookup went on after the first answer";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();

    // A second visit reads the state again and shows it when it arrives.
    Scene again = showScreen(QStringLiteral("SettingsView.qml"), {}, 900, 1500);
    ASSERT_TRUE(again.root) << again.errors.toStdString();
    EXPECT_TRUE(waitUntil(noKeyringJobLeft, Nimbral::Test::kHangGuardMs)) << "asked:\n" << service.log();
    EXPECT_FALSE(findNamed(again.root, QStringLiteral("storedBadge"))->isVisible());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
