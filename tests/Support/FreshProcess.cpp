#include "FreshProcess.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace Nimbral::Test {

bool rerunInFreshProcess()
{
    if (qgetenv("NIMBRAL_FRESH_PROCESS") == "1")
        return false;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NIMBRAL_FRESH_PROCESS"), QStringLiteral("1"));
    // Its sandbox goes beside this one, not inside it (socket paths have a
    // short limit).
    env.insert(QStringLiteral("TMPDIR"), QFileInfo(TestEnvironment::root()).path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
    if (!child.waitForFinished(240'000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << name.toStdString() << " did not finish in its own process:\n"
                      << child.readAll().toStdString();
        return true;
    }
    const QString output = QString::fromUtf8(child.readAll());
    if (output.contains(QLatin1String("[  SKIPPED ] 1 test"))) {
        GTEST_MESSAGE_(output.toStdString().c_str(), ::testing::TestPartResult::kSkip);
        return true;
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test."))) << output.toStdString();
    return true;
}

} // namespace Nimbral::Test
