#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// A process id that no process has any more.
pid_t deadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

QString sandboxName(pid_t pid, const char *suffix)
{
    return QStringLiteral("nimbral-test-%1-%2").arg(pid).arg(QLatin1String(suffix));
}

// Starts a test program as the next run of the suite does, with `base` as
// its temporary folder (the sandboxes it looks at); the program only lists
// its tests, so all it does is start and end. `wrap` runs before it.
QString startNextProgram(const QString &base, const QStringList &wrap = {})
{
    QProcess next;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), base);
    next.setProcessEnvironment(env);
    next.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList command = wrap + QStringList{QCoreApplication::applicationFilePath(), "--gtest_list_tests"};
    next.start(command.first(), command.mid(1));
    if (!next.waitForFinished(120'000)) {
        next.kill();
        next.waitForFinished();
    }
    const QString output = QString::fromUtf8(next.readAll());
    EXPECT_EQ(next.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(next.exitCode(), 0) << output.toStdString();
    return output;
}

// A program stopped mid-run leaves its sandbox: the next one to start
// removes it, and nothing else that only looks like one.
TEST(StaleSandboxTest, TheNextProgramRemovesOnlySandboxesOfProgramsThatAreGone)
{
    FixtureTree outside(TestEnvironment::outside());
    const QString base = outside.dir("tmp");
    const pid_t dead = deadPid();
    FixtureTree tmp(base);

    // Left by a stopped program, with a read-only folder as fixtures make.
    const QString stale = sandboxName(dead, "aB3xYz");
    tmp.fileWithContent(stale + "/home/Documents/letter.txt", "a");
    tmp.fileWithContent(stale + "/home/locked/inside.txt", "b");
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path(stale + "/home/locked")).constData(), 0500), 0);

    // In use by a program still running (this one).
    const QString live = sandboxName(::getpid(), "liveAB");
    tmp.fileWithContent(live + "/home/kept.txt", "c");
    // Named like a stale one, but a link to a folder of someone's, and a file.
    const QString target = outside.fileWithContent("precious/data.txt", "d");
    tmp.symlink(sandboxName(dead, "link01"), QFileInfo(target).path());
    tmp.fileWithContent(sandboxName(dead, "file01"), "e");
    // Not the pattern: no owner in the name, another prefix, a longer tail,
    // a number that is no process id.
    const QStringList unlike{"nimbral-test-aB3xYz", QStringLiteral("nimbral-testing-%1-aB3xYz").arg(dead),
                             QStringLiteral("nimbral-test-%1-aB3xYzQ").arg(dead),
                             QStringLiteral("nimbral-test-%1x-aB3xYz").arg(dead),
                             "nimbral-test-99999999999999999999-aB3xYz", QStringLiteral("other-%1").arg(dead)};
    for (const QString &name : unlike)
        tmp.fileWithContent(name + "/inside.txt", "f");
    // Someone else's, though named for a process that is gone.
    const QString foreign = sandboxName(dead, "other1");
    tmp.fileWithContent(foreign + "/inside.txt", "g");
    const bool canGiveAway = ::geteuid() == 0
        && ::chown(QFile::encodeName(tmp.path(foreign)).constData(), 65534, 65534) == 0;

    startNextProgram(base);

    EXPECT_FALSE(QFileInfo::exists(tmp.path(stale))) << "the stopped program's sandbox is removed";
    EXPECT_TRUE(tmp.exists(live + "/home/kept.txt"));
    EXPECT_TRUE(QFileInfo(tmp.path(sandboxName(dead, "link01"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target)) << "a link is never followed";
    EXPECT_TRUE(QFileInfo(tmp.path(sandboxName(dead, "file01"))).isFile());
    for (const QString &name : unlike)
        EXPECT_TRUE(tmp.exists(name + "/inside.txt")) << name.toStdString();
    if (canGiveAway) {
        EXPECT_TRUE(tmp.exists(foreign + "/inside.txt")) << "another user's folder stays";
    }
}

// A stopped program's sandbox with something still mounted in it is left
// whole: emptying it would reach through the mount.
TEST(StaleSandboxTest, ASandboxWithAMountInsideIsLeftAlone)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (::geteuid() != 0 || unshare.isEmpty())
        GTEST_SKIP() << "mounting needs root and unshare";
    FixtureTree outside(TestEnvironment::outside());
    const QString base = outside.dir("tmp");
    FixtureTree tmp(base);
    const QString stale = sandboxName(deadPid(), "mount1");
    tmp.fileWithContent(stale + "/home/letter.txt", "a");
    tmp.dir(stale + "/mnt");

    // The mount lives only in the next program's own mount namespace.
    const QString output = startNextProgram(
        base, {unshare, "--mount", "--propagation", "private", "sh", "-c",
               "mount -t tmpfs tmpfs \"$0/mnt\" && exec \"$@\"", tmp.path(stale)});
    ASSERT_TRUE(output.contains(QLatin1String("StaleSandboxTest."))) << output.toStdString();
    EXPECT_TRUE(tmp.exists(stale + "/home/letter.txt"));
}

} // namespace
} // namespace Nimbral
