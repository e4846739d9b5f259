// Pinning an item, and removing it by descriptors: a folder is emptied
// depth first through the descriptors of the folders on the way, each entry
// checked against the listing that named it; setting names aside lives in
// SetAside, the shred's record of them in AsideRecord.
#include "Platform/SafeRemover.h"

#include "Platform/ForGoodNote.h"

#include <cerrno>
#include <string>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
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
    ino_t inode; // as listed; 0 where the listing does not say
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
            out.push_back({e->d_name, e->d_type, e->d_ino});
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

// Removes `name` of the folder `dirFd`, an entry that is not a regular file
// (or a folder already emptied), only while it is the entry `listed` on the
// mount `mountId`: moved to a private name and checked there first. False
// when it stays; the observer hears why.
bool removeListed(int dirFd, const char *name, const struct stat &listed, quint64 mountId, Observer *observer)
{
    AsideRecord *record = observer ? observer->asideRecord() : nullptr;
    QByteArray leftAt;
    const Aside done = removeAside(dirFd, name, listed, mountId, leftAt, record ? privateName() : removingName(),
                                   record, record ? observer->folderPathOf(dirFd) : QByteArray());
    const int error = errno;
    if (done == Aside::removed || done == Aside::gone)
        return true;
    if (observer) {
        if (isPrivateName(leftAt) || leftAt.startsWith(kRemovingPrefix))
            observer->leftAside(dirFd, leftAt, name);
        else if (done == Aside::traded || (done == Aside::kept && S_ISDIR(listed.st_mode) && !leftAt.isEmpty()))
            // Another entry under the name, or something put into the folder once it was emptied.
            observer->leftInPlace(dirFd, leftAt.constData(), LeftBecause::changed);
        else if (done == Aside::stayed && error == EBUSY)
            observer->leftInPlace(dirFd, name, LeftBecause::otherMount);
    }
    return false;
}

// Removes everything inside the open folder `fd` (which it closes), depth
// first without recursion. Whatever lies on another mount, or cannot be
// checked, or is no longer what the folder's listing named, stays, and the
// answer is false.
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
            quint64 mount = 0;
            bool looked = false;
            if (type == DT_UNKNOWN || (type == DT_REG && (!observer || observer->looksAtFiles()))) {
                if (!lookAt(top.fd, name, st, mount)) {
                    if (errno != ENOENT) {
                        top.ok = false;
                        if (observer)
                            observer->leftInPlace(top.fd, name, LeftBecause::unreadable);
                    }
                    continue;
                }
                looked = true;
                // A file bind-mounted here from elsewhere is another mount's
                // file: never written, never unlinked.
                if (root.mountId && mount && mount != root.mountId) {
                    top.ok = false;
                    if (observer)
                        observer->leftInPlace(top.fd, name, LeftBecause::otherMount);
                    continue;
                }
                // Another entry put under the listed name since: not the one to go.
                if (entry.inode != 0 && st.st_ino != entry.inode) {
                    top.ok = false;
                    if (observer)
                        observer->leftInPlace(top.fd, name, LeftBecause::changed);
                    continue;
                }
                type = IFTODT(st.st_mode);
            }
            if (type == DT_DIR) {
                const int child = ::openat(top.fd, name, kFolderFlags);
                const auto id = DirectoryHandle::identityOf(child);
                if (!id || !id->isSameMount(root) || (entry.inode != 0 && id->inode != entry.inode)) {
                    if (child >= 0)
                        ::close(child);
                    if (id || errno != ENOENT) {
                        top.ok = false;
                        if (observer)
                            observer->leftInPlace(top.fd, name,
                                                  !id                        ? LeftBecause::unreadable
                                                  : !id->isSameMount(root) ? LeftBecause::otherMount
                                                                             : LeftBecause::changed);
                    }
                    continue;
                }
                Frame frame{child, entry.name, *id, {}, 0, true};
                if (observer)
                    observer->enteredFolder(frame.name.c_str());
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
            if (type != DT_REG) {
                // Never by the name: what another program put there since the
                // listing would go instead.
                struct stat listed {};
                listed.st_ino = looked ? st.st_ino : entry.inode;
                listed.st_dev = top.identity.device;
                listed.st_mode = DTTOIF(type);
                if (!removeListed(top.fd, name, listed, root.mountId, observer))
                    top.ok = false;
                continue;
            }
            if (observer && !observer->beforeUnlink(top.fd, name, st)) {
                top.ok = false;
                continue;
            }
            const bool unlinked = observer ? observer->unlinkFile(top.fd, name)
                                           : ::unlinkat(top.fd, name, 0) == 0 || errno == ENOENT;
            if (!unlinked) {
                top.ok = false;
                if (!looked && errno == EBUSY && observer)
                    observer->leftInPlace(top.fd, name, LeftBecause::otherMount);
            }
            if (observer)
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
        // Held open until it is gone, so its inode cannot be another's meanwhile.
        Frame done = std::move(top);
        stack.pop_back();
        if (observer)
            observer->leftFolder();
        struct stat listed {};
        listed.st_ino = done.identity.inode;
        listed.st_dev = done.identity.device;
        listed.st_mode = S_IFDIR;
        parent.ok = done.ok && removeListed(parent.fd, done.name.c_str(), listed, root.mountId, observer) && parent.ok;
        closeFrame(done);
    }
}

} // namespace

bool Observer::unlinkFile(int dirFd, const char *name)
{
    return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
}

QByteArray PinnedItem::path() const
{
    return parentPath == "/" ? "/" + name : parentPath + '/' + name;
}

namespace {

// The entry `out.name` of the folder `out.parent`, as it is now: one look.
PinStatus pinEntry(PinnedItem &out)
{
    if (!lookAt(out.parent.fd(), out.name.constData(), out.item, out.mountId, &out.bornNs))
        return errno == ENOENT ? PinStatus::missing : PinStatus::unreachable;
    return PinStatus::pinned;
}

} // namespace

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
    return pinEntry(out);
}

namespace {

PinStatus pinInto(DirectoryHandle parent, const DirectoryHandle::Identity &identity, const QByteArray &folderPath,
                  const QByteArray &name, PinnedItem &out)
{
    if (!isCleanAbsolutePath(folderPath) || name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return PinStatus::refused;
    out.parent = std::move(parent);
    if (!out.parent.isValid())
        return PinStatus::unreachable;
    out.parentIdentity = identity;
    out.parentPath = folderPath;
    out.name = name;
    return pinEntry(out);
}

} // namespace

PinStatus pinIn(const DirectoryHandle &folder, const DirectoryHandle::Identity &identity, const QByteArray &folderPath,
                const QByteArray &name, PinnedItem &out)
{
    return pinInto(DirectoryHandle(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0)), identity, folderPath, name, out);
}

PinStatus pinBorrowing(const DirectoryHandle &folder, const DirectoryHandle::Identity &identity,
                       const QByteArray &folderPath, const QByteArray &name, PinnedItem &out)
{
    return pinInto(DirectoryHandle::borrowing(folder.fd()), identity, folderPath, name, out);
}

bool isStillInPlace(const PinnedItem &item)
{
    const DirectoryHandle again = DirectoryHandle::openNoFollow(item.parentPath);
    const auto identity = again.identity();
    return identity && *identity == item.parentIdentity && isEntryStillInPlace(item);
}

bool isEntryStillInPlace(const PinnedItem &item)
{
    struct stat st;
    quint64 mount = 0;
    qint64 born = 0;
    // Nothing mounted over the name since: what is there is the folder's own.
    return lookAt(item.parent.fd(), item.name.constData(), st, mount, &born)
        && (item.parentIdentity.mountId == 0 || mount == item.parentIdentity.mountId)
        && st.st_dev == item.item.st_dev && st.st_ino == item.item.st_ino
        && (st.st_mode & S_IFMT) == (item.item.st_mode & S_IFMT) && (item.bornNs == 0 || born == item.bornNs);
}

namespace {

bool removeFolder(const PinnedItem &item, const char *name, Observer *observer);

// Removes `name` of the folder `parent`, which must be the entry `expected`
// of the pinned item (under its own name or a private one). `byName`: the
// entry is still under its own name, so a link, a pipe, a device node or a
// socket is set aside and checked before it goes.
bool removeEntry(const PinnedItem &item, const char *name, Observer *observer, bool byName)
{
    const int parent = item.parent.fd();
    if (byName && !S_ISREG(item.item.st_mode) && !S_ISDIR(item.item.st_mode))
        return removeListed(parent, name, item.item, item.parentIdentity.mountId, observer);
    if (!S_ISDIR(item.item.st_mode)) {
        // A mount point (a file bound over this name) is never acted on; a
        // private name was looked at on its mount already.
        const quint64 mount = item.parentIdentity.mountId && byName ? mountIdAt(parent, name) : 0;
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
    return removeFolder(item, name, observer) && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// Empties the pinned folder, under `name` in its folder.
bool removeFolder(const PinnedItem &item, const char *name, Observer *observer)
{
    const int parent = item.parent.fd();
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
    return removeContents(fd, *id, observer);
}

bool removeItem(const PinnedItem &item, Observer *observer)
{
    return removeEntry(item, item.name.constData(), observer, true);
}

// The entry `st` found under a private name (born `born`, on the mount
// `mount`) is the pinned one, on its folder's own mount.
bool isPinnedEntry(const PinnedItem &item, const struct stat &st, qint64 born, quint64 mount)
{
    if (!isSameFile(st, item.item) || (st.st_mode & S_IFMT) != (item.item.st_mode & S_IFMT))
        return false;
    if (item.bornNs != 0 && born != item.bornNs)
        return false;
    return item.parentIdentity.mountId == 0 || mount == item.parentIdentity.mountId;
}

} // namespace

ForGoodResult removeForGood(const PinnedItem &item, Observer &observer)
{
    const int parent = item.parent.fd();
    // The folder is noted before anything goes aside in it, so a process
    // ended from here on leaves the next start a place to look.
    if (!ForGoodNote::noteFolder(item.parentPath))
        return {ForGood::notMovedAside, errno ? errno : EIO};
    const QByteArray aside = removingName();
    // What it is, noted before it goes aside: whatever takes its name in
    // the meantime goes aside in its place, and a start that finds that one
    // there must know it was never picked.
    if (!ForGoodNote::noteEntry({item.parentPath, aside, item.name, item.item.st_dev, item.item.st_ino, item.bornNs,
                                 item.item.st_mode & S_IFMT}))
        return {ForGood::notMovedAside, errno ? errno : EIO};
    step(AsideStep::recorded, parent, item.name.constData());
    // Never by its own name: a file put under that name after the last look
    // would be the one to go.
    if (::renameat2(parent, item.name.constData(), parent, aside.constData(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return {ForGood::gone, 0};
        if (error == EBUSY)
            observer.leftInPlace(parent, item.name.constData(), LeftBecause::otherMount);
        return {ForGood::notMovedAside, error};
    }
    ForGoodNote::asideTaken();
    step(AsideStep::movedAside, parent, aside.constData());
    struct stat st;
    quint64 mount = 0;
    qint64 born = 0;
    const bool looked = lookAt(parent, aside.constData(), st, mount, &born);
    const bool vanished = !looked && errno == ENOENT;
    step(AsideStep::checked, parent, aside.constData());
    QByteArray leftAt;
    ForGoodResult result;
    bool settled = true;
    if (vanished) {
        // Moved on from the private name by someone else: nothing of it is left here.
        result = {ForGood::gone, 0};
    } else if (!looked || !isPinnedEntry(item, st, born, mount)) {
        // Another entry had taken the name: it gets it back, untouched.
        result = {ForGood::notAsFound, 0};
        settled = giveNameBack(parent, aside, item.name, leftAt);
    } else if (removeEntry(item, aside.constData(), &observer, false)) {
        result = {ForGood::removed, 0};
    } else {
        result = {ForGood::notRemoved, errno};
        if (::fstatat(parent, aside.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            settled = giveNameBack(parent, aside, item.name, leftAt);
        else if (errno == ENOENT)
            // Taken from the private name by another (a second copy of the
            // app finishing what it found set aside): nothing of it is left.
            result = {ForGood::gone, 0};
    }
    // What stays under the private name is the next finishing's.
    if (settled)
        ForGoodNote::asideSettled();
    step(AsideStep::settled, parent, leftAt.constData());
    return result;
}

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
