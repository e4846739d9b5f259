#include "Platform/SafeRemover.h"

#include <QRandomGenerator>

#include <cerrno>
#include <string>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace Nimbral::SafeRemover {

namespace {

// Folders open at once while removing a tree: the deepest few. Shallower
// ones are closed and opened again through ".." (checked to be the very
// folder that was entered) when their turn comes back, so any depth costs a
// bounded number of descriptors and no recursion.
constexpr size_t kOpenFolders = 32;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Entry {
    std::string name;
    unsigned char type;
};

// One folder on the way down.
struct Frame {
    int fd = -1; // -1 while closed
    std::string name; // its name in the folder above
    DirectoryHandle::Identity identity;
    std::vector<Entry> entries; // read once, on entering
    size_t next = 0;
    bool ok = true;
};

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Reads every entry of the open folder `fd` (which stays open).
bool readEntries(int fd, std::vector<Entry> &out)
{
    // A copy for the stream, so the folder's own descriptor stays open.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    errno = 0;
    while (const dirent *e = ::readdir(dir)) {
        if (!isDotOrDotDot(e->d_name))
            out.push_back({e->d_name, e->d_type});
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

void closeFrame(Frame &frame)
{
    if (frame.fd >= 0)
        ::close(frame.fd);
    frame.fd = -1;
}

// Opens `frame` again from its open child `childFd`, only if ".." is still
// the folder that was entered (not moved, not another mount).
bool reopenFrom(int childFd, Frame &frame)
{
    const int fd = ::openat(childFd, "..", kFolderFlags);
    const auto id = DirectoryHandle::identityOf(fd);
    if (!id || !(*id == frame.identity)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    frame.fd = fd;
    return true;
}

// Keeps the plain callback form working through the observer.
class ActionObserver final : public Observer {
public:
    explicit ActionObserver(const FileAction &action) : m_action(action) {}
    bool beforeUnlink(int dirFd, const char *name, const struct stat &st) override
    {
        return m_action(dirFd, name, st);
    }

private:
    const FileAction &m_action;
};

// Removes everything inside the open folder `fd` (which it closes), depth
// first without recursion. Whatever lies on another mount, or cannot be
// checked, stays, and the answer is false.
bool removeContents(int fd, const DirectoryHandle::Identity &root, Observer *observer)
{
    std::vector<Frame> stack;
    stack.push_back({fd, {}, root, {}, 0, true});
    stack.back().ok = readEntries(fd, stack.back().entries);
    if (!stack.back().ok && observer)
        observer->leftInPlace(fd, ".", LeftBecause::unreadable);
    size_t openFrom = 0; // frames below this index (except the root) are closed
    for (;;) {
        Frame &top = stack.back();
        if (top.next < top.entries.size()) {
            const Entry &entry = top.entries[top.next++];
            const char *name = entry.name.c_str();
            unsigned char type = entry.type;
            struct stat st {};
            if (type == DT_UNKNOWN || (type == DT_REG && observer)) {
                if (::fstatat(top.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno != ENOENT) {
                        top.ok = false;
                        if (observer)
                            observer->leftInPlace(top.fd, name, LeftBecause::unreadable);
                    }
                    continue;
                }
                type = IFTODT(st.st_mode);
            }
            if (type == DT_DIR) {
                const int child = ::openat(top.fd, name, kFolderFlags);
                const auto id = DirectoryHandle::identityOf(child);
                if (!id || !id->isSameMount(root)) {
                    // Another mount, or a folder swapped for something else.
                    if (child >= 0)
                        ::close(child);
                    top.ok = false;
                    if (observer)
                        observer->leftInPlace(top.fd, name, id ? LeftBecause::otherMount : LeftBecause::unreadable);
                    continue;
                }
                Frame frame{child, entry.name, *id, {}, 0, true};
                frame.ok = readEntries(child, frame.entries);
                if (!frame.ok && observer)
                    observer->leftInPlace(child, ".", LeftBecause::unreadable);
                stack.push_back(std::move(frame));
                // Keep the root and the deepest few open.
                if (stack.size() - openFrom > kOpenFolders) {
                    if (openFrom > 0)
                        closeFrame(stack[openFrom]);
                    ++openFrom;
                }
                continue;
            }
            if (type == DT_REG) {
                // A file bind-mounted here from elsewhere is another mount's
                // file: never written, never unlinked.
                struct statx stx {};
                if (root.mountId
                    && ::statx(top.fd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_MNT_ID, &stx) != 0) {
                    if (errno != ENOENT) {
                        top.ok = false;
                        if (observer)
                            observer->leftInPlace(top.fd, name, LeftBecause::unreadable);
                    }
                    continue;
                }
                if (root.mountId && (stx.stx_mask & STATX_MNT_ID) && stx.stx_mnt_id != root.mountId) {
                    top.ok = false;
                    if (observer)
                        observer->leftInPlace(top.fd, name, LeftBecause::otherMount);
                    continue;
                }
                if (observer && !observer->beforeUnlink(top.fd, name, st)) {
                    top.ok = false;
                    continue;
                }
            }
            const bool unlinked = type == DT_REG && observer ? observer->unlinkFile(top.fd, name)
                                                             : ::unlinkat(top.fd, name, 0) == 0 || errno == ENOENT;
            if (!unlinked)
                top.ok = false;
            if (type == DT_REG && observer)
                observer->afterUnlink(top.fd, name, unlinked);
            continue;
        }
        // This folder is done: remove it from the one above.
        if (stack.size() == 1) {
            const bool ok = top.ok;
            closeFrame(top);
            return ok;
        }
        Frame &parent = stack[stack.size() - 2];
        if (parent.fd < 0 && !reopenFrom(top.fd, parent)) {
            // The way back up is not the way down: stop, touching nothing more.
            for (Frame &frame : stack)
                closeFrame(frame);
            return false;
        }
        if (openFrom > 0 && openFrom >= stack.size() - 2)
            openFrom = stack.size() - 2;
        const bool ok = top.ok;
        const std::string name = std::move(top.name);
        closeFrame(top);
        stack.pop_back();
        parent.ok = ::unlinkat(parent.fd, name.c_str(), AT_REMOVEDIR) == 0 && ok && parent.ok;
    }
}

} // namespace

bool Observer::unlinkFile(int dirFd, const char *name)
{
    return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
}

namespace {

QByteArray privateName()
{
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    return ".shredding-" + QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

bool isSameFile(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

} // namespace

NameRemoval unlinkIfSameFile(int dirFd, const char *name, const struct stat &expected, QByteArray &leftAt)
{
    leftAt = name;
    const QByteArray aside = privateName();
    struct stat st;
    if (::renameat2(dirFd, name, dirFd, aside.constData(), RENAME_NOREPLACE) != 0) {
        // The name is gone or could not be moved: it must still be this
        // file's to go, and then it goes by its own name.
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !isSameFile(st, expected)
            || ::unlinkat(dirFd, name, 0) != 0)
            return NameRemoval::kept;
        return NameRemoval::removed;
    }
    if (::fstatat(dirFd, aside.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile(st, expected)) {
        if (::unlinkat(dirFd, aside.constData(), 0) == 0)
            return NameRemoval::removed;
        if (::renameat2(dirFd, aside.constData(), dirFd, name, RENAME_NOREPLACE) != 0)
            leftAt = aside;
        return NameRemoval::kept;
    }
    // Another file had taken the name: it gets it back, untouched.
    if (::renameat2(dirFd, aside.constData(), dirFd, name, RENAME_NOREPLACE) != 0)
        leftAt = aside;
    return NameRemoval::traded;
}

QByteArray PinnedItem::path() const
{
    return parentPath == "/" ? "/" + name : parentPath + '/' + name;
}

PinStatus pin(const QByteArray &path, PinnedItem &out)
{
    if (!isCleanAbsolutePath(path) || path == "/")
        return PinStatus::refused;
    const qsizetype slash = path.lastIndexOf('/');
    out.parentPath = slash == 0 ? QByteArray("/") : path.left(slash);
    out.name = path.mid(slash + 1);
    out.parent = DirectoryHandle::openNoFollow(out.parentPath);
    if (!out.parent.isValid())
        return errno == ENOENT || errno == ENOTDIR ? PinStatus::missing : PinStatus::unreachable;
    const auto identity = out.parent.identity();
    if (!identity)
        return PinStatus::unreachable;
    out.parentIdentity = *identity;
    if (::fstatat(out.parent.fd(), out.name.constData(), &out.item, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? PinStatus::missing : PinStatus::unreachable;
    out.bornNs = bornNsAt(out.parent.fd(), out.name.constData());
    return PinStatus::pinned;
}

bool isStillInPlace(const PinnedItem &item)
{
    const DirectoryHandle again = DirectoryHandle::openNoFollow(item.parentPath);
    const auto identity = again.identity();
    struct stat st;
    // Nothing mounted over the name since: what is there is the folder's own.
    const quint64 mount = item.parentIdentity.mountId ? mountIdAt(item.parent.fd(), item.name.constData()) : 0;
    return identity && *identity == item.parentIdentity && mount == item.parentIdentity.mountId
        && ::fstatat(item.parent.fd(), item.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && st.st_dev == item.item.st_dev && st.st_ino == item.item.st_ino
        && (st.st_mode & S_IFMT) == (item.item.st_mode & S_IFMT)
        && (item.bornNs == 0 || bornNsAt(item.parent.fd(), item.name.constData()) == item.bornNs);
}

namespace {

bool removeItem(const PinnedItem &item, Observer *observer)
{
    const int parent = item.parent.fd();
    const char *name = item.name.constData();
    if (!S_ISDIR(item.item.st_mode)) {
        // A mount point (a file bound over this name) is never acted on.
        const quint64 mount = item.parentIdentity.mountId ? mountIdAt(parent, name) : 0;
        if (mount != 0 && mount != item.parentIdentity.mountId) {
            if (observer)
                observer->leftInPlace(parent, name, LeftBecause::otherMount);
            return false;
        }
        const bool regular = S_ISREG(item.item.st_mode);
        if (regular && observer && !observer->beforeUnlink(parent, name, item.item))
            return false;
        const bool unlinked = regular && observer ? observer->unlinkFile(parent, name) : ::unlinkat(parent, name, 0) == 0;
        if (regular && observer)
            observer->afterUnlink(parent, name, unlinked);
        return unlinked;
    }
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const auto id = DirectoryHandle::identityOf(fd);
    // The folder must be the one pinned (a folder made again under the name
    // may get its inode number back, not its birth) and must not itself be
    // a mount point.
    if (!id || id->device != item.item.st_dev || id->inode != item.item.st_ino
        || (item.bornNs != 0 && id->bornNs != item.bornNs) || !id->isSameMount(item.parentIdentity)) {
        if (fd >= 0)
            ::close(fd);
        if (observer) {
            const bool mounted = id && id->inode == item.item.st_ino && !id->isSameMount(item.parentIdentity);
            observer->leftInPlace(parent, name,
                                  mounted                    ? LeftBecause::otherMount
                                  : id || errno == ENOENT ? LeftBecause::changed
                                                             : LeftBecause::unreadable);
        }
        return false;
    }
    const bool emptied = removeContents(fd, *id, observer);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && emptied;
}

} // namespace

quint64 mountIdOf(int fd)
{
    struct statx stx {};
    if (fd < 0 || ::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) != 0
        || !(stx.stx_mask & STATX_MNT_ID))
        return 0;
    return stx.stx_mnt_id;
}

qint64 bornNsAt(int dirFd, const char *name)
{
    struct statx stx {};
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BTIME, &stx) != 0
        || !(stx.stx_mask & STATX_BTIME))
        return 0;
    return qint64(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec;
}

quint64 mountIdAt(int dirFd, const char *name)
{
    struct statx stx {};
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_MNT_ID, &stx) != 0
        || !(stx.stx_mask & STATX_MNT_ID))
        return 0;
    return stx.stx_mnt_id;
}

bool removePermanently(const PinnedItem &item, Observer &observer)
{
    return removeItem(item, &observer);
}

bool removePermanently(const PinnedItem &item, const FileAction &beforeUnlink)
{
    if (!beforeUnlink)
        return removeItem(item, nullptr);
    ActionObserver observer(beforeUnlink);
    return removeItem(item, &observer);
}

} // namespace Nimbral::SafeRemover
