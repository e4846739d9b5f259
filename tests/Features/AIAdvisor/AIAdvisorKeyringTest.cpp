#include "AIAdvisorViewModel.h"
#include "AppState.h"

#include "QmlTestHarness.h"
#include "SlowSecretService.h"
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

// The advisor asks the keyring whether the provider has a key; the screen
// must not wait for that answer, and may go before it comes.
TEST(AIAdvisorKeyringTest, LeavingTheAdvisorWhileTheKeyringIsSlowLeavesNoJobAndNoWarning)
{
    SlowSecretService service;
    if (!aiOnSlowKeyring(service, true))
        return;

    // A wait nested on this thread would hold the test until the keyring
    // answers: let it answer then, so the test fails instead of hanging.
    NestedLoopWatch nested([&] { service.answerNow(); });
    WarningCollector warnings;
    {
        Scene scene = showScreen(QStringLiteral("AIAdvisorView.qml"), {}, 900, 700);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();
        ASSERT_TRUE(waitUntil([&] { return service.held() > 0 || nested.seen(); }, Nimbral::Test::kHangGuardMs));
        ASSERT_FALSE(nested.seen()) << "the advisor waited for the keyring in a nested event loop";
        auto *vm = scene.root->property("vm").value<AIAdvisorViewModel *>();
        ASSERT_TRUE(vm);
        // Not known to be set up until the keyring says so.
        EXPECT_FALSE(vm->configuredShown());
        EXPECT_EQ(vm->phaseName(), QStringLiteral("needsSetup"));
        EXPECT_EQ(keyringJobsInFlight(), 1);

        // A report asked for meanwhile waits for its own answer, too.
        vm->analyze();
        vm->setInput(QStringLiteral("Why is it slow?"));
        vm->send();
        QCoreApplication::processEvents();
        EXPECT_FALSE(nested.seen()) << "a request waited for the keyring in a nested event loop";
        EXPECT_EQ(vm->phaseName(), QStringLiteral("needsSetup"));
        EXPECT_FALSE(vm->isResponding());
    }
    // The screen and its model are gone; the keyring answers afterwards.
    service.answerNow();
    EXPECT_TRUE(waitUntil(noKeyringJobLeft, Nimbral::Test::kHangGuardMs)) << "a keyring job outlived its answer; asked:\n" << service.log();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    EXPECT_FALSE(nested.seen());

    // A second visit shows the answer once it comes: no key stored.
    Scene again = showScreen(QStringLiteral("AIAdvisorView.qml"), {}, 900, 700);
    ASSERT_TRUE(again.root) << again.errors.toStdString();
    EXPECT_TRUE(waitUntil(noKeyringJobLeft, Nimbral::Test::kHangGuardMs)) << "asked:\n" << service.log();
    auto *vm = again.root->property("vm").value<AIAdvisorViewModel *>();
    ASSERT_TRUE(vm);
    EXPECT_FALSE(vm->configuredShown());
    EXPECT_TRUE(vm->aiEnabledShown());
    EXPECT_EQ(vm->phaseName(), QStringLiteral("needsSetup"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
    EXPECT_FALSE(nested.seen());
}

} // namespace
} // namespace Nimbral
