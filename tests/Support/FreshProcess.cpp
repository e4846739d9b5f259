#include "FreshProcess.h"

#include "TestEnvironment.h"
#include "WaitUntil.h"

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
    // A hang guard, not a measure: a test's work may take many minutes on a
    // loaded machine, but a run that goes on says something (a failure as it
    // happens, a long test its steps). Only a run silent for longer than any
    // one wait of its own is taken as hung.
    constexpr int kSilentMs = 2 * kHangGuardMs;
    QByteArray said;
    bool hung = !child.waitForStarted(kSilentMs);
    while (!hung && child.state() != QProcess::NotRunning) {
        if (child.waitForReadyRead(kSilentMs))
            said += child.readAll();
        else
            hung = child.state() != QProcess::NotRunning;
    }
    if (hung) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << name.toStdString() << " said nothing for " << kSilentMs / 1000
                      << " s in its own process:\n" << (said + child.readAll()).toStdString();
        return true;
    }
    child.waitForFinished();
    const QString output = QString::fromUtf8(said + child.readAll());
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
