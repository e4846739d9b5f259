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
        if (observer)
            observer->leftFolder();
        parent.ok = ::unlinkat(parent.fd, name.c_str(), AT_REMOVEDIR) == 0 && ok && parent.ok;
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

NameRemoval unlinkIfSameFile(int dirFd, const char *name, const struct stat &expected, QByteArray &leftAt,
                             AsideRecord *record, const QByteArray &folderPath)
{
    leftAt = name;
    const QByteArray aside = privateName();
    // Never aside without a note: a process ended there would hide the file for good.
    if (record && !record->noteAside(dirFd, name, aside, expected, folderPath))
        return NameRemoval::kept;
    step(AsideStep::recorded, dirFd, name);
    struct stat st;
    const bool moved = ::renameat2(dirFd, name, dirFd, aside.constData(), RENAME_NOREPLACE) == 0;
    afterCall("renameat2", dirFd);
    if (!moved) {
        const int error = errno;
        if (record)
            record->noteEnded(aside);
        // Another file could take the name between any look and an unlink by
        // it, so the name is left as it is.
        errno = error;
        return error == ENOENT ? NameRemoval::kept : NameRemoval::stayed;
    }
    step(AsideStep::movedAside, dirFd, aside.constData());
    const bool looked = inFolder(dirFd, [&] {
        return ::fstatat(dirFd, aside.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    });
    afterCall("fstatat", dirFd);
    const bool vanished = !looked && errno == ENOENT;
    step(AsideStep::checked, dirFd, aside.constData());
    NameRemoval result = NameRemoval::kept;
    bool settled = true;
    if (looked && isSameFile(st, expected)) {
        // A folder that no longer lets the name go gets it back instead.
        const bool unlinked = ::unlinkat(dirFd, aside.constData(), 0) == 0;
        afterCall("unlinkat", dirFd);
        if (unlinked)
            result = NameRemoval::removed;
        else
            settled = giveNameBack(dirFd, aside, name, leftAt);
    } else if (vanished) {
        // Moved on from the private name by someone else: nothing of it is left here.
        leftAt.clear();
    } else {
        // Another file had taken the name (or what is there cannot be told):
        // it gets a name back, untouched.
        settled = giveNameBack(dirFd, aside, name, leftAt);
        result = NameRemoval::traded;
    }
    step(AsideStep::settled, dirFd, settled ? leftAt.constData() : aside.constData());
    if (record && settled)
        record->noteEnded(aside);
    return result;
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

// Removes `name` of the folder `parent`, which must be the entry `expected`
// of the pinned item (under its own name or a private one).
bool removeEntry(const PinnedItem &item, const char *name, Observer *observer)
{
    const int parent = item.parent.fd();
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

bool removeItem(const PinnedItem &item, Observer *observer)
{
    return removeEntry(item, item.name.constData(), observer);
}

constexpr char kRemovingPrefix[] = ".removing-";

QByteArray removingName()
{
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    return kRemovingPrefix + QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

// The entry `st` found under the private name `aside` is the pinned one, on
// its folder's own mount.
bool isPinnedEntry(const PinnedItem &item, const char *aside, const struct stat &st)
{
    const int parent = item.parent.fd();
    if (!isSameFile(st, item.item) || (st.st_mode & S_IFMT) != (item.item.st_mode & S_IFMT))
        return false;
    if (item.bornNs != 0 && bornNsAt(parent, aside) != item.bornNs)
        return false;
    return item.parentIdentity.mountId == 0 || mountIdAt(parent, aside) == item.parentIdentity.mountId;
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
    const bool looked = ::fstatat(parent, aside.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const bool vanished = !looked && errno == ENOENT;
    step(AsideStep::checked, parent, aside.constData());
    QByteArray leftAt;
    ForGoodResult result;
    if (vanished) {
        // Moved on from the private name by someone else: nothing of it is left here.
        result = {ForGood::gone, 0};
    } else if (!looked || !isPinnedEntry(item, aside.constData(), st)) {
        // Another entry had taken the name: it gets it back, untouched.
        result = {ForGood::notAsFound, 0};
        giveNameBack(parent, aside, item.name, leftAt);
    } else if (removeEntry(item, aside.constData(), &observer)) {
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
