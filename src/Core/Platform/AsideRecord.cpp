// The record of names set aside by a shred: each private name is noted
// before it is taken and cleared once it is gone, so what a process ended
// mid-step left is finished the next time.
#include "Platform/AsideRecord.h"

#include "Platform/SafeRemover.h"
#include "Platform/SetAside.h"
#include "Platform/SmallFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace Nimbral::SafeRemover {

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
    // Only where the gate lets the folder the entry lies in be acted on (a
    // link, a pipe, an emptied folder was set aside inside a picked folder),
    // or the entry under its private name itself (a picked file, whose
    // folder may be one never removed): a note of any other place is not
    // one this record would have made. The folder is asked about, never
    // what the entry leads to.
    const auto allowsIn = [&](const QByteArray &folder) {
        return allows(folder) || allows(joined(folder, noted.aside));
    };
    if (!allows || !allowsIn(noted.picked))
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
    if (at != noted.picked && !allowsIn(at))
        return Finished::left;
    const int dirFd = folder.fd();
    struct stat st;
    if (!inFolder(dirFd, [&] { return ::fstatat(dirFd, noted.aside.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0; }))
        return errno == ENOENT ? Finished::done : Finished::left;
    const Identity file{st.st_ino, bornNsAt(dirFd, noted.aside.constData()), st.st_dev, fsidOf(dirFd)};
    const bool overwritten = S_ISREG(st.st_mode) && noted.file.matches(file) && st.st_nlink == 1
        && st.st_size == noted.size && qint64(st.st_mtim.tv_sec) == noted.seconds
        && qint64(st.st_mtim.tv_nsec) == noted.nanoseconds;
    // A link, a pipe, a socket, a device node or an emptied folder the shred
    // was removing, still the very entry noted: it holds no data, so it goes
    // as the shred meant it to (a folder only while empty), never followed.
    // A folder (not a link: looked at unfollowed) may be judged by its own path.
    const bool holdsNoData = !S_ISREG(st.st_mode) && noted.file.inode != 0 && noted.file.matches(file)
        && (allows(at) || (S_ISDIR(st.st_mode) && allows(joined(at, noted.aside))));
    // A folder locked since lets nothing go; the file only gets its name back.
    if ((overwritten || holdsNoData)
        && ::unlinkat(dirFd, noted.aside.constData(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0)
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
    return SmallFile::writeAll(m_fd, line) && ::fdatasync(m_fd) == 0;
}

void AsideRecord::noteEnded(const QByteArray &aside)
{
    if (m_fd >= 0)
        SmallFile::writeAll(m_fd, "ended " + aside + '\n');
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
    if (::flock(out, LOCK_EX | LOCK_NB) == 0 && SmallFile::writeAll(out, kept) && ::fsync(out) == 0
        && ::rename(fresh.constData(), path.constData()) == 0) {
        ::close(m_fd);
        m_fd = out;
    } else {
        ::unlink(fresh.constData());
        ::close(out);
    }
    return left;
}

} // namespace Nimbral::SafeRemover
