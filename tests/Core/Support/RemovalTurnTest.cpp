#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"
#include "Support/WorkerPools.h"

#include "FixtureTree.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::ScopedEnv;
using Nimbral::Test::TestEnvironment;
using WorkerPools::Removal;
using WorkerPools::RemovalTurn;

namespace {

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool readAll(int fd, void *data, size_t size)
{
    auto *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

void writeAll(int fd, const void *data, size_t size)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        bytes += put;
        size -= size_t(put);
    }
}

// Whether someone holds the lock file at `path` (another open of it asks).
bool isLocked(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return !free;
}

QString trashPath(const QString &relative)
{
    return TestEnvironment::home() + QStringLiteral("/.local/share/Trash/") + relative;
}

} // namespace

// Two processes of the user clean the same found objects: the second waits
// for the first's turn, then finds them gone; each object is counted once.
TEST(RemovalTurnTest, TwoProcessesCleaningTheSameFoundObjectsCountEachOnce)
{
    struct Case {
        const char *name;
        CleanupKind kind;
    };
    for (const Case &c : {Case{"caches to the Trash", CleanupKind::userCaches},
                          Case{"the Trash emptied", CleanupKind::trash}}) {
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        constexpr int count = 6;
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            if (c.kind == CleanupKind::userCaches) {
                home.file(QStringLiteral(".cache/app%1/data").arg(i), 1000);
                paths.append(home.path(QStringLiteral(".cache/app%1").arg(i)));
            } else {
                home.file(QStringLiteral(".local/share/Trash/files/e%1/data").arg(i), 1000);
                home.file(QStringLiteral(".local/share/Trash/info/e%1.trashinfo").arg(i), 40);
                paths.append(trashPath(QStringLiteral("files/e%1").arg(i)));
            }
        }
        const QList<CleanupCategory> found = DiskScanner::performScan({c.kind}, {});
        ASSERT_EQ(found.size(), 1) << c.name;
        const QList<CleanableItem> items = found[0].items;
        ASSERT_EQ(items.size(), count) << c.name;

        int toSecond[2];
        int fromSecond[2];
        ASSERT_EQ(::pipe2(toSecond, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(fromSecond, O_CLOEXEC), 0);
        const pid_t second = ::fork();
        ASSERT_GE(second, 0);
        if (second == 0) {
            ::close(toSecond[1]);
            ::close(fromSecond[0]);
            // Starts once the first holds its turn and has removed something.
            char go = 0;
            if (!readAll(toSecond[0], &go, 1))
                ::_exit(2);
            // Each report as one mark: 'w' waiting for the turn, 'i' an item.
            const CleanResult r = FileCleaner::performClean(
                items, DeletionMethod::trash, &FileCleaner::defaultGate, [&](double fraction, const QString &) {
                    const char mark = WorkerPools::isWaitingReport(fraction) ? 'w' : 'i';
                    writeAll(fromSecond[1], &mark, 1);
                });
            const char end = 'e';
            writeAll(fromSecond[1], &end, 1);
            const qint64 figures[2] = {r.deletedCount, r.freedBytes};
            writeAll(fromSecond[1], figures, sizeof figures);
            ::_exit(0);
        }
        ::close(toSecond[0]);
        ::close(fromSecond[1]);

        // The first, within its turn after its first item, lets the second go
        // and goes on only once the second has made its first move.
        char firstMove = 0;
        bool started = false;
        const CleanResult first = FileCleaner::performClean(
            items, DeletionMethod::trash, &FileCleaner::defaultGate, [&](double, const QString &) {
                if (std::exchange(started, true))
                    return;
                writeAll(toSecond[1], "g", 1);
                readAll(fromSecond[0], &firstMove, 1);
            });
        QByteArray marks(1, firstMove);
        char mark = 0;
        while (readAll(fromSecond[0], &mark, 1) && mark != 'e')
            marks.append(mark);
        qint64 secondFigures[2] = {-1, -1};
        const bool reported = mark == 'e' && readAll(fromSecond[0], secondFigures, sizeof secondFigures);
        ::close(toSecond[1]);
        ::close(fromSecond[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(second, &status, 0), second);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        ASSERT_TRUE(reported) << c.name;

        // The second waited for the turn before it touched anything.
        EXPECT_EQ(marks, QByteArray("w") + QByteArray(count, 'i')) << c.name;
        EXPECT_EQ(first.deletedCount, count) << c.name;
        EXPECT_EQ(secondFigures[0], 0) << c.name;
        EXPECT_EQ(secondFigures[1], 0) << c.name;
        for (const QString &path : paths)
            EXPECT_FALSE(exists(path)) << c.name << " " << path.toStdString();
        if (c.kind == CleanupKind::userCaches) {
            // Each in the Trash once, never a second copy of a name.
            QStringList expected;
            for (int i = 0; i < count; ++i)
                expected.append(QStringLiteral("app%1").arg(i));
            EXPECT_EQ(QDir(trashPath(QStringLiteral("files"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                                          QDir::Name),
                      expected)
                << c.name;
        }
    }
}

// A clean queued behind another removal of this process says, before any
// item, what it waits for.
TEST(RemovalTurnTest, ACleanThatWaitsSaysWhatHoldsTheTurn)
{
    struct Case {
        Removal holder;
        const char *key;
    };
    for (const Case &c : {Case{Removal::shred, "clean.waiting.shred"}, Case{Removal::uninstall, "clean.waiting.uninstall"},
                          Case{Removal::clean, "clean.waiting.clean"}}) {
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        home.file(QStringLiteral(".cache/app/data"), 1000);
        const QString item = home.path(QStringLiteral(".cache/app"));

        QSemaphore held;
        QSemaphore release;
        std::thread holder([&] {
            const RemovalTurn turn(c.holder);
            held.release();
            release.acquire();
        });
        held.acquire();

        QMutex guard;
        QList<std::pair<double, QString>> reports;
        QSemaphore firstReport;
        CleanResult result;
        std::thread cleaner([&] {
            result = FileCleaner::performClean(
                {CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(item), QStringLiteral("app"), 1000, true}},
                DeletionMethod::trash, {}, [&](double fraction, const QString &name) {
                    const QMutexLocker lock(&guard);
                    reports.append({fraction, name});
                    if (reports.size() == 1)
                        firstReport.release();
                });
        });
        // Bounded only to guard a hang.
        const bool toldWhileHeld = firstReport.tryAcquire(1, 60'000);
        const bool stillThere = exists(item);
        release.release();
        holder.join();
        cleaner.join();

        ASSERT_TRUE(toldWhileHeld) << c.key;
        EXPECT_TRUE(stillThere) << c.key;
        ASSERT_EQ(reports.size(), 2) << c.key;
        EXPECT_TRUE(WorkerPools::isWaitingReport(reports[0].first)) << c.key;
        EXPECT_EQ(reports[0].second, QString::fromLatin1(c.key));
        EXPECT_DOUBLE_EQ(reports[1].first, 1.0) << c.key;
        EXPECT_EQ(result.deletedCount, 1) << c.key;
    }
}

// The lock file lives in the session's runtime folder only when that is the
// user's own private folder; otherwise in the app's state folder. It is held
// exactly while a turn is, however deep the turns nest.
TEST(RemovalTurnTest, TheLockFileLivesOnlyInAFolderOfTheUsersOwn)
{
    const QString stateLock = TestEnvironment::home() + QStringLiteral("/.local/state/Nimbral/removals.lock");
    struct Case {
        const char *name;
        // Sets the runtime folder up; returns the value of XDG_RUNTIME_DIR, or
        // an empty text to leave it unset.
        std::function<QString()> runtime;
        bool inRuntime;
    };
    const QString outside = TestEnvironment::outside();
    const auto folder = [&](const QString &name, QFile::Permissions permissions) {
        const QString path = outside + QLatin1Char('/') + name;
        QDir().mkpath(path);
        QFile::setPermissions(path, permissions);
        return path;
    };
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QList<Case> cases{
        {"the private runtime folder", [&] { return folder(QStringLiteral("run"), ownerOnly); }, true},
        {"no runtime folder", [] { return QString(); }, false},
        {"a runtime folder others may enter",
         [&] { return folder(QStringLiteral("run"), ownerOnly | QFile::ReadGroup | QFile::ExeGroup); }, false},
        {"a runtime folder that is a link",
         [&] {
             const QString target = folder(QStringLiteral("real"), ownerOnly);
             QFile::link(target, outside + QStringLiteral("/run"));
             return outside + QStringLiteral("/run");
         },
         false},
        {"the app's runtime folder a link elsewhere",
         [&] {
             const QString run = folder(QStringLiteral("run"), ownerOnly);
             QFile::link(folder(QStringLiteral("elsewhere"), ownerOnly), run + QStringLiteral("/nimbral"));
             return run;
         },
         false},
        {"a relative runtime folder", [] { return QStringLiteral("run"); }, false},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        const QString runtime = c.runtime();
        const QByteArray value = QFile::encodeName(runtime);
        const ScopedEnv env("XDG_RUNTIME_DIR", runtime.isEmpty() ? nullptr : value.constData());
        const QString runtimeLock = runtime + QStringLiteral("/nimbral/removals.lock");
        const QString expected = c.inRuntime ? runtimeLock : stateLock;
        {
            const RemovalTurn outer(Removal::clean);
            {
                const RemovalTurn inner(Removal::clean);
                EXPECT_TRUE(isLocked(expected)) << c.name;
            }
            EXPECT_TRUE(isLocked(expected)) << c.name << ": the outermost turn still holds it";
        }
        EXPECT_TRUE(exists(expected)) << c.name;
        EXPECT_FALSE(isLocked(expected)) << c.name;
        if (!c.inRuntime) {
            EXPECT_FALSE(exists(runtimeLock)) << c.name;
            EXPECT_FALSE(exists(outside + QStringLiteral("/real/nimbral"))) << c.name;
            EXPECT_FALSE(exists(outside + QStringLiteral("/elsewhere/removals.lock"))) << c.name;
        } else {
            EXPECT_FALSE(exists(stateLock)) << c.name;
        }
    }
}
