#include "Platform/SafeRemover.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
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

// One look at `name` in the folder `dirFd`, not followed: its type,
// identity and the rest stat tells, and its mount (0 where the kernel does
// not say), in one call.
bool lookAt(int dirFd, const char *name, struct stat &st, quint64 &mountId, qint64 *bornNs = nullptr)
{
    struct statx stx {};
    const unsigned mask = STATX_BASIC_STATS | STATX_MNT_ID | (bornNs ? STATX_BTIME : 0);
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, mask, &stx) != 0)
        return false;
    if (bornNs)
        *bornNs = (stx.stx_mask & STATX_BTIME) ? qint64(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec : 0;
    st = {};
    st.st_dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    st.st_ino = stx.stx_ino;
    st.st_mode = stx.stx_mode;
    st.st_nlink = stx.stx_nlink;
    st.st_uid = stx.stx_uid;
    st.st_gid = stx.stx_gid;
    st.st_rdev = makedev(stx.stx_rdev_major, stx.stx_rdev_minor);
    st.st_size = off_t(stx.stx_size);
    st.st_blksize = blksize_t(stx.stx_blksize);
    st.st_blocks = blkcnt_t(stx.stx_blocks);
    st.st_atim = {stx.stx_atime.tv_sec, stx.stx_atime.tv_nsec};
    st.st_mtim = {stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec};
    st.st_ctim = {stx.stx_ctime.tv_sec, stx.stx_ctime.tv_nsec};
    mountId = (stx.stx_mask & STATX_MNT_ID) ? stx.stx_mnt_id : 0;
    return true;
}

// What became of an entry asked to go from a private name.
enum class Aside {
    removed, // it went
    gone,    // nothing was under its name, or it left the private name meanwhile
    traded,  // another entry had taken the name: it got a name back (`leftAt`), untouched
    stayed,  // the name could not be moved aside (errno says why)
    kept,    // not noted, or it would not go: back under its name (`leftAt`)
};

Aside removeAside(int dirFd, const char *name, const struct stat &listed, quint64 mountId, QByteArray &leftAt,
                  const QByteArray &aside, AsideRecord *record, const QByteArray &folderPath);
QByteArray privateName();
constexpr char kRemovingPrefix[] = ".removing-";
QByteArray removingName();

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

namespace {

constexpr char kPrivatePrefix[] = ".shredding-";
constexpr int kPrivateHexDigits = 24;

QByteArray privateName()
{
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    return kPrivatePrefix + QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

bool isSameFile(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

std::function<void(AsideStep, int, const char *)> &stepHook()
{
    static std::function<void(AsideStep, int, const char *)> hook;
    return hook;
}

void step(AsideStep at, int dirFd, const char *name)
{
    if (const auto &hook = stepHook())
        hook(at, dirFd, name);
}

QByteArray descriptorPath(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    return link;
}

// Does `act` (a call that sets errno) in the folder `dirFd`. Where the
// folder no longer lets names change because its owner took away the write
// or search permission since the name went aside, the owner's permission
// is given back for that one act and taken away again after it: a name moved
// aside must be able to come back.
bool inFolder(int dirFd, const std::function<bool()> &act)
{
    if (act())
        return true;
    const int error = errno;
    struct stat folder;
    constexpr mode_t needed = S_IWUSR | S_IXUSR;
    if ((error != EACCES && error != EPERM) || ::fstat(dirFd, &folder) != 0 || folder.st_uid != ::geteuid()
        || (folder.st_mode & needed) == needed) {
        errno = error;
        return false;
    }
    const mode_t mode = folder.st_mode & 07777;
    const QByteArray path = descriptorPath(dirFd);
    if (::chmod(path.constData(), mode | needed) != 0) {
        errno = error;
        return false;
    }
    const bool done = act();
    const int after = errno;
    ::chmod(path.constData(), mode);
    errno = after;
    return done;
}

// A name for the file under the private name `aside`: its own, or where that
// is taken, a visible one that says it was put back. `leftAt` says where it is.
bool giveNameBack(int dirFd, const QByteArray &aside, const QByteArray &name, QByteArray &leftAt)
{
    const auto moveTo = [&](const QByteArray &to) {
        return inFolder(dirFd, [&] {
            return ::renameat2(dirFd, aside.constData(), dirFd, to.constData(), RENAME_NOREPLACE) == 0;
        });
    };
    leftAt = name;
    if (moveTo(name))
        return true;
    // Moved on from the private name by someone else meanwhile: nothing of
    // it is left under that name to put right.
    if (errno == ENOENT) {
        leftAt.clear();
        return true;
    }
    // A name taken by another file, or with something mounted over it since,
    // is not this file's to have: it gets a name that says what happened.
    for (int number = 1; (errno == EEXIST || errno == EBUSY) && number < 100; ++number) {
        leftAt = restoredName(name, number);
        if (moveTo(leftAt))
            return true;
    }
    leftAt = aside;
    return false;
}

bool isPlainName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

} // namespace

bool isPrivateName(const QByteArray &name)
{
    const qsizetype prefix = qsizetype(sizeof kPrivatePrefix) - 1;
    if (name.size() != prefix + kPrivateHexDigits || !name.startsWith(kPrivatePrefix))
        return false;
    return std::all_of(name.cbegin() + prefix, name.cend(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

QByteArray restoredName(const QByteArray &name, int number)
{
    const QByteArray suffix = number < 2 ? QByteArray(" (restored by Nimbral)")
                                         : " (restored by Nimbral, " + QByteArray::number(number) + ")";
    // Within a file name's 255 bytes, cut where no character is split.
    QByteArray kept = name.left(std::max<qsizetype>(0, 255 - suffix.size()));
    if (kept.size() < name.size()) {
        while (!kept.isEmpty() && (uchar(name.at(kept.size())) & 0xc0) == 0x80)
            kept.chop(1);
    }
    return kept + suffix;
}

void setAsideStepHook(std::function<void(AsideStep, int, const char *)> hook)
{
    stepHook() = std::move(hook);
}

namespace {

std::function<void(const char *, int)> &callHook()
{
    static std::function<void(const char *, int)> hook;
    return hook;
}

} // namespace

void setCallHook(std::function<void(const char *call, int fd)> hook)
{
    callHook() = std::move(hook);
}

void afterCall(const char *call, int fd)
{
    // Whatever the hook does, the caller still sees its own call's errno.
    if (const auto &hook = callHook()) {
        const int error = errno;
        hook(call, fd);
        errno = error;
    }
}

namespace {

// Whether the entry `st` found under a private name (on the mount
// `mountNow`) is the one `listed`: the same inode and type, on the same
// device and mount where those are known.
bool isListedEntry(const struct stat &st, quint64 mountNow, const struct stat &listed, quint64 mountId)
{
    return st.st_ino == listed.st_ino && (listed.st_dev == 0 || st.st_dev == listed.st_dev)
        && ((listed.st_mode & S_IFMT) == 0 || (st.st_mode & S_IFMT) == (listed.st_mode & S_IFMT))
        && (mountId == 0 || mountNow == 0 || mountNow == mountId);
}

Aside removeAside(int dirFd, const char *name, const struct stat &listed, quint64 mountId, QByteArray &leftAt,
                  const QByteArray &aside, AsideRecord *record, const QByteArray &folderPath)
{
    leftAt = name;
    // Never aside without a note: a process ended there would hide the entry for good.
    if (record && !record->noteAside(dirFd, name, aside, listed, folderPath))
        return Aside::kept;
    step(AsideStep::recorded, dirFd, name);
    const bool moved = ::renameat2(dirFd, name, dirFd, aside.constData(), RENAME_NOREPLACE) == 0;
    afterCall("renameat2", dirFd);
    if (!moved) {
        const int error = errno;
        if (record)
            record->noteEnded(aside);
        // Another entry could take the name between any look and a removal by
        // it, so the name is left as it is.
        errno = error;
        return error == ENOENT ? Aside::gone : Aside::stayed;
    }
    step(AsideStep::movedAside, dirFd, aside.constData());
    struct stat st;
    quint64 mountNow = 0;
    const bool looked = inFolder(dirFd, [&] { return lookAt(dirFd, aside.constData(), st, mountNow); });
    afterCall("statx", dirFd);
    const bool vanished = !looked && errno == ENOENT;
    step(AsideStep::checked, dirFd, aside.constData());
    Aside result = Aside::kept;
    bool settled = true;
    if (looked && isListedEntry(st, mountNow, listed, mountId)) {
        // A folder that no longer lets the name go (or a folder that is no
        // longer empty) gets it back instead.
        const bool removed = ::unlinkat(dirFd, aside.constData(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0;
        afterCall("unlinkat", dirFd);
        if (removed)
            result = Aside::removed;
        else
            settled = giveNameBack(dirFd, aside, name, leftAt);
    } else if (vanished) {
        // Moved on from the private name by someone else: nothing of it is left here.
        leftAt.clear();
        result = Aside::gone;
    } else {
        // Another entry had taken the name (or what is there cannot be told):
        // it gets a name back, untouched.
        settled = giveNameBack(dirFd, aside, name, leftAt);
        result = Aside::traded;
    }
    step(AsideStep::settled, dirFd, settled ? leftAt.constData() : aside.constData());
    if (record && settled)
        record->noteEnded(aside);
    return result;
}

} // namespace

NameRemoval unlinkIfSameFile(int dirFd, const char *name, const struct stat &expected, QByteArray &leftAt,
                             AsideRecord *record, const QByteArray &folderPath)
{
    switch (removeAside(dirFd, name, expected, 0, leftAt, privateName(), record, folderPath)) {
    case Aside::removed:
        return NameRemoval::removed;
    case Aside::traded:
        return NameRemoval::traded;
    case Aside::stayed:
        return NameRemoval::stayed;
    case Aside::gone:
    case Aside::kept:
        break;
    }
    return NameRemoval::kept;
}

namespace {

QByteArray readAll(int fd)
{
    QByteArray all;
    char buffer[8192];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return all;
        all.append(buffer, n);
        at += n;
    }
}

bool writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

// What tells a folder or a file again after a mount or a rename: its inode
// and birth time where the file system reports one, else its inode on the
// same device or the same file system (its id, from its UUID where the
// file system has one). A device number alone is not enough: a disk plugged
// in again and every Btrfs mount get new ones.
struct Identity {
    ino_t inode = 0;
    qint64 bornNs = 0;
    dev_t device = 0;
    quint64 fsid = 0;
    bool matches(const Identity &now) const
    {
        if (inode != now.inode)
            return false;
        if (bornNs != 0 && now.bornNs != 0)
            return bornNs == now.bornNs;
        return device == now.device || (fsid != 0 && fsid == now.fsid);
    }
};

quint64 fsidOf(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return 0;
    quint64 id = 0;
    static_assert(sizeof fs.f_fsid == sizeof id);
    std::memcpy(&id, &fs.f_fsid, sizeof id);
    return id;
}

qint64 bornNsOf(int fd)
{
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BTIME, &stx) != 0
        || !(stx.stx_mask & STATX_BTIME))
        return 0;
    return qint64(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec;
}

std::optional<Identity> identityOfFolder(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return Identity{st.st_ino, bornNsOf(fd), st.st_dev, fsidOf(fd)};
}

// One noted aside. Two forms are read: "noted", the private name, the path
// the folder was reached by and its name in the kernel at that moment (they
// differ while it is moved away and back), the folder's inode, birth time,
// device and file-system id, the file's own name, and the file's inode,
// birth time, device, size and modification time once it was overwritten;
// and "aside", the form earlier versions wrote (the folder's device, inode
// and kernel path; the file's device and inode, size and time). Paths and
// names in hex.
struct Noted {
    QByteArray line;
    QByteArray aside;
    QByteArray picked;
    QByteArray seen;
    Identity folder;
    QByteArray name;
    Identity file;
    off_t size = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
};

bool parse(const QByteArray &line, Noted &out)
{
    const QList<QByteArray> f = line.split(' ');
    std::vector<bool> ok;
    const auto number = [&](const QByteArray &field) {
        bool good = false;
        const qint64 n = field.toLongLong(&good);
        ok.push_back(good);
        return n;
    };
    const auto unsignedNumber = [&](const QByteArray &field) {
        bool good = false;
        const quint64 n = field.toULongLong(&good);
        ok.push_back(good);
        return n;
    };
    out.line = line;
    if (f.size() == 15 && f[0] == "noted") {
        out.aside = f[1];
        out.picked = QByteArray::fromHex(f[2]);
        out.seen = QByteArray::fromHex(f[3]);
        out.folder = {ino_t(unsignedNumber(f[4])), number(f[5]), dev_t(unsignedNumber(f[6])), unsignedNumber(f[7])};
        out.name = QByteArray::fromHex(f[8]);
        out.file = {ino_t(unsignedNumber(f[9])), number(f[10]), dev_t(unsignedNumber(f[11])), out.folder.fsid};
        out.size = off_t(number(f[12]));
        out.seconds = number(f[13]);
        out.nanoseconds = number(f[14]);
    } else if (f.size() == 11 && f[0] == "aside") {
        out.aside = f[1];
        out.folder.device = dev_t(unsignedNumber(f[2]));
        out.folder.inode = ino_t(unsignedNumber(f[3]));
        out.picked = out.seen = QByteArray::fromHex(f[4]);
        out.name = QByteArray::fromHex(f[5]);
        out.file.device = dev_t(unsignedNumber(f[6]));
        out.file.inode = ino_t(unsignedNumber(f[7]));
        out.size = off_t(number(f[8]));
        out.seconds = number(f[9]);
        out.nanoseconds = number(f[10]);
    } else {
        return false;
    }
    ok.push_back(isPrivateName(out.aside) && isPlainName(out.name) && isCleanAbsolutePath(out.picked)
                 && isCleanAbsolutePath(out.seen));
    return std::all_of(ok.cbegin(), ok.cend(), [](bool b) { return b; });
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder == "/" ? "/" + name : folder + '/' + name;
}

// The folder noted, or one that holds the very private name noted: a name
// of 96 random bits that no other folder holds.
bool isNotedFolder(const Noted &noted, int fd)
{
    const auto now = identityOfFolder(fd);
    if (now && noted.folder.matches(*now))
        return true;
    struct stat st;
    return ::fstatat(fd, noted.aside.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Opens `path` and checks it is the noted folder; `reachable` turns false
// when something is there that cannot be looked at.
DirectoryHandle openNoted(const Noted &noted, const QByteArray &path, bool &reachable)
{
    DirectoryHandle folder = DirectoryHandle::openNoFollow(path);
    if (!folder.isValid()) {
        if (errno != ENOENT && errno != ENOTDIR)
            reachable = false;
        return {};
    }
    return isNotedFolder(noted, folder.fd()) ? std::move(folder) : DirectoryHandle();
}

// The noted folder where one folder on the way to `path` was renamed (after
// the process ended, or a new folder took the old name): each folder on the
// way, deepest first, is swapped for each of its siblings. A bounded look.
DirectoryHandle findRenamed(const Noted &noted, const QByteArray &path, QByteArray &at)
{
    const QList<QByteArray> parts = path.mid(1).split('/');
    int budget = 20000;
    for (qsizetype level = parts.size() - 1; level >= 0 && budget > 0; --level) {
        const QByteArray prefix = "/" + parts.mid(0, level).join('/');
        const QByteArray rest = parts.mid(level + 1).join('/');
        const DirectoryHandle dir = DirectoryHandle::openNoFollow(prefix);
        if (!dir.isValid())
            continue;
        const int copy = ::openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *stream = copy >= 0 ? ::fdopendir(copy) : nullptr;
        if (!stream) {
            if (copy >= 0)
                ::close(copy);
            continue;
        }
        std::vector<QByteArray> siblings;
        while (const dirent *e = ::readdir(stream)) {
            const QByteArray name(e->d_name);
            if (--budget < 0)
                break;
            if ((e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) && name != "." && name != ".." && name != parts[level])
                siblings.push_back(name);
        }
        ::closedir(stream);
        for (const QByteArray &sibling : siblings) {
            const QByteArray candidate = rest.isEmpty() ? joined(prefix, sibling) : joined(prefix, sibling) + '/' + rest;
            // A sibling that cannot be looked at is simply not the one.
            bool reachable = true;
            DirectoryHandle found = openNoted(noted, candidate, reachable);
            if (found.isValid()) {
                at = candidate;
                return found;
            }
        }
    }
    return {};
}

enum class Finished { done, left, folderMissing, forgotten };

// Puts right one noted aside.
Finished finish(const Noted &noted, const std::function<bool(const QByteArray &)> &allows)
{
    // Only where the path acted on may be acted on at all: a note of any
    // other place is not one this record would have made.
    if (!allows || !allows(joined(noted.picked, noted.aside)))
        return Finished::forgotten;
    bool reachable = true;
    QList<QByteArray> places{noted.picked};
    if (noted.seen != noted.picked)
        places.append(noted.seen);
    QByteArray at;
    DirectoryHandle folder;
    for (const QByteArray &place : std::as_const(places)) {
        if (!folder.isValid() && (folder = openNoted(noted, place, reachable)).isValid())
            at = place;
    }
    for (const QByteArray &place : std::as_const(places)) {
        if (!folder.isValid())
            folder = findRenamed(noted, place, at);
    }
    // Not found: a disk not attached, a folder moved away. The note waits.
    if (!folder.isValid())
        return reachable ? Finished::folderMissing : Finished::left;
    if (at != noted.picked && !allows(joined(at, noted.aside)))
        return Finished::left;
    const int dirFd = folder.fd();
    struct stat st;
    if (!inFolder(dirFd, [&] { return ::fstatat(dirFd, noted.aside.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0; }))
        return errno == ENOENT ? Finished::done : Finished::left;
    const Identity file{st.st_ino, bornNsAt(dirFd, noted.aside.constData()), st.st_dev, fsidOf(dirFd)};
    const bool overwritten = S_ISREG(st.st_mode) && noted.file.matches(file) && st.st_nlink == 1
        && st.st_size == noted.size && qint64(st.st_mtim.tv_sec) == noted.seconds
        && qint64(st.st_mtim.tv_nsec) == noted.nanoseconds;
    // A folder locked since lets nothing go; the file only gets its name back.
    if (overwritten && ::unlinkat(dirFd, noted.aside.constData(), 0) == 0)
        return Finished::done;
    QByteArray leftAt;
    return giveNameBack(dirFd, noted.aside, noted.name, leftAt) ? Finished::done : Finished::left;
}

std::vector<Noted> pendingIn(const QByteArray &record)
{
    std::vector<Noted> pending;
    for (const QByteArray &line : record.split('\n')) {
        Noted noted;
        if (parse(line, noted)) {
            pending.push_back(std::move(noted));
        } else if (line.startsWith("ended ")) {
            const QByteArray aside = line.mid(6);
            std::erase_if(pending, [&](const Noted &n) { return n.aside == aside; });
        }
    }
    return pending;
}

// Opens the record at `path` and holds it locked; -1 when there is none (and
// `create` is false) or it cannot be had. The file is both the record and its
// lock: one replaced or removed by its holder meanwhile is opened again.
int openLocked(const QByteArray &path, bool create)
{
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (fd < 0)
            return -1;
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(fd);
                errno = error;
                return -1;
            }
        }
        struct stat held, now;
        if (::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::stat(path.constData(), &now) == 0
            && isSameFile(held, now))
            return fd;
        ::close(fd);
    }
}

} // namespace

AsideRecord::AsideRecord(const QString &filePath) : m_path(filePath)
{
    m_fd = openLocked(QFile::encodeName(m_path), false);
}

AsideRecord::~AsideRecord()
{
    if (m_fd < 0)
        return;
    // Nothing left noted: the record goes, and its folder if it is empty.
    if (pendingIn(readAll(m_fd)).empty()) {
        const QByteArray path = QFile::encodeName(m_path);
        ::unlink(path.constData());
        const qsizetype slash = path.lastIndexOf('/');
        if (slash > 0)
            ::rmdir(path.left(slash).constData());
    }
    ::close(m_fd);
}

int AsideRecord::prepare()
{
    if (m_fd >= 0)
        return 0;
    const QByteArray path = QFile::encodeName(m_path);
    // Its folders, made as needed: one that is a file (or a link to one) cannot hold it.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
        const QByteArray folder = path.left(slash);
        struct stat st;
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (::stat(folder.constData(), &st) != 0)
            return errno;
        if (!S_ISDIR(st.st_mode))
            return ENOTDIR;
    }
    m_fd = openLocked(path, true);
    return m_fd < 0 ? errno : 0;
}

bool AsideRecord::noteAside(int dirFd, const char *name, const QByteArray &aside, const struct stat &expected,
                            const QByteArray &folderPath)
{
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlink(descriptorPath(dirFd).constData(), target, PATH_MAX);
    const auto folder = identityOfFolder(dirFd);
    if (n <= 0 || !folder || (m_fd < 0 && prepare() != 0))
        return false;
    // A note that could not be read back would hide the file as surely as none.
    const QByteArray kernelName(target, n);
    const QByteArray picked = isCleanAbsolutePath(folderPath) ? folderPath : kernelName;
    const QByteArray seen = isCleanAbsolutePath(kernelName) ? kernelName : picked;
    if (!isCleanAbsolutePath(picked))
        return false;
    // The file's birth, while its name still leads to it.
    struct stat now;
    const qint64 born = ::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile(now, expected)
        ? bornNsAt(dirFd, name)
        : 0;
    const auto number = [](auto value) { return QByteArray::number(value); };
    const QByteArray line = "noted " + aside + ' ' + picked.toHex() + ' ' + seen.toHex() + ' '
        + number(quint64(folder->inode)) + ' ' + number(folder->bornNs) + ' ' + number(quint64(folder->device)) + ' '
        + number(folder->fsid) + ' ' + QByteArray(name).toHex() + ' ' + number(quint64(expected.st_ino)) + ' '
        + number(born) + ' ' + number(quint64(expected.st_dev)) + ' ' + number(qint64(expected.st_size)) + ' '
        + number(qint64(expected.st_mtim.tv_sec)) + ' ' + number(qint64(expected.st_mtim.tv_nsec)) + '\n';
    // On the disk before the name moves, so a power cut cannot keep the move without the note.
    return writeAll(m_fd, line) && ::fdatasync(m_fd) == 0;
}

void AsideRecord::noteEnded(const QByteArray &aside)
{
    if (m_fd >= 0)
        writeAll(m_fd, "ended " + aside + '\n');
}

QList<AsideRecord::Left> AsideRecord::finishLeft(const std::function<bool(const QByteArray &)> &allows)
{
    QList<Left> left;
    if (m_fd < 0)
        return left;
    QByteArray kept;
    for (const Noted &noted : pendingIn(readAll(m_fd))) {
        const Finished finished = finish(noted, allows);
        if (finished == Finished::left || finished == Finished::folderMissing) {
            kept += noted.line + '\n';
            left.append({joined(noted.picked, noted.aside), noted.name, finished == Finished::folderMissing});
        }
    }
    // What is still noted replaces the record whole, so an end mid-way keeps
    // the old record or the new one, never a part; the new one is locked
    // before it takes the old one's place.
    const QByteArray path = QFile::encodeName(m_path);
    const QByteArray fresh = path + ".new";
    const int out = ::open(fresh.constData(), O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0)
        return left;
    if (::flock(out, LOCK_EX | LOCK_NB) == 0 && writeAll(out, kept) && ::fsync(out) == 0
        && ::rename(fresh.constData(), path.constData()) == 0) {
        ::close(m_fd);
        m_fd = out;
    } else {
        ::unlink(fresh.constData());
        ::close(out);
    }
    return left;
}

QByteArray PinnedItem::path() const
{
    return parentPath == "/" ? "/" + name : parentPath + '/' + name;
}

namespace {

// The entry `out.name` of the folder `out.parent`, as it is now: one look.
PinStatus pinEntry(PinnedItem &out)
{
    quint64 mount = 0;
    if (!lookAt(out.parent.fd(), out.name.constData(), out.item, mount, &out.bornNs))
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

PinStatus pinIn(const DirectoryHandle &folder, const DirectoryHandle::Identity &identity, const QByteArray &folderPath,
                const QByteArray &name, PinnedItem &out)
{
    if (!isCleanAbsolutePath(folderPath) || name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return PinStatus::refused;
    out.parent = DirectoryHandle(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
    if (!out.parent.isValid())
        return PinStatus::unreachable;
    out.parentIdentity = identity;
    out.parentPath = folderPath;
    out.name = name;
    return pinEntry(out);
}

bool isStillInPlace(const PinnedItem &item)
{
    const DirectoryHandle again = DirectoryHandle::openNoFollow(item.parentPath);
    const auto identity = again.identity();
    struct stat st;
    quint64 mount = 0;
    qint64 born = 0;
    // Nothing mounted over the name since: what is there is the folder's own.
    return identity && *identity == item.parentIdentity
        && lookAt(item.parent.fd(), item.name.constData(), st, mount, &born)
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

QByteArray removingName()
{
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    return kRemovingPrefix + QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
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
    const QByteArray aside = removingName();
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
    step(AsideStep::movedAside, parent, aside.constData());
    struct stat st;
    quint64 mount = 0;
    qint64 born = 0;
    const bool looked = lookAt(parent, aside.constData(), st, mount, &born);
    const bool vanished = !looked && errno == ENOENT;
    step(AsideStep::checked, parent, aside.constData());
    QByteArray leftAt;
    ForGoodResult result;
    if (vanished) {
        // Moved on from the private name by someone else: nothing of it is left here.
        result = {ForGood::gone, 0};
    } else if (!looked || !isPinnedEntry(item, st, born, mount)) {
        // Another entry had taken the name: it gets it back, untouched.
        result = {ForGood::notAsFound, 0};
        giveNameBack(parent, aside, item.name, leftAt);
    } else if (removeEntry(item, aside.constData(), &observer, false)) {
        result = {ForGood::removed, 0};
    } else {
        result = {ForGood::notRemoved, errno};
        if (::fstatat(parent, aside.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            giveNameBack(parent, aside, item.name, leftAt);
    }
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
