#include "Support/HomeTrashLock.h"

#include "Platform/CanonicalPath.h"
#include "Platform/DirectoryHandle.h"
#include "Platform/UserLocations.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Nimbral::HomeTrashLock {

namespace {

// The home Trash folder opened for locking, when it is a folder of this user
// closed to everyone else, reached with no link on the way; -1 otherwise.
int openTrash(struct stat &st)
{
    const QString trash = UserLocations::shared().trashHome;
    const QByteArray path = QFile::encodeName(trash);
    if (trash.isEmpty() || canonicalPath(trash) != trash)
        return -1;
    const DirectoryHandle found = DirectoryHandle::openNoFollow(path);
    if (!found.isValid())
        return -1;
    // The handle only finds the folder; a lock needs a descriptor that reads it.
    const int fd = ::openat(found.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The folder locked is still the one at the Trash's place: it was not
// removed or replaced while the lock was awaited.
bool isStillInPlace(const struct stat &locked)
{
    struct stat now;
    const int fd = openTrash(now);
    if (fd < 0)
        return false;
    ::close(fd);
    return now.st_dev == locked.st_dev && now.st_ino == locked.st_ino;
}

} // namespace

bool flockRetrying(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

Taken tryTake()
{
    struct stat st;
    const int fd = openTrash(st);
    if (fd < 0)
        return {};
    if (flockRetrying(fd, LOCK_EX | LOCK_NB))
        return {fd, false};
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return {-1, busy};
}

int take(const std::function<void()> &onWait)
{
    bool told = false;
    for (;;) {
        struct stat st;
        const int fd = openTrash(st);
        if (fd < 0)
            return -1;
        if (!flockRetrying(fd, LOCK_EX | LOCK_NB)) {
            if (errno != EWOULDBLOCK) {
                // A file system that cannot lock a folder: nothing to meet on.
                ::close(fd);
                return -1;
            }
            if (onWait && !std::exchange(told, true))
                onWait();
            if (!flockRetrying(fd, LOCK_EX)) {
                ::close(fd);
                return -1;
            }
        }
        if (isStillInPlace(st))
            return fd;
        ::close(fd);
    }
}

} // namespace Nimbral::HomeTrashLock
