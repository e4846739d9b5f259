#include "MaintenanceModel.h"
#include "QmlTestHarness.h"
#include "TestEnvironment.h"
#include "Theme.h"

#include "Support/Localizer.h"
#include "Support/WorkerPools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThreadPool>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// A machine where the DNS flush fails, the memory purge succeeds, the index
// rebuild is still running and the periodic scripts have no tools.
MaintenanceRunner mixedMachine()
{
    const QString bin = TestEnvironment::outside() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    const auto program = [&](const char *name, const char *body) {
        QFile file(bin + QLatin1Char('/') + QLatin1String(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray("#!/bin/sh\n") + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    program("resolvectl", "exit 1");
    program("sync", "exit 0");
    program("sysctl", "exit 0");
    program("pkexec", "exec \"$@\"");
    program("tracker3", "sleep 3");
    const QString root = TestEnvironment::outside() + QStringLiteral("/root");
    QDir().mkpath(root + QStringLiteral("/run/systemd/resolve"));
    MaintenanceRunner::Environment environment;
    environment.searchPaths = {bin};
    environment.systemRoot = root;
    environment.thumbnailsFolder = TestEnvironment::home() + QStringLiteral("/.cache/thumbnails");
    environment.timeoutMs = 8000;
    return MaintenanceRunner(environment);
}

class MaintenanceViewTest : public ::testing::Test {
protected:
    void SetUp() override { TestEnvironment::reset(); }
    void TearDown() override
    {
        EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
        Theme::setCurrent(AppPalette::aqua());
        Localizer::shared().set(AppLanguage::en);
    }
};

TEST_F(MaintenanceViewTest, EveryCardFollowsItsTaskState)
{
    WarningCollector warnings;
    struct Look {
        const AppPalette &palette;
        AppLanguage language;
        const char *suffix;
    };
    for (const Look &look : {Look{AppPalette::aqua(), AppLanguage::en, ""},
                             Look{AppPalette::light(), AppLanguage::en, "-light"},
                             Look{AppPalette::purple(), AppLanguage::es, "-es"}}) {
        Theme::setCurrent(look.palette);
        Localizer::shared().set(look.language);
        auto model = std::make_unique<MaintenanceModel>(std::make_shared<MaintenanceRunner>(mixedMachine()));
        Scene scene = showScreen(QStringLiteral("MaintenanceView.qml"),
                                 {{QStringLiteral("vm"), QVariant::fromValue(model.get())}}, 900, 980);
        ASSERT_TRUE(scene.root) << scene.errors.toStdString();

        // First display: every card offers its run button; admin pills follow the plans.
        QQuickItem *purge = findNamed(scene.root, QStringLiteral("maintenanceCard-maint.purge"));
        QQuickItem *finder = findNamed(scene.root, QStringLiteral("maintenanceCard-maint.finder"));
        QQuickItem *thumbnails = findNamed(scene.root, QStringLiteral("maintenanceCard-maint.quicklook"));
        ASSERT_TRUE(purge && finder && thumbnails);
        EXPECT_TRUE(findNamed(purge, QStringLiteral("adminPill"))->isVisible());
        EXPECT_FALSE(findNamed(thumbnails, QStringLiteral("adminPill"))->isVisible());
        EXPECT_FALSE(findNamed(finder, QStringLiteral("runButton"))->isEnabled());
        EXPECT_TRUE(findNamed(finder, QStringLiteral("unavailableLine"))->isVisible());
        EXPECT_TRUE(findNamed(purge, QStringLiteral("runButton"))->isEnabled());
        EXPECT_FALSE(findNamed(purge, QStringLiteral("unavailableLine"))->isVisible());
        grab(scene.window.get(), QStringLiteral("maintenance-idle%1.png").arg(QLatin1String(look.suffix)));

        model->run(0);
        model->run(1);
        model->run(2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->state(0) == MaintenanceModel::State::Failed; }, 8000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->state(1) == MaintenanceModel::State::Success; }, 8000));
        ASSERT_EQ(model->state(2), MaintenanceModel::State::Running);
        QQuickItem *index = findNamed(scene.root, QStringLiteral("maintenanceCard-maint.spotlight"));
        EXPECT_FALSE(findNamed(index, QStringLiteral("runButton"))->isVisible());
        EXPECT_TRUE(findNamed(index, QStringLiteral("spinner"))->isVisible());
        EXPECT_TRUE(findNamed(purge, QStringLiteral("outcomeMark"))->isVisible());
        EXPECT_EQ(findNamed(purge, QStringLiteral("runButton"))->property("text").toString(),
                  Localizer::shared().L(QStringLiteral("maint.runAgain")));
        QQuickItem *dns = findNamed(scene.root, QStringLiteral("maintenanceCard-maint.dns"));
        EXPECT_EQ(findNamed(dns, QStringLiteral("runButton"))->property("text").toString(),
                  Localizer::shared().L(QStringLiteral("maint.retry")));
        grab(scene.window.get(), QStringLiteral("maintenance-states%1.png").arg(QLatin1String(look.suffix)));
        EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.joined().toStdString();
}

} // namespace
} // namespace Nimbral
