#include "Support/WorkerPools.h"

#include "Platform/UserLocations.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral::WorkerPools {

QThreadPool *scans()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return pool;
}

QThreadPool *cleans()
{
    static QThreadPool *pool = new QThreadPool;
    return pool;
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
std::atomic<Removal> g_holder{Removal::clean};

// `fd` when it is a folder of ours that no one else may write in (nor, with
// a strict mask, read), else closed and -1.
int checkedFolder(int fd, mode_t forbidden)
{
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & forbidden) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

int openFolder(int at, const char *path)
{
    return ::openat(at, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The session's runtime folder is the user's alone by definition; checked
// all the same, since a stale or foreign value must not host the lock.
int runtimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.startsWith('/'))
        return -1;
    const int base = checkedFolder(openFolder(AT_FDCWD, runtime.constData()), 077);
    if (base < 0)
        return -1;
    ::mkdirat(base, "nimbral", 0700);
    const int folder = checkedFolder(openFolder(base, "nimbral"), 077);
    ::close(base);
    return folder;
}

// Without a usable runtime folder: the app's folder in the state folder,
// made as the base folders are (private) where it is missing.
int stateFolder()
{
    const QByteArray state = QFile::encodeName(UserLocations::shared().stateHome);
    if (!state.startsWith('/'))
        return -1;
    for (qsizetype slash = state.indexOf('/', 1); slash > 0; slash = state.indexOf('/', slash + 1))
        ::mkdir(state.left(slash).constData(), 0700);
    ::mkdir(state.constData(), 0700);
    const QByteArray app = state + "/Nimbral";
    ::mkdir(app.constData(), 0700);
    return checkedFolder(openFolder(AT_FDCWD, app.constData()), 022);
}

// The user's lock file, or -1 when there is no safe place for it (then the
// turn is this process's only).
int openLockFile()
{
    int folder = runtimeFolder();
    if (folder < 0)
        folder = stateFolder();
    if (folder < 0)
        return -1;
    const int fd = ::openat(folder, "removals.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(folder);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool flockRetrying(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

RemovalTurn::RemovalTurn(Removal road, const Waiting &onWait)
{
    std::recursive_mutex &queue = removals();
    if (!queue.try_lock()) {
        if (onWait)
            onWait(g_holder.load());
        queue.lock();
    }
    if (g_depth++ > 0)
        return;
    g_holder = road;
    // Opened afresh for each turn: a descriptor kept across a fork would
    // share its lock with the child.
    g_lockFile = openLockFile();
    if (g_lockFile < 0)
        return;
    if (!flockRetrying(g_lockFile, LOCK_EX | LOCK_NB)) {
        if (errno == EWOULDBLOCK && onWait)
            onWait(Removal::otherInstance);
        flockRetrying(g_lockFile, LOCK_EX);
    }
}

RemovalTurn::~RemovalTurn()
{
    if (--g_depth == 0 && g_lockFile >= 0) {
        // Closing lets the lock go.
        ::close(g_lockFile);
        g_lockFile = -1;
    }
    removals().unlock();
}

QString waitingKey(Removal holder)
{
    switch (holder) {
    case Removal::clean: return QStringLiteral("clean.waiting.clean");
    case Removal::uninstall: return QStringLiteral("clean.waiting.uninstall");
    case Removal::shred: return QStringLiteral("clean.waiting.shred");
    case Removal::otherInstance: return QStringLiteral("clean.waiting.otherInstance");
    }
    return QStringLiteral("clean.waiting.clean");
}

} // namespace Nimbral::WorkerPools
