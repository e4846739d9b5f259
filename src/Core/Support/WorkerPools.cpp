#include "Support/WorkerPools.h"

#include "Platform/ForGoodNote.h"
#include "Platform/UserLocations.h"
#include "Support/HomeTrashLock.h"
#include "Support/Localizer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral::WorkerPools {

namespace {

// Every pool below, waited for before the process tears down what their
// jobs read (the locations, the texts): a job still running then would read
// freed memory.
std::mutex g_poolsLock;
QList<QThreadPool *> g_pools;

// Until it returns true, or `deadline` passes.
bool waitForPools(QDeadlineTimer deadline)
{
    QList<QThreadPool *> pools;
    {
        const std::lock_guard guard(g_poolsLock);
        pools = g_pools;
    }
    pools.append(QThreadPool::globalInstance());
    for (QThreadPool *pool : pools) {
        // -1 waits for ever.
        if (!pool->waitForDone(deadline.isForever() ? -1 : int(deadline.remainingTime())))
            return false;
    }
    return true;
}

QThreadPool *makePool(QThread::Priority priority)
{
    auto *pool = new QThreadPool;
    pool->setThreadPriority(priority);
    const std::lock_guard guard(g_poolsLock);
    if (g_pools.isEmpty()) {
        // The application object goes before the statics do: its jobs end
        // first (the app's own quit has waited already; a test program's
        // time is bounded by its runner).
        qAddPostRoutine([] { waitForPools(QDeadlineTimer(QDeadlineTimer::Forever)); });
    }
    g_pools.append(pool);
    return pool;
}

} // namespace

QThreadPool *scans()
{
    static QThreadPool *pool = makePool(QThread::LowPriority);
    return pool;
}

QThreadPool *duplicateScans()
{
    static QThreadPool *pool = makePool(QThread::LowPriority);
    return pool;
}

QThreadPool *cleans()
{
    static QThreadPool *pool = makePool(QThread::InheritPriority);
    return pool;
}

bool waitForWorkers(std::chrono::milliseconds bound)
{
    return waitForPools(QDeadlineTimer(bound));
}

std::recursive_mutex &removals()
{
    static std::recursive_mutex queue;
    return queue;
}

namespace {

// Written only by the thread that holds removals().
int g_depth = 0;
int g_lockFile = -1;
int g_trashLock = -1;
std::atomic<Removal> g_holder{Removal::clean};

// How often a turn that has no place to be kept looks again.
constexpr std::chrono::milliseconds kLookAgain{500};

// An entry of the state folder that keeps it from ever being empty, so that
// tidying the folder (the shred record goes with it when nothing else is
// there) never removes the folder a turn is held on. Made only where
// nothing has the name; whatever has it already keeps the folder as well.
constexpr char kKeeper[] = "removals.lock";

// `fd` when it is a folder of ours that no one else may write in, else
// closed and -1.
int checkedFolder(int fd)
{
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 022) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The app's folder in the state folder of the home, made private where it
// is missing, never reached through a link at its own name; -1 where there
// is none to be had, and `why` says what is wrong with it. Every process of
// the home meets the same one, whatever its session.
int stateFolder(Removal *why = nullptr)
{
    const auto none = [why](Removal wrong) {
        if (why)
            *why = wrong;
        return -1;
    };
    const QByteArray state = QFile::encodeName(UserLocations::shared().stateHome);
    if (!state.startsWith('/'))
        return none(Removal::noPlaceCannotMake);
    for (qsizetype slash = state.indexOf('/', 1); slash > 0; slash = state.indexOf('/', slash + 1))
        ::mkdir(state.left(slash).constData(), 0700);
    ::mkdir(state.constData(), 0700);
    const int base = ::open(state.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
        return none(Removal::noPlaceCannotMake);
    ::mkdirat(base, "Nimbral", 0700);
    const int fd = ::openat(base, "Nimbral", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    const bool looked = ::fstatat(base, "Nimbral", &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(base);
    if (fd < 0) {
        if (looked && S_ISLNK(st.st_mode))
            return none(Removal::noPlaceLink);
        if (looked && !S_ISDIR(st.st_mode))
            return none(Removal::noPlaceNotFolder);
        // Another user's folder that lets no one else in.
        if (looked && st.st_uid != ::geteuid())
            return none(Removal::noPlaceOwner);
        return none(Removal::noPlaceCannotMake);
    }
    const int folder = checkedFolder(fd);
    if (folder < 0) {
        // Told by what it is: another user's before open to others.
        if (looked && st.st_uid != ::geteuid())
            return none(Removal::noPlaceOwner);
        if (looked && (st.st_mode & 022) != 0)
            return none(Removal::noPlaceOpen);
        return none(Removal::noPlaceCannotMake);
    }
    const int keeper = ::openat(folder, kKeeper, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (keeper >= 0)
        ::close(keeper);
    return folder;
}

bool isSameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a turn locks: the state folder itself, or on a file system that
// cannot lock a folder (some network ones), the keeper file in it when that
// is a plain file of ours. Never followed through a link, never truncated.
struct Lock {
    int fd = -1;        // -1: no place to keep the turn
    bool isFolder = true;
    bool busy = false;  // held by another process: not locked yet
};

Lock tryLock(Removal &why)
{
    const int folder = stateFolder(&why);
    if (folder < 0)
        return {};
    if (HomeTrashLock::flockRetrying(folder, LOCK_EX | LOCK_NB))
        return {folder, true, false};
    if (errno == EWOULDBLOCK)
        return {folder, true, true};
    const int file = ::openat(folder, kKeeper, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    ::close(folder);
    struct stat st;
    if (file >= 0 && ::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        if (HomeTrashLock::flockRetrying(file, LOCK_EX | LOCK_NB))
            return {file, false, false};
        if (errno == EWOULDBLOCK)
            return {file, false, true};
    }
    if (file >= 0)
        ::close(file);
    why = Removal::noPlaceCannotMake;
    return {};
}

// The lock taken is still the one every other process meets: the state
// folder (or its keeper file) was not removed or replaced meanwhile.
bool isStillInPlace(const Lock &lock)
{
    const int folder = stateFolder();
    struct stat held, now;
    const bool same = folder >= 0 && ::fstat(lock.fd, &held) == 0 && held.st_nlink > 0
        && (lock.isFolder ? ::fstat(folder, &now) == 0
                          : ::fstatat(folder, kKeeper, &now, AT_SYMLINK_NOFOLLOW) == 0)
        && isSameFile(held, now);
    if (folder >= 0)
        ::close(folder);
    return same;
}

// The user's Cancel of a wait for the state folder. Within a process one
// turn at a time waits for it (the others queue for the process's turn):
// that wait has a number of its own, and a Cancel names the wait it ends,
// so a turn queued behind it, or one that began to wait since, goes on.
std::mutex g_cancelLock;
std::condition_variable g_cancelWake;
quint64 g_waits = 0;         // numbers given so far
quint64 g_waitingNow = 0;    // the wait under way; 0: none
quint64 g_cancelledWait = 0; // the wait the user ended last
bool g_quitEndsWaits = false; // the app quits: every wait ends, now and later

std::function<void(std::optional<Removal>, quint64)> &placeWaitWatcher()
{
    static std::function<void(std::optional<Removal>, quint64)> watcher;
    return watcher;
}

std::mutex g_turnEndLock;
std::function<void()> &turnEndWatcher()
{
    static std::function<void()> watcher;
    return watcher;
}

void tellTurnEnded()
{
    std::function<void()> watcher;
    {
        const std::lock_guard guard(g_turnEndLock);
        watcher = turnEndWatcher();
    }
    if (watcher)
        watcher();
}

quint64 waitBegins()
{
    const std::lock_guard guard(g_cancelLock);
    g_waitingNow = ++g_waits;
    return g_waitingNow;
}

// Waits before the next look; true when the wait was cancelled meanwhile.
bool cancelledWhileWaiting(quint64 wait)
{
    std::unique_lock guard(g_cancelLock);
    g_cancelWake.wait_for(guard, kLookAgain, [wait] { return g_cancelledWait == wait || g_quitEndsWaits; });
    return g_cancelledWait == wait || g_quitEndsWaits;
}

// The wait is over: false when it was cancelled before it could be, and
// then the turn it was for must not go on, whatever it could take now.
bool waitEnds(quint64 wait)
{
    const std::lock_guard guard(g_cancelLock);
    if (g_waitingNow == wait)
        g_waitingNow = 0;
    return g_cancelledWait != wait && !g_quitEndsWaits;
}

// Whether the app quits, and whether a turn of this process acts (holds
// the locks and may touch files) meanwhile.
std::mutex g_quitLock;
std::condition_variable g_quitWake;
bool g_quitting = false;
bool g_acting = false;

// The outermost turn got its locks: it acts, unless the app quits.
bool startActing()
{
    const std::lock_guard guard(g_quitLock);
    if (g_quitting)
        return false;
    g_acting = true;
    return true;
}

void stopActing()
{
    {
        const std::lock_guard guard(g_quitLock);
        g_acting = false;
    }
    g_quitWake.notify_all();
}

void closeLocks()
{
    ::close(g_lockFile);
    g_lockFile = -1;
    if (g_trashLock >= 0)
        ::close(g_trashLock);
    g_trashLock = -1;
}

} // namespace

void endTurnsForQuit()
{
    {
        const std::lock_guard guard(g_quitLock);
        g_quitting = true;
    }
    {
        const std::lock_guard guard(g_cancelLock);
        g_quitEndsWaits = true;
        g_waitingNow = 0;
    }
    g_cancelWake.notify_all();
    std::unique_lock guard(g_quitLock);
    g_quitWake.wait(guard, [] { return !g_acting; });
}

bool quitting()
{
    const std::lock_guard guard(g_quitLock);
    return g_quitting;
}

bool cancelWaiting(quint64 wait)
{
    {
        const std::lock_guard guard(g_cancelLock);
        if (wait == 0 || wait != g_waitingNow)
            return false;
        g_cancelledWait = wait;
        g_waitingNow = 0;
    }
    g_cancelWake.notify_all();
    return true;
}

void setPlaceWaitWatcher(std::function<void(std::optional<Removal>, quint64)> watcher)
{
    placeWaitWatcher() = std::move(watcher);
}

void setTurnEndWatcher(std::function<void()> watcher)
{
    const std::lock_guard guard(g_turnEndLock);
    turnEndWatcher() = std::move(watcher);
}

QString stateFolderPath()
{
    return UserLocations::shared().stateHome + QStringLiteral("/Nimbral");
}

RemovalTurn::RemovalTurn(Removal road, const Waiting &onWait)
{
    std::recursive_mutex &queue = removals();
    if (!queue.try_lock()) {
        if (onWait)
            onWait(g_holder.load());
        queue.lock();
    }
    m_held = true;
    if (g_depth++ > 0)
        return;
    g_holder = road;
    // This turn's wait for the state folder, once it has to wait for it.
    quint64 wait = 0;
    // Opened afresh for each turn: a descriptor kept across a fork would
    // share its lock with the child.
    std::optional<Removal> told;
    const auto tell = [&](Removal holder) {
        if (told != holder && placeWaitWatcher()) {
            if (isNoPlace(holder))
                placeWaitWatcher()(holder, wait);
            else if (told && isNoPlace(*told))
                placeWaitWatcher()(std::nullopt, wait);
        }
        if (onWait && told != holder)
            onWait(holder);
        told = holder;
    };
    // Whatever ends the wait for the state folder, it is told it ended,
    // before the next turn of the process may begin to wait.
    const auto tellWaitEnded = [&] {
        if (told && isNoPlace(*told) && placeWaitWatcher())
            placeWaitWatcher()(std::nullopt, wait);
        told.reset();
    };
    struct PlaceWaitEnd {
        const std::function<void()> end;
        ~PlaceWaitEnd() { end(); }
    } placeWaitEnd{tellWaitEnded};
    // Nothing was touched: the road ends here, reported as cancelled.
    const auto giveUp = [&] {
        --g_depth;
        m_held = false;
        tellWaitEnded();
        queue.unlock();
        tellTurnEnded();
    };
    for (;;) {
        Removal why = Removal::noPlaceCannotMake;
        const Lock lock = tryLock(why);
        if (lock.fd < 0) {
            if (wait == 0)
                wait = waitBegins();
            tell(why);
            if (cancelledWhileWaiting(wait)) {
                giveUp();
                return;
            }
            continue;
        }
        if (lock.busy) {
            tell(Removal::otherInstance);
            if (!HomeTrashLock::flockRetrying(lock.fd, LOCK_EX)) {
                ::close(lock.fd);
                std::this_thread::sleep_for(kLookAgain);
                continue;
            }
        }
        if (isStillInPlace(lock)) {
            // A Cancel that came as the folder was mended still ends it.
            if (wait != 0 && !waitEnds(wait)) {
                ::close(lock.fd);
                giveUp();
                return;
            }
            g_lockFile = lock.fd;
            // Copies that keep their turns in other state folders meet here.
            g_trashLock = HomeTrashLock::take([&] { tell(Removal::otherInstance); });
            if (!startActing()) {
                // The app quits: nothing was touched, nothing will be.
                closeLocks();
                --g_depth;
                m_held = false;
                queue.unlock();
                return;
            }
            ForGoodNote::turnTaken(stateFolder());
            return;
        }
        ::close(lock.fd);
    }
}

RemovalTurn::RemovalTurn(Removal road, IfFree)
{
    std::recursive_mutex &queue = removals();
    if (!queue.try_lock())
        return;
    if (g_depth > 0) {
        ++g_depth;
        m_held = true;
        return;
    }
    Removal why = Removal::noPlaceCannotMake;
    const Lock lock = tryLock(why);
    const HomeTrashLock::Taken trash =
        lock.fd >= 0 && !lock.busy && isStillInPlace(lock) ? HomeTrashLock::tryTake() : HomeTrashLock::Taken{-1, true};
    if (!trash.busy && startActing()) {
        g_trashLock = trash.fd;
        g_depth = 1;
        g_holder = road;
        g_lockFile = lock.fd;
        ForGoodNote::turnTaken(stateFolder());
        m_held = true;
        return;
    }
    if (lock.fd >= 0)
        ::close(lock.fd);
    if (!trash.busy && trash.fd >= 0)
        ::close(trash.fd);
    queue.unlock();
}

RemovalTurn::~RemovalTurn()
{
    if (!m_held)
        return;
    const bool outermost = --g_depth == 0;
    if (outermost && g_lockFile >= 0) {
        ForGoodNote::turnEnded();
        // Closing lets the lock go.
        closeLocks();
        stopActing();
    }
    removals().unlock();
    if (outermost && !m_removedNothing)
        tellTurnEnded();
}

QString waitingKey(Removal holder)
{
    switch (holder) {
    case Removal::clean: return QStringLiteral("clean.waiting.clean");
    case Removal::uninstall: return QStringLiteral("clean.waiting.uninstall");
    case Removal::shred: return QStringLiteral("clean.waiting.shred");
    case Removal::otherInstance: return QStringLiteral("clean.waiting.otherInstance");
    case Removal::noPlaceLink: return QStringLiteral("clean.waiting.noPlace.link");
    case Removal::noPlaceOwner: return QStringLiteral("clean.waiting.noPlace.owner");
    case Removal::noPlaceOpen: return QStringLiteral("clean.waiting.noPlace.open");
    case Removal::noPlaceNotFolder: return QStringLiteral("clean.waiting.noPlace.notFolder");
    case Removal::noPlaceCannotMake: return QStringLiteral("clean.waiting.noPlace.cannotMake");
    }
    return QStringLiteral("clean.waiting.clean");
}

bool isNoPlaceKey(const QString &key)
{
    return key.startsWith(QLatin1String("clean.waiting.noPlace."));
}

QString waitingText(const QString &key)
{
    const Localizer &l = Localizer::shared();
    if (!isNoPlaceKey(key))
        return l.L(key);
    return l.format(key, QList<FormatArg>{UserLocations::shared().withTilde(stateFolderPath())});
}

} // namespace Nimbral::WorkerPools
