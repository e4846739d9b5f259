// Two copies of the app for one home, each keeping its turns in a state
// folder of its own (one started from a terminal with XDG_STATE_HOME set):
// the second one's start, made while the first empties the Trash, finishes
// nothing of the first's removal where they can meet; where they cannot, the
// first reports what the second took as already gone, never as a failure.
#include "Platform/SetAside.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"
#include "Scanning/UnfinishedRemovals.h"

#include "FixtureTree.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::kHangGuardMs;
using Nimbral::Test::snapshotTree;
using Nimbral::Test::TestEnvironment;

namespace {

constexpr char kSecondCopy[] = "NIMBRAL_SECOND_COPY_STATE";
// What the two copies share: the home and its other folders.
const char *const kShared[] = {"HOME", "TMPDIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

QByteArray firstsName(const char *name)
{
    return QByteArray("NIMBRAL_FIRST_COPY_") + name;
}

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// This test program again, as a second copy of the app for this home with the
// state folder `state`: it does what the app's start does with removals and
// says whether it took a turn for that.
QString runSecondCopy(const QString &state)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSecondCopy), state);
    for (const char *name : kShared)
        env.insert(QString::fromLatin1(firstsName(name)), qEnvironmentVariable(name));
    QProcess copy;
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    // Not wherever an earlier test left the working folder, which may be gone.
    copy.setWorkingDirectory(TestEnvironment::root());
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                           QString::fromUtf8(test->name()))});
    // Bounded only to guard a hang.
    if (!copy.waitForFinished(kHangGuardMs)) {
        copy.kill();
        copy.waitForFinished();
    }
    return QString::fromUtf8(copy.readAll());
}

// The second copy's side: the first's home, a state folder of its own.
void beSecondCopy()
{
    for (const char *name : kShared)
        ::setenv(name, qgetenv(firstsName(name).constData()).constData(), 1);
    ::setenv("XDG_STATE_HOME", qgetenv(kSecondCopy).constData(), 1);
    const bool took = UnfinishedRemovals::finishIfFree();
    std::printf("second copy: %s\n", took ? "took a turn" : "no turn");
    std::fflush(stdout);
}

} // namespace

TEST(TwoCopiesTest, ASecondCopysStartWhileTheTrashIsEmptiedNeverMakesARemovedItemAFailure)
{
    if (!qEnvironmentVariableIsEmpty(kSecondCopy)) {
        beSecondCopy();
        return;
    }
    struct Kind {
        const char *name;
        std::function<void(FixtureTree &)> make;
    };
    const QList<Kind> kinds{
        {"a folder",
         [](FixtureTree &home) {
             home.file(QStringLiteral(".local/share/Trash/files/entry/a/data"), 1000);
             home.file(QStringLiteral(".local/share/Trash/files/entry/b"), 10);
         }},
        {"a link", [](FixtureTree &home) { home.symlink(QStringLiteral(".local/share/Trash/files/entry"), "/etc"); }},
    };
    struct Placement {
        const char *name;
        mode_t trashMode;
        // Whether the copies meet on the Trash folder (no one else may open it).
        bool meet;
    };
    const Placement placements[] = {
        {"a Trash folder closed to others", 0700, true},
        {"a Trash folder others may enter", 0755, false},
    };
    for (const Kind &kind : kinds) {
        for (const Placement &placement : placements) {
            SCOPED_TRACE(std::string(kind.name) + " in " + placement.name);
            TestEnvironment::reset();
            FixtureTree home(TestEnvironment::home());
            kind.make(home);
            home.fileWithContent(QStringLiteral(".local/share/Trash/info/entry.trashinfo"),
                                 "[Trash Info]\nPath=/somewhere/entry\nDeletionDate=2026-01-01T00:00:00\n");
            const QString trash = home.path(QStringLiteral(".local/share/Trash"));
            ::chmod(QFile::encodeName(trash).constData(), placement.trashMode);
            // A dot-folder of home other than the standard one is no state folder.
            const QString secondState = home.dir(QStringLiteral("state-terminal"));

            QList<CleanableItem> items;
            for (const CleanupCategory &category : DiskScanner::performScan({CleanupKind::trash}, {}))
                items += category.items;
            ASSERT_EQ(items.size(), 1);

            // The second copy starts once the entry is set aside and checked.
            QString second;
            SafeRemover::setAsideStepHook([&](SafeRemover::AsideStep step, int, const char *) {
                if (step == SafeRemover::AsideStep::checked && second.isEmpty())
                    second = runSecondCopy(secondState);
            });
            const CleanResult r = FileCleaner::performClean(items, DeletionMethod::trash);
            SafeRemover::setAsideStepHook({});

            ASSERT_TRUE(second.contains(QLatin1String("second copy: "))) << second.toStdString();
            EXPECT_EQ(r.failed, QList<QUrl>());
            EXPECT_TRUE(r.failureReasons.isEmpty());
            EXPECT_EQ(r.rejected, QList<QUrl>());
            if (placement.meet) {
                EXPECT_TRUE(second.contains(QLatin1String("second copy: no turn"))) << second.toStdString();
                EXPECT_EQ(r.deletedCount, 1);
            }
            // Gone with its record, nothing left under a private name.
            EXPECT_EQ(QDir(trash + QStringLiteral("/files"))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                      QStringList());
            EXPECT_EQ(QDir(trash + QStringLiteral("/info"))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                      QStringList());
            EXPECT_TRUE(exists(QStringLiteral("/etc")));
        }
    }
}
