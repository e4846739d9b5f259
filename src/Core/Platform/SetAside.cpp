// Setting a name aside: an entry goes only from a private name it was moved
// to and checked under, never by a name another program could have taken
// since the last look; what is found there instead gets its name back.
#include "Platform/SetAside.h"

#include "Platform/AsideRecord.h"
#include "Platform/ForGoodNote.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <stdio.h>
#include <unistd.h>

namespace Nimbral::SafeRemover {

// One look at `name` in the folder `dirFd`, not followed: its type,
// identity and the rest stat tells, and its mount (0 where the kernel does
// not say), in one call.
bool lookAt(int dirFd, const char *name, struct stat &st, quint64 &mountId, qint64 *bornNs)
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

namespace {

constexpr char kPrivatePrefix[] = ".shredding-";
constexpr int kPrivateHexDigits = 24;

std::function<void(AsideStep, int, const char *)> &stepHook()
{
    static std::function<void(AsideStep, int, const char *)> hook;
    return hook;
}

} // namespace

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

} // namespace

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

QByteArray removingName()
{
    return ForGoodNote::privateName();
}

} // namespace Nimbral::SafeRemover
