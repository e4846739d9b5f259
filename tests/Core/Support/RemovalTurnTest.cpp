#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"
#include "Apps/AppRemover.h"
#include "Safety/PathSafety.h"
#include "Support/WorkerPools.h"

#include "FixtureTree.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <atomic>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::removeTree;
using Nimbral::Test::snapshotTree;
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

namespace {

// Whether someone holds the turn kept on the folder at `path`.
bool isFolderLocked(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return !free;
}

QString stateFolder()
{
    return TestEnvironment::home() + QStringLiteral("/.local/state/Nimbral");
}

char markOf(Removal holder)
{
    switch (holder) {
    case Removal::otherInstance: return 'o';
    default: return WorkerPools::isNoPlace(holder) ? 'n' : 'p';
    }
}

// A second process of the user, forked before this one takes any turn: at
// `go` it runs `prepare`, then takes a turn, writing a mark for each wait
// it is told of ('o' another process, 'n' no place to keep the turn, 'p'
// this process) and 'h' once it holds the turn.
class SecondProcess {
public:
    explicit SecondProcess(std::function<void()> prepare = {})
    {
        if (::pipe2(m_go, O_CLOEXEC) != 0 || ::pipe2(m_marks, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        ::close(m_go[1]);
        ::close(m_marks[0]);
        char go = 0;
        if (!readAll(m_go[0], &go, 1))
            ::_exit(2);
        if (prepare)
            prepare();
        {
            const RemovalTurn turn(Removal::clean, [&](Removal holder) {
                const char mark = markOf(holder);
                writeAll(m_marks[1], &mark, 1);
            });
            writeAll(m_marks[1], "h", 1);
        }
        ::_exit(0);
    }
    ~SecondProcess()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
        finish();
    }
    bool started() const { return m_pid > 0; }
    void go() { writeAll(m_go[1], "g", 1); }
    // The next mark; 0 once the process ended without one (or after long
    // enough to call it hung).
    char next()
    {
        pollfd ready{m_marks[0], POLLIN, 0};
        char mark = 0;
        return ::poll(&ready, 1, 120'000) == 1 && readAll(m_marks[0], &mark, 1) ? mark : 0;
    }
    // True when it ended well.
    bool finish()
    {
        if (m_pid <= 0)
            return false;
        ::close(m_go[1]);
        ::close(m_marks[0]);
        int status = 0;
        const bool ended = ::waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        m_pid = 0;
        return ended;
    }

private:
    int m_go[2] = {-1, -1};
    int m_marks[2] = {-1, -1};
    pid_t m_pid = -1;
};

} // namespace

// The turn is kept in the app's state folder of the home whatever the
// session's runtime folder is; nothing is made in the runtime folder. It is
// held exactly while a turn is, however deep the turns nest.
TEST(RemovalTurnTest, TheTurnIsKeptInTheStateFolderWhateverTheRuntimeFolder)
{
    struct Case {
        const char *name;
        // Sets the runtime folder up; returns the value of XDG_RUNTIME_DIR, or
        // an empty text to leave it unset.
        std::function<QString()> runtime;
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
        {"the private runtime folder", [&] { return folder(QStringLiteral("run"), ownerOnly); }},
        {"no runtime folder", [] { return QString(); }},
        {"a runtime folder others may enter",
         [&] { return folder(QStringLiteral("run"), ownerOnly | QFile::ReadGroup | QFile::ExeGroup); }},
        {"a runtime folder that is a link",
         [&] {
             const QString target = folder(QStringLiteral("real"), ownerOnly);
             QFile::link(target, outside + QStringLiteral("/run"));
             return outside + QStringLiteral("/run");
         }},
        {"the app's runtime folder a link elsewhere",
         [&] {
             const QString run = folder(QStringLiteral("run"), ownerOnly);
             QFile::link(folder(QStringLiteral("elsewhere"), ownerOnly), run + QStringLiteral("/nimbral"));
             return run;
         }},
        {"a relative runtime folder", [] { return QStringLiteral("run"); }},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        const QString runtime = c.runtime();
        const QByteArray value = QFile::encodeName(runtime);
        const ScopedEnv env("XDG_RUNTIME_DIR", runtime.isEmpty() ? nullptr : value.constData());
        {
            const RemovalTurn outer(Removal::clean);
            {
                const RemovalTurn inner(Removal::clean);
                EXPECT_TRUE(isFolderLocked(stateFolder())) << c.name;
            }
            EXPECT_TRUE(isFolderLocked(stateFolder())) << c.name << ": the outermost turn still holds it";
        }
        EXPECT_FALSE(isFolderLocked(stateFolder())) << c.name;
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(stateFolder()).constData(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
        EXPECT_FALSE(exists(runtime + QStringLiteral("/nimbral/removals.lock"))) << c.name;
        EXPECT_FALSE(exists(outside + QStringLiteral("/real/nimbral"))) << c.name;
        EXPECT_FALSE(exists(outside + QStringLiteral("/elsewhere/removals.lock"))) << c.name;
    }
}

// Whatever lies where a lock file was (a link, a link to nothing, a pipe, a
// folder, another user's file, none to be made), and whatever runtime
// folder each has, a second process of the home waits for the first's turn:
// it is told another process holds it and holds it only once the first let
// it go. What lay there is left as it was, never followed or truncated.
TEST(RemovalTurnTest, TwoProcessesOfOneHomeTakeTurnsWhateverLiesInTheLocksPlace)
{
    const QString outside = TestEnvironment::outside();
    const QString target = outside + QStringLiteral("/target");
    struct Case {
        const char *name;
        // Lays the fixture out; returns the first process's runtime folder.
        std::function<QString()> lay;
        // The second process's runtime folder, when it has another.
        QString secondRuntime;
    };
    const auto runtimeWith = [&](const std::function<void(const QString &lock)> &put) {
        const QString run = outside + QStringLiteral("/run");
        QDir().mkpath(run + QStringLiteral("/nimbral"));
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(run + QStringLiteral("/nimbral"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        put(run + QStringLiteral("/nimbral/removals.lock"));
        return run;
    };
    const auto stateWith = [&](const std::function<void(const QString &lock)> &put) {
        QDir().mkpath(stateFolder());
        QFile::setPermissions(stateFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        put(stateFolder() + QStringLiteral("/removals.lock"));
        return QString();
    };
    const auto link = [&](const QString &lock) { QFile::link(target, lock); };
    const auto dangling = [&](const QString &lock) { QFile::link(outside + QStringLiteral("/nothing"), lock); };
    const auto fifo = [](const QString &lock) { ::mkfifo(QFile::encodeName(lock).constData(), 0600); };
    const auto folder = [](const QString &lock) { QDir().mkpath(lock); };
    const auto foreign = [](const QString &lock) {
        FixtureTree(QFileInfo(lock).path()).fileWithContent(QFileInfo(lock).fileName(), "someone else's");
        ::chown(QFile::encodeName(lock).constData(), 65534, 65534);
    };
    const QList<Case> cases{
        {"a link in the runtime lock's place", [&] { return runtimeWith(link); }, {}},
        {"a link to nothing in the runtime lock's place", [&] { return runtimeWith(dangling); }, {}},
        {"a pipe in the runtime lock's place", [&] { return runtimeWith(fifo); }, {}},
        {"a folder in the runtime lock's place", [&] { return runtimeWith(folder); }, {}},
        {"another user's file in the runtime lock's place", [&] { return runtimeWith(foreign); }, {}},
        {"a runtime folder whose parent is missing", [&] { return outside + QStringLiteral("/missing/run"); }, {}},
        {"a file in the place of the runtime folder",
         [&] { return FixtureTree(outside).fileWithContent(QStringLiteral("run"), "a file"); }, {}},
        {"a link in the state lock's place", [&] { return stateWith(link); }, {}},
        {"a link to nothing in the state lock's place", [&] { return stateWith(dangling); }, {}},
        {"a pipe in the state lock's place", [&] { return stateWith(fifo); }, {}},
        {"a folder in the state lock's place", [&] { return stateWith(folder); }, {}},
        {"another user's file in the state lock's place", [&] { return stateWith(foreign); }, {}},
        {"two runtime folders",
         [&] {
             QDir().mkpath(outside + QStringLiteral("/run-b"));
             QFile::setPermissions(outside + QStringLiteral("/run-b"),
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             return runtimeWith([](const QString &) {});
         },
         outside + QStringLiteral("/run-b")},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        FixtureTree(outside).fileWithContent(QStringLiteral("target"), "the target");
        const QString runtime = c.lay();
        const QStringList before = snapshotTree(TestEnvironment::root());
        const QByteArray value = QFile::encodeName(runtime);
        const ScopedEnv env("XDG_RUNTIME_DIR", runtime.isEmpty() ? nullptr : value.constData());
        const QByteArray secondValue = QFile::encodeName(c.secondRuntime);
        SecondProcess second([&] {
            if (!c.secondRuntime.isEmpty())
                ::setenv("XDG_RUNTIME_DIR", secondValue.constData(), 1);
        });
        ASSERT_TRUE(second.started()) << c.name;
        char first = 0;
        {
            const RemovalTurn turn(Removal::clean);
            second.go();
            first = second.next();
        }
        const char then = second.next();
        EXPECT_TRUE(second.finish()) << c.name;
        EXPECT_EQ(first, 'o') << c.name << ": the second held its turn while the first held its own";
        EXPECT_EQ(then, 'h') << c.name;
        EXPECT_EQ(snapshotTree(TestEnvironment::root()), before) << c.name;
    }
}

// Where the app's state folder cannot keep the turn (a file or a link in
// its place, a folder others may write in or of another user), a removal
// waits and says why, never taking a turn of its process alone; once the
// folder can be made it takes its turn there. What lay there is left as it
// was until then.
TEST(RemovalTurnTest, ATurnWithNoPlaceToBeKeptWaitsForOne)
{
    const QString outside = TestEnvironment::outside();
    struct Case {
        const char *name;
        std::function<void()> lay;
    };
    const QList<Case> cases{
        {"a file in the state folder's place",
         [&] { FixtureTree(QFileInfo(stateFolder()).path()).fileWithContent(QStringLiteral("Nimbral"), "a file"); }},
        {"a link to a folder in its place",
         [&] {
             QDir().mkpath(outside + QStringLiteral("/elsewhere"));
             QFile::link(outside + QStringLiteral("/elsewhere"), stateFolder());
         }},
        {"a folder others may write in",
         [&] {
             QDir().mkpath(stateFolder());
             ::chmod(QFile::encodeName(stateFolder()).constData(), 0777);
         }},
        {"another user's folder",
         [&] {
             QDir().mkpath(stateFolder());
             ::chmod(QFile::encodeName(stateFolder()).constData(), 0700);
             ::chown(QFile::encodeName(stateFolder()).constData(), 65534, 65534);
         }},
    };
    for (const Case &c : cases) {
        TestEnvironment::reset();
        c.lay();
        const QStringList before = snapshotTree(TestEnvironment::root());
        SecondProcess second;
        ASSERT_TRUE(second.started()) << c.name;
        second.go();
        const char first = second.next();
        // Told it waits: nothing was made, nothing held.
        EXPECT_EQ(snapshotTree(TestEnvironment::root()), before) << c.name;
        EXPECT_EQ(first, 'n') << c.name;
        // Mended: what lay there goes (another user's folder made the user's first).
        ::lchown(QFile::encodeName(stateFolder()).constData(), ::geteuid(), ::getegid());
        removeTree(stateFolder());
        EXPECT_EQ(second.next(), 'h') << c.name;
        EXPECT_TRUE(second.finish()) << c.name;
        EXPECT_TRUE(exists(stateFolder() + QStringLiteral("/removals.lock"))) << c.name;
        EXPECT_FALSE(exists(outside + QStringLiteral("/elsewhere/removals.lock"))) << c.name;
    }
}

// Where the app's state folder cannot be used, every road that removes
// waits and says which folder and what is wrong with it; a Cancel ends it
// before anything is touched, and it reports itself cancelled, neither done
// nor failed.
TEST(RemovalTurnTest, AWaitForAnUnusableStateFolderSaysWhyAndCanBeCancelled)
{
    const QString outside = TestEnvironment::outside();
    struct Case {
        const char *name;
        std::function<bool()> lay; // false: cannot be laid out here
        Removal why;
        const char *key;
    };
    const QString state = QFileInfo(stateFolder()).path();
    const QList<Case> cases{
        {"a link in its place",
         [&] {
             QDir().mkpath(outside + QStringLiteral("/elsewhere"));
             QDir().mkpath(state);
             return QFile::link(outside + QStringLiteral("/elsewhere"), stateFolder());
         },
         Removal::noPlaceLink, "clean.waiting.noPlace.link"},
        {"a folder its group may write in",
         [&] { return QDir().mkpath(stateFolder()) && ::chmod(QFile::encodeName(stateFolder()).constData(), 0770) == 0; },
         Removal::noPlaceOpen, "clean.waiting.noPlace.open"},
        {"another user's folder",
         [&] {
             return QDir().mkpath(stateFolder()) && ::chmod(QFile::encodeName(stateFolder()).constData(), 0700) == 0
                 && ::chown(QFile::encodeName(stateFolder()).constData(), 65534, 65534) == 0;
         },
         Removal::noPlaceOwner, "clean.waiting.noPlace.owner"},
        {"a plain file in its place",
         [&] {
             FixtureTree(state).fileWithContent(QStringLiteral("Nimbral"), "a file");
             return true;
         },
         Removal::noPlaceNotFolder, "clean.waiting.noPlace.notFolder"},
        {"a state folder nothing can be made in",
         [&] {
             return TestEnvironment::permissionsEnforced() && QDir().mkpath(state)
                 && ::chmod(QFile::encodeName(state).constData(), 0500) == 0;
         },
         Removal::noPlaceCannotMake, "clean.waiting.noPlace.cannotMake"},
    };
    struct Road {
        const char *name;
        // Runs the road on `item`; true when it reported itself cancelled.
        std::function<bool(const QString &item, std::function<void(double, const QString &)> report)> run;
    };
    const auto cleanable = [](const QString &item) {
        return QList<CleanableItem>{
            CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(item), QFileInfo(item).fileName(), 1000, true}};
    };
    const QList<Road> roads{
        {"a clean to the Trash",
         [&](const QString &item, auto report) {
             const CleanResult r = FileCleaner::performClean(cleanable(item), DeletionMethod::trash, {}, report);
             return r.cancelled && r.deletedCount == 0 && r.failed.isEmpty() && r.rejected.isEmpty();
         }},
        {"a removal for good",
         [&](const QString &item, auto report) {
             const CleanResult r =
                 FileCleaner::performClean(cleanable(item), DeletionMethod::deletePermanently, {}, report);
             return r.cancelled && r.deletedCount == 0 && r.failed.isEmpty() && r.rejected.isEmpty();
         }},
        {"an uninstall",
         [&](const QString &item, auto) {
             const AppRemover::Result r =
                 AppRemover::recycle({{QUrl::fromLocalFile(item), 1000, {}, {}}}, &FileCleaner::defaultGate);
             return r.cancelled && r.trashed.isEmpty();
         }},
        {"a shred's turn",
         [&](const QString &, auto report) {
             const RemovalTurn turn(Removal::shred, [&](Removal holder) {
                 report(WorkerPools::waitingFraction, WorkerPools::waitingKey(holder));
             });
             return !turn.held();
         }},
    };
    for (const Case &c : cases) {
        for (const Road &road : roads) {
            const std::string label = std::string(c.name) + ", " + road.name;
            TestEnvironment::reset();
            FixtureTree home(TestEnvironment::home());
            const QString item = home.fileWithContent(QStringLiteral(".cache/app/data"), "cached");
            if (!c.lay()) {
                std::printf("%s: cannot be laid out here\n", c.name);
                break;
            }
            const QStringList before = snapshotTree(TestEnvironment::root());

            QMutex guard;
            QList<std::optional<Removal>> watched;
            quint64 wait = 0;
            QStringList reported;
            WorkerPools::setPlaceWaitWatcher([&](std::optional<Removal> why, quint64 id) {
                const QMutexLocker lock(&guard);
                watched.append(why);
                wait = id;
            });
            std::atomic<bool> cancelled{false};
            std::atomic<bool> ended{false};
            std::thread worker([&] {
                cancelled = road.run(QFileInfo(item).path(), [&](double fraction, const QString &key) {
                    const QMutexLocker lock(&guard);
                    if (WorkerPools::isWaitingReport(fraction))
                        reported.append(key);
                });
                ended = true;
            });
            const bool told = Nimbral::Test::waitUntil([&] {
                const QMutexLocker lock(&guard);
                return !watched.isEmpty();
            });
            // Still waiting, nothing touched, until the user cancels.
            EXPECT_FALSE(ended) << label;
            EXPECT_TRUE(WorkerPools::cancelWaiting(wait)) << label;
            worker.join();
            WorkerPools::setPlaceWaitWatcher({});

            EXPECT_TRUE(told) << label;
            EXPECT_TRUE(cancelled) << label;
            const QList<std::optional<Removal>> expectedWatch{c.why, std::nullopt};
            EXPECT_EQ(watched, expectedWatch) << label;
            if (std::string(road.name) != "an uninstall") {
                EXPECT_EQ(reported, QStringList{QString::fromLatin1(c.key)}) << label;
            }
            EXPECT_EQ(WorkerPools::waitingKey(c.why), QString::fromLatin1(c.key)) << label;
            EXPECT_TRUE(WorkerPools::waitingText(QString::fromLatin1(c.key)).contains(QStringLiteral("~/.local/state/Nimbral")))
                << label << ": " << WorkerPools::waitingText(QString::fromLatin1(c.key)).toStdString();
            EXPECT_EQ(snapshotTree(TestEnvironment::root()), before) << label;
            // Put right for the sandbox's own removal.
            ::chmod(QFile::encodeName(state).constData(), 0700);
            ::lchown(QFile::encodeName(stateFolder()).constData(), ::geteuid(), ::getegid());
        }
    }
}

namespace {

// A removal of one road on one folder, run on a thread of its own: whether
// it reported itself cancelled, and the waits it reported.
struct QueuedRun {
    const char *name;
    // Runs the road on `folder`; true when it reported itself cancelled.
    std::function<bool(const QString &folder, const std::function<void(double, const QString &)> &report)> run;
    // Whether running it takes the folder away.
    bool removes = true;
};

QList<CleanableItem> cleanableFolder(const QString &folder)
{
    return {CleanableItem{QUuid::createUuid(), QUrl::fromLocalFile(folder), QFileInfo(folder).fileName(), 1000, true}};
}

const QueuedRun kClean{"a clean to the Trash", [](const QString &folder, const auto &report) {
                           return FileCleaner::performClean(cleanableFolder(folder), DeletionMethod::trash, {}, report)
                               .cancelled;
                       }};
const QueuedRun kUninstall{"an uninstall", [](const QString &folder, const auto &) {
                               return AppRemover::recycle({{QUrl::fromLocalFile(folder), 1000, {}, {}}},
                                                          &FileCleaner::defaultGate)
                                   .cancelled;
                           }};
const QueuedRun kShred{"a shred's turn",
                       [](const QString &, const auto &report) {
                           const RemovalTurn turn(Removal::shred, [&](Removal holder) {
                               report(WorkerPools::waitingFraction, WorkerPools::waitingKey(holder));
                           });
                           return !turn.held();
                       },
                       false};

// Two removals of the process while the state folder cannot be used: the
// first waits for it, the second is queued behind the first.
class TwoQueued {
public:
    TwoQueued(const QueuedRun &first, const QueuedRun &second)
        : m_first(first), m_second(second)
    {
        FixtureTree home(TestEnvironment::home());
        firstFolder = QFileInfo(home.fileWithContent(QStringLiteral(".cache/first/data"), "first")).path();
        secondFolder = QFileInfo(home.fileWithContent(QStringLiteral(".cache/second/data"), "second")).path();
        // The state folder a link, as dotfile managers make it.
        const QString elsewhere = TestEnvironment::outside() + QStringLiteral("/elsewhere");
        QDir().mkpath(elsewhere);
        QDir().mkpath(QFileInfo(stateFolder()).path());
        laid = QFile::link(elsewhere, stateFolder());
        WorkerPools::setPlaceWaitWatcher([this](std::optional<Removal> why, quint64 wait) {
            const QMutexLocker lock(&m_guard);
            m_watched.append({why, wait});
        });
    }
    ~TwoQueued()
    {
        // Whatever a failed check left waiting goes on and ends.
        struct stat st;
        if (::lstat(QFile::encodeName(stateFolder()).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(QFile::encodeName(stateFolder()).constData());
        if (m_firstThread.joinable())
            m_firstThread.join();
        if (m_secondThread.joinable())
            m_secondThread.join();
        WorkerPools::setPlaceWaitWatcher({});
    }

    // Starts the first and waits until it waits for the state folder, then
    // the second and waits until it is queued; the first's wait, or 0.
    quint64 start()
    {
        m_firstThread = std::thread([this] {
            firstCancelled = m_first.run(firstFolder, [](double, const QString &) {});
            firstEnded = true;
        });
        if (!Nimbral::Test::waitUntil([&] { return !waits().isEmpty(); }))
            return 0;
        m_secondThread = std::thread([this] {
            secondCancelled = m_second.run(secondFolder, [this](double fraction, const QString &key) {
                // Waiting for the process's turn, not yet for the folder.
                if (WorkerPools::isWaitingReport(fraction) && !WorkerPools::isNoPlaceKey(key))
                    secondQueued = true;
            });
            secondEnded = true;
        });
        if (!Nimbral::Test::waitUntil([&] { return secondQueued.load(); }))
            return 0;
        return waits().first();
    }
    // The waits for the state folder begun so far, in order.
    QList<quint64> waits()
    {
        const QMutexLocker lock(&m_guard);
        QList<quint64> begun;
        for (const auto &[why, wait] : m_watched) {
            if (why && !begun.contains(wait))
                begun.append(wait);
        }
        return begun;
    }
    bool toldEnded(quint64 wait)
    {
        const QMutexLocker lock(&m_guard);
        return std::any_of(m_watched.cbegin(), m_watched.cend(),
                           [wait](const auto &told) { return !told.first && told.second == wait; });
    }
    void joinFirst() { m_firstThread.join(); }
    void joinSecond() { m_secondThread.join(); }

    QString firstFolder;
    QString secondFolder;
    bool laid = false;
    std::atomic<bool> firstCancelled{false};
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondCancelled{false};
    std::atomic<bool> secondEnded{false};
    std::atomic<bool> secondQueued{false};

private:
    const QueuedRun &m_first;
    const QueuedRun &m_second;
    QMutex m_guard;
    QList<std::pair<std::optional<Removal>, quint64>> m_watched;
    std::thread m_firstThread;
    std::thread m_secondThread;
};

} // namespace

// One removal waits for the state folder and another is queued behind it:
// a Cancel ends the one it names; the queued one then waits for the folder
// in its turn, under a wait of its own, and runs once the folder is mended.
TEST(RemovalTurnTest, ACancelEndsTheWaitingRemovalAndNotTheOneQueuedBehindIt)
{
    const std::pair<const QueuedRun &, const QueuedRun &> cases[] = {
        {kClean, kShred}, {kUninstall, kClean}, {kShred, kClean}, {kClean, kClean}};
    for (const auto &[first, second] : cases) {
        const std::string label = std::string(first.name) + ", then " + second.name;
        TestEnvironment::reset();
        TwoQueued runs(first, second);
        ASSERT_TRUE(runs.laid) << label;
        const quint64 wait = runs.start();
        ASSERT_NE(wait, 0u) << label;

        EXPECT_TRUE(WorkerPools::cancelWaiting(wait)) << label;
        runs.joinFirst();
        EXPECT_TRUE(runs.firstCancelled) << label;
        EXPECT_TRUE(exists(runs.firstFolder + QStringLiteral("/data"))) << label;
        // Cancelled once: the same Cancel again ends nothing.
        EXPECT_FALSE(WorkerPools::cancelWaiting(wait)) << label;

        // The queued one waits for the folder now, as a wait of its own.
        EXPECT_TRUE(Nimbral::Test::waitUntil([&] { return runs.waits().size() == 2 || runs.secondEnded; })) << label;
        EXPECT_FALSE(runs.secondEnded) << label;
        EXPECT_TRUE(exists(runs.secondFolder + QStringLiteral("/data"))) << label;
        ::unlink(QFile::encodeName(stateFolder()).constData());
        runs.joinSecond();
        EXPECT_FALSE(runs.secondCancelled) << label;
        if (second.removes) {
            EXPECT_FALSE(exists(runs.secondFolder)) << label;
        }
        EXPECT_TRUE(exists(runs.firstFolder + QStringLiteral("/data"))) << label;
    }
}

// The folder is mended at the very moment of a Cancel: the wait it named
// sees the folder usable, but still ends without touching anything; the
// removal queued behind it, never cancelled, runs.
TEST(RemovalTurnTest, AFolderMendedAsTheCancelComesRunsNothingThatWasCancelled)
{
    const std::pair<const QueuedRun &, const QueuedRun &> cases[] = {
        {kClean, kClean}, {kUninstall, kShred}, {kShred, kClean}};
    for (const auto &[first, second] : cases) {
        const std::string label = std::string(first.name) + ", then " + second.name;
        TestEnvironment::reset();
        TwoQueued runs(first, second);
        ASSERT_TRUE(runs.laid) << label;
        const quint64 wait = runs.start();
        ASSERT_NE(wait, 0u) << label;

        // Mended, and held by another of the user's processes for a moment:
        // the waiting removal has seen the folder usable and waits for its
        // turn there when the Cancel comes.
        ::unlink(QFile::encodeName(stateFolder()).constData());
        ASSERT_TRUE(QDir().mkpath(stateFolder())) << label;
        ::chmod(QFile::encodeName(stateFolder()).constData(), 0700);
        const int held = ::open(QFile::encodeName(stateFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0) << label;
        ASSERT_EQ(::flock(held, LOCK_EX), 0) << label;
        EXPECT_TRUE(Nimbral::Test::waitUntil([&] { return runs.toldEnded(wait) || runs.firstEnded; })) << label;
        EXPECT_FALSE(runs.firstEnded) << label;
        EXPECT_TRUE(WorkerPools::cancelWaiting(wait)) << label;
        ::close(held);

        runs.joinFirst();
        runs.joinSecond();
        EXPECT_TRUE(runs.firstCancelled) << label;
        EXPECT_TRUE(exists(runs.firstFolder + QStringLiteral("/data"))) << label;
        EXPECT_FALSE(runs.secondCancelled) << label;
        if (second.removes) {
            EXPECT_FALSE(exists(runs.secondFolder)) << label;
        }
    }
}
