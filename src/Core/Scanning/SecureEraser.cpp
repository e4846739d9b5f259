#include "Scanning/SecureEraser.h"

#include "Platform/CanonicalPath.h"
#include "Platform/ObjectIdentityReader.h"
#include "Platform/SafeRemover.h"
#include "Platform/UserLocations.h"
#include "Scanning/ItemFilesProgress.h"
#include "Scanning/TreeWalk.h"
#include "Support/FS.h"
#include "Support/FileSystemKind.h"
#include "Support/WorkerPools.h"

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Nimbral::SecureEraser {

namespace {

constexpr qint64 blockLength = 1 << 20;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool writeAll(int fd, const unsigned char *data, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(length), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= n;
        offset += n;
    }
    return true;
}

constexpr unsigned long kBtrfs = 0x9123683e;
constexpr unsigned long kXfs = 0x58465342;

// Only file systems known to write over a file's old blocks: anywhere else
// (copy-on-write, logs, overlays, FUSE, network mounts, the unknown) the old
// content may stay where it was, whatever is written.
bool writesElsewhere(int fd, unsigned long &type)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return true;
    type = static_cast<unsigned long>(fs.f_type);
    int flags = 0;
    const bool noCopyOnWrite = type == kBtrfs && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_NOCOW_FL);
    return !FileSystemKind::overwritesInPlace(type, noCopyOnWrite);
}

// Blocks shared with another file (a reflinked copy, a snapshot) would be
// copied, not overwritten, and the other file's content is not ours to change.
// Where blocks can be shared, a map that cannot be read counts as shared.
bool hasSharedExtents(int fd, unsigned long type)
{
    const bool canShare = type == kXfs || type == kBtrfs;
    constexpr unsigned kExtents = 64;
    std::vector<unsigned char> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(buffer.data());
    quint64 start = 0;
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kExtents;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
            return canShare; // no extent map (tmpfs and the like): nothing is shared
        if (map->fm_mapped_extents == 0)
            return false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent &extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED)
                return true;
            if (extent.fe_flags & FIEMAP_EXTENT_LAST)
                return false;
        }
        const fiemap_extent &last = map->fm_extents[map->fm_mapped_extents - 1];
        start = last.fe_logical + last.fe_length;
    }
}

struct Range {
    qint64 begin;
    qint64 end;
};

// The parts of the file that hold data; holes are left as they are, so a
// sparse file costs the time and space of its data only.
std::vector<Range> dataRanges(int fd, qint64 size)
{
    std::vector<Range> ranges;
    for (qint64 at = 0; at < size;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) // no hole support: all of it is data
                ranges.push_back({at, size});
            break;
        }
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        if (hole <= data)
            break;
        ranges.push_back({qint64(data), qint64(hole)});
        at = hole;
    }
    return ranges;
}

// Overwriting the data must not need more space than the file holds, beyond
// what is free.
bool hasRoomFor(int fd, const struct stat &st, const std::vector<Range> &ranges)
{
    const qint64 block = st.st_blksize > 0 ? st.st_blksize : 4096;
    qint64 needed = 0;
    for (const Range &r : ranges)
        needed += (r.end + block - 1) / block * block - r.begin / block * block;
    const qint64 extra = needed - qint64(st.st_blocks) * 512;
    if (extra <= 0)
        return true;
    struct statvfs vfs;
    return ::fstatvfs(fd, &vfs) == 0 && qint64(vfs.f_bavail) * qint64(vfs.f_frsize) >= extra;
}

// The bytes a file is overwritten with: a keystream of AES-256 in counter
// mode under a key of its own drawn from the system's generator, so the
// bytes due at any offset can be made again to tell whether they are still
// there, without keeping them.
class RandomStream {
public:
    RandomStream() : m_ok(RAND_bytes(m_key, sizeof m_key) == 1) {}
    ~RandomStream() { OPENSSL_cleanse(m_key, sizeof m_key); }
    RandomStream(const RandomStream &) = delete;
    RandomStream &operator=(const RandomStream &) = delete;

    // The `length` bytes due at `offset`.
    bool fill(unsigned char *out, qint64 length, qint64 offset) const
    {
        if (!m_ok || length > INT_MAX)
            return false;
        unsigned char counter[16] = {};
        quint64 block = quint64(offset) / 16;
        for (int i = 15; i >= 8; --i, block >>= 8)
            counter[i] = static_cast<unsigned char>(block & 0xff);
        const std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX *)> cipher(EVP_CIPHER_CTX_new(),
                                                                                EVP_CIPHER_CTX_free);
        unsigned char skipped[16] = {};
        int n = 0;
        std::memset(out, 0, size_t(length));
        return cipher && EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_ctr(), nullptr, m_key, counter) == 1
            && EVP_EncryptUpdate(cipher.get(), skipped, &n, skipped, int(quint64(offset) % 16)) == 1
            && EVP_EncryptUpdate(cipher.get(), out, &n, out, int(length)) == 1 && n == int(length);
    }

private:
    unsigned char m_key[32];
    bool m_ok;
};

// Tells whether any other descriptor was open to a file while this one was
// written: the kernel grants a write lease only while no other descriptor is
// open to the file (this process's own included) and breaks it as soon as
// one is opened or the file is cut short by its path. Whoever opens it waits
// until the lease is let go, so it is let go at the first look after a
// break: after the write or the flush under way. The signal of a break goes
// to this thread alone, which keeps it blocked and takes it back, so no
// other thread ever gets it. Without the file's ownership or CAP_LEASE, or
// where leases are turned off, there is no lease.
class WriteLease {
public:
    enum class State {
        held,    // taken, and never broken so far
        broken,  // taken, then another program opened the file
        refused, // another descriptor was open to the file already
        none,    // not to be had here (not the owner, leases turned off)
    };

    explicit WriteLease(int fd)
    {
        sigset_t io;
        sigemptyset(&io);
        sigaddset(&io, SIGIO);
        if (::pthread_sigmask(SIG_BLOCK, &io, &m_mask) != 0)
            return;
        m_blocked = true;
        // Set before the lease, which otherwise makes the whole process its owner.
        struct f_owner_ex owner {F_OWNER_TID, pid_t(::gettid())};
        if (::fcntl(fd, F_SETOWN_EX, &owner) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
            m_fd = fd;
            m_state = State::held;
            return;
        }
        m_state = errno == EAGAIN || errno == EBUSY ? State::refused : State::none;
        release();
    }
    ~WriteLease() { release(); }
    WriteLease(const WriteLease &) = delete;
    WriteLease &operator=(const WriteLease &) = delete;

    // Held since it was taken, with no break; once broken it is let go.
    bool held()
    {
        if (m_fd >= 0 && ::fcntl(m_fd, F_GETLEASE) != F_WRLCK) {
            release();
            m_state = State::broken;
        }
        return m_fd >= 0;
    }
    State state()
    {
        held();
        return m_state;
    }

private:
    void release()
    {
        if (m_fd >= 0)
            ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
        m_fd = -1;
        if (!m_blocked)
            return;
        m_blocked = false;
        sigset_t io;
        sigemptyset(&io);
        sigaddset(&io, SIGIO);
        const struct timespec now {};
        while (::sigtimedwait(&io, nullptr, &now) == SIGIO) {
        }
        ::pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }

    int m_fd = -1;
    State m_state = State::none;
    bool m_blocked = false;
    sigset_t m_mask {};
};

// Whether two looks saw one file.
bool isSameFile(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// The name of another program with the file of `fd` open, as /proc tells
// (processes of other users stay closed to most callers), or empty. Only a
// descriptor the kernel names by the same path is looked at further: reading
// the name of another program's descriptor never reaches a file system, so a
// hung network mount it has a file open on cannot hold the look up. A
// bounded look: on a busy machine it gives up rather than take long.
QString programHolding(int fd)
{
    char own[64];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
    char path[PATH_MAX + 1];
    const ssize_t length = ::readlink(own, path, PATH_MAX);
    struct stat file;
    if (length <= 0 || ::fstat(fd, &file) != 0)
        return {};
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return {};
    const pid_t self = ::getpid();
    int budget = 200000; // descriptors looked at
    QString found;
    char target[PATH_MAX + 1];
    while (budget > 0 && found.isEmpty()) {
        const dirent *process = ::readdir(proc);
        if (!process)
            break;
        char *end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        const Descriptor pidDir(::openat(::dirfd(proc), process->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const int fdDirFd = pidDir.get() >= 0 ? ::openat(pidDir.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        DIR *fds = fdDirFd >= 0 ? ::fdopendir(fdDirFd) : nullptr;
        if (!fds) {
            if (fdDirFd >= 0)
                ::close(fdDirFd);
            continue;
        }
        bool holds = false;
        while (!holds && --budget > 0) {
            const dirent *entry = ::readdir(fds);
            if (!entry)
                break;
            if (::readlinkat(::dirfd(fds), entry->d_name, target, PATH_MAX) != length
                || std::memcmp(target, path, size_t(length)) != 0)
                continue;
            struct statx stx {};
            holds = ::statx(::dirfd(fds), entry->d_name, AT_STATX_DONT_SYNC, STATX_INO, &stx) == 0
                && stx.stx_ino == file.st_ino && makedev(stx.stx_dev_major, stx.stx_dev_minor) == file.st_dev;
        }
        ::closedir(fds);
        if (holds) {
            char comm[64] = {};
            const Descriptor name(::openat(pidDir.get(), "comm", O_RDONLY | O_CLOEXEC));
            const ssize_t n = name.get() >= 0 ? ::read(name.get(), comm, sizeof comm - 1) : -1;
            found = n > 0 ? QString::fromUtf8(comm, n).trimmed() : QString();
            if (found.isEmpty())
                found = QString::number(pid);
        }
    }
    ::closedir(proc);
    return found;
}

// The stream's bytes over the given ranges of the file. Where `lease` is
// given it is looked at after each write, so a program that opens the file
// meanwhile waits for one write at most.
bool writeStream(int fd, const RandomStream &stream, const std::vector<Range> &ranges, bool &wroteAny,
                 WriteLease *lease = nullptr)
{
    qint64 longest = 1;
    for (const Range &range : ranges)
        longest = std::max(longest, range.end - range.begin);
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[size_t(std::min(longest, blockLength))]);
    for (const Range &range : ranges) {
        for (qint64 offset = range.begin; offset < range.end;) {
            const qint64 length = std::min<qint64>(range.end - offset, blockLength);
            if (!stream.fill(buffer.get(), length, offset))
                return false;
            const bool written = writeAll(fd, buffer.get(), length, offset);
            if (lease)
                lease->held();
            SafeRemover::afterCall("pwrite", fd);
            if (!written)
                return false;
            wroteAny = true;
            offset += length;
        }
    }
    return true;
}

struct Pass {
    bool complete = false; // every data byte written and flushed
    bool wroteAny = false;
    Untouched why = Untouched::none;
    Descriptor file{-1}; // the file written, once complete
    struct stat written {}; // the file right after the last write
    std::unique_ptr<RandomStream> stream; // what was written
    std::unique_ptr<WriteLease> lease;    // held from before the file was measured
    QString holder; // the program that had the file open when no lease was granted
};

Pass untouched(Untouched why)
{
    Pass pass;
    pass.why = why;
    return pass;
}

// One pass of fresh random bytes over the file's data, in place, then a
// flush to the device. The file must still be the entry that was listed, on
// the mount of its folder, with no other name: overwriting a file with other
// names would destroy their content too, wherever they are. It is checked
// through a descriptor that cannot write, and only that very file is then
// opened for writing, so a file mounted over the name in between is never
// opened for writing.
Pass overwrite(int dirFd, const char *name, const struct stat &listed)
{
    const Descriptor handle(::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    SafeRemover::afterCall("openat", dirFd);
    if (handle.get() < 0)
        return untouched(errno == ENOENT ? Untouched::changed : Untouched::notWritable);
    struct statx stx {};
    if (::statx(handle.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &stx) != 0
        || !S_ISREG(stx.stx_mode) || stx.stx_ino != listed.st_ino
        || makedev(stx.stx_dev_major, stx.stx_dev_minor) != listed.st_dev)
        return untouched(Untouched::changed);
    const quint64 folderMount = SafeRemover::mountIdOf(dirFd);
    const bool mountRoot = (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    if (mountRoot || ((stx.stx_mask & STATX_MNT_ID) && folderMount && stx.stx_mnt_id != folderMount))
        return untouched(Untouched::otherMount);
    if (stx.stx_nlink > 1)
        return untouched(Untouched::otherNames);
    if (stx.stx_size < 1) {
        Pass empty;
        empty.file = Descriptor(::fcntl(handle.get(), F_DUPFD_CLOEXEC, 0));
        empty.complete = ::fstat(empty.file.get(), &empty.written) == 0;
        return empty;
    }
    // Looked at through a descriptor that cannot write first: opening some
    // files for writing already moves their data (an overlay copies it up).
    char reopen[64];
    std::snprintf(reopen, sizeof reopen, "/proc/self/fd/%d", handle.get());
    Descriptor reader(::open(reopen, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    SafeRemover::afterCall("open", reader.get());
    struct stat st;
    if (reader.get() < 0)
        return untouched(Untouched::notWritable);
    if (::fstat(reader.get(), &st) != 0 || st.st_ino != listed.st_ino || st.st_dev != listed.st_dev
        || !S_ISREG(st.st_mode))
        return untouched(Untouched::changed);
    unsigned long type = 0;
    if (writesElsewhere(reader.get(), type))
        return untouched(Untouched::notInPlace);
    if (hasSharedExtents(reader.get(), type))
        return untouched(Untouched::sharedData);
    if (!hasRoomFor(reader.get(), st, dataRanges(reader.get(), st.st_size)))
        return untouched(Untouched::noSpace);
    Descriptor file(::open(reopen, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    SafeRemover::afterCall("open", file.get());
    if (file.get() < 0)
        return untouched(Untouched::notWritable);
    // Only the descriptor written through stays open, or no lease is granted.
    reader = Descriptor(-1);
    Pass pass;
    pass.lease = std::make_unique<WriteLease>(file.get());
    SafeRemover::afterCall("fcntl", file.get());
    if (pass.lease->state() == WriteLease::State::refused)
        pass.holder = programHolding(file.get());
    // Measured again now it is open for writing: under a lease, nothing but
    // this pass changes it from here on.
    struct stat again;
    if (::fstat(file.get(), &again) != 0 || again.st_ino != st.st_ino || again.st_dev != st.st_dev)
        return untouched(Untouched::changed);
    const std::vector<Range> ranges = dataRanges(file.get(), again.st_size);
    if (!hasRoomFor(file.get(), again, ranges))
        return untouched(Untouched::noSpace);
    pass.stream = std::make_unique<RandomStream>();
    if (!writeStream(file.get(), *pass.stream, ranges, pass.wroteAny, pass.lease.get())) {
        if (!pass.wroteAny)
            pass.why = Untouched::writeFailed;
        return pass;
    }
    pass.complete = ::fstat(file.get(), &pass.written) == 0 && ::fsync(file.get()) == 0;
    pass.lease->held();
    SafeRemover::afterCall("fsync", file.get());
    pass.file = std::move(file);
    return pass;
}

// Whether every byte the file holds now is one the stream put there: each
// part of its data is read back and compared, and with `rewrite` a part that
// differs (written by another program, or data it added) gets the stream's
// bytes again. `clean` says whether every part was as written.
bool checkAgainst(int fd, const RandomStream &stream, bool rewrite, bool &clean)
{
    clean = true;
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return false;
    const std::vector<Range> ranges = dataRanges(fd, now.st_size);
    qint64 longest = 1;
    for (const Range &range : ranges)
        longest = std::max(longest, range.end - range.begin);
    const size_t chunk = size_t(std::min(longest, blockLength));
    const std::unique_ptr<unsigned char[]> held(new unsigned char[chunk]);
    const std::unique_ptr<unsigned char[]> due(new unsigned char[chunk]);
    for (const Range &range : ranges) {
        for (qint64 offset = range.begin; offset < range.end;) {
            ssize_t n = ::pread(fd, held.get(), size_t(std::min<qint64>(range.end - offset, blockLength)), offset);
            if (n < 0 && errno == EINTR)
                continue;
            SafeRemover::afterCall("pread", fd);
            if (n < 0)
                return false;
            if (n == 0) // cut short meanwhile: nothing is held beyond
                break;
            if (!stream.fill(due.get(), n, offset))
                return false;
            if (std::memcmp(held.get(), due.get(), size_t(n)) != 0) {
                clean = false;
                if (!rewrite)
                    return true;
                const bool written = writeAll(fd, due.get(), n, offset);
                SafeRemover::afterCall("pwrite", fd);
                if (!written)
                    return false;
            }
            offset += n;
        }
    }
    return true;
}

// After its last name went: whether every block the file held when it was
// measured is known to hold this pass's bytes, flushed. Only a lease held
// from before it was measured until now, never broken, shows that: no other
// program opened the file meanwhile, so nothing but this pass wrote to it,
// cut it short or grew it. Otherwise reading the file back proves nothing
// about blocks it held before (one cut short frees them unwritten, and a
// write can land in a part already compared), so it is not called erased;
// what another program wrote that is still found there is overwritten and
// flushed all the same, a few times at most while it keeps changing.
NotFullyErased erasedWhole(int fd, const RandomStream *stream, WriteLease *lease)
{
    if (!stream) {
        // Never written (it was empty): anything it holds now is not ours.
        struct stat now;
        return ::fstat(fd, &now) == 0 && now.st_size == 0 ? NotFullyErased::none : NotFullyErased::writtenTo;
    }
    const WriteLease::State state = lease ? lease->state() : WriteLease::State::none;
    if (state == WriteLease::State::held)
        return NotFullyErased::none;
    constexpr int rewrites = 3;
    for (int round = 0;; ++round) {
        bool clean = false;
        if (!checkAgainst(fd, *stream, round < rewrites, clean) || clean || round == rewrites || ::fsync(fd) != 0)
            break;
        SafeRemover::afterCall("fsync", fd);
    }
    return state == WriteLease::State::none ? NotFullyErased::unwatched : NotFullyErased::openElsewhere;
}

// The path of an entry of an open folder, for telling the user where it is.
QString pathOf(int dirFd, const char *name)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlink(link, target, PATH_MAX);
    if (n <= 0)
        return QFile::decodeName(name);
    const QByteArray folder(target, n);
    return QFile::decodeName(folder == "/" ? "/" + QByteArray(name) : folder + '/' + name);
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Looks for a name of the file `target` below the open folder `dirFd`,
// other than `skip`, without following links or leaving its device; a
// bounded look, so a huge tree costs little. Empty when none was found.
QString findOtherName(int dirFd, const struct stat &target, const QString &skip, int depth, int &budget)
{
    // Opened afresh: the folder's own descriptor may be one that cannot list.
    const int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return {};
    }
    std::vector<QByteArray> folders;
    QString found;
    while (const dirent *e = ::readdir(dir)) {
        if (isDotOrDotDot(e->d_name) || --budget < 0)
            continue;
        struct stat st;
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && st.st_ino == target.st_ino && st.st_dev == target.st_dev) {
            const QString path = pathOf(dirFd, e->d_name);
            if (path != skip) {
                found = path;
                break;
            }
        } else if (S_ISDIR(st.st_mode) && st.st_dev == target.st_dev) {
            folders.push_back(e->d_name);
        }
    }
    ::closedir(dir);
    for (size_t i = 0; found.isEmpty() && depth > 0 && i < folders.size() && budget > 0; ++i) {
        const Descriptor child(::openat(dirFd, folders[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child.get() >= 0)
            found = findOtherName(child.get(), target, skip, depth - 1, budget);
    }
    return found;
}

// Counts what happens to each file of one item. A file goes only by a name
// that still leads to the very file that was overwritten, and only while
// that file has no other name.
class ItemEraser final : public SafeRemover::Observer {
public:
    // `treeFd`: where another name of a file is looked for. `base`: the path
    // of the folder first emptied, as picked. `pickFolderFd` and
    // `pickFolderPath`: the folder the pick lies in.
    ItemEraser(ItemReport &report, int treeFd, SafeRemover::AsideRecord *record, QByteArray base, int pickFolderFd,
               QByteArray pickFolderPath, ItemFilesProgress *progress)
        : m_report(report), m_treeFd(treeFd), m_record(record), m_folderPath(std::move(base)),
          m_pickFolderFd(pickFolderFd), m_pickFolderPath(std::move(pickFolderPath)), m_progress(progress)
    {
    }

    // What is not a regular file goes aside under a note too.
    SafeRemover::AsideRecord *asideRecord() override { return m_record; }
    QByteArray folderPathOf(int dirFd) override { return dirFd == m_pickFolderFd ? m_pickFolderPath : m_folderPath; }
    void leftAside(int dirFd, const QByteArray &aside, const char *name) override
    {
        m_report.leftAside.append({pathOf(dirFd, aside.constData()), QFile::decodeName(name)});
    }

    bool beforeUnlink(int dirFd, const char *name, const struct stat &st) override
    {
        m_progress->fileStarts(name);
        m_bytesBefore = qint64(st.st_blocks) * 512;
        Pass pass = overwrite(dirFd, name, st);
        m_lease.reset();
        m_stream.reset();
        m_holder.clear();
        m_written = Descriptor(-1);
        m_end = End::none;
        if (pass.complete) {
            struct stat now;
            if (::fstat(pass.file.get(), &now) != 0) {
                overwrittenKept(dirFd, name);
                return false;
            }
            // Another name made while it was overwritten: that content is gone too.
            if (now.st_nlink > 1) {
                nameAppeared(now, pathOf(dirFd, name));
                overwrittenKept(dirFd, name);
                return false;
            }
            m_written = std::move(pass.file);
            m_stream = std::move(pass.stream);
            m_lease = std::move(pass.lease);
            m_holder = std::move(pass.holder);
            m_writtenStat = now;
            m_writtenStat.st_size = pass.written.st_size;
            m_writtenStat.st_mtim = pass.written.st_mtim;
            return true;
        }
        if (pass.wroteAny)
            overwrittenKept(dirFd, name);
        else
            untouchedFile(dirFd, name, pass.why);
        return false;
    }

    // The name goes only while it leads to the file overwritten; a file that
    // took the name meanwhile is left untouched and said so.
    bool unlinkFile(int dirFd, const char *name) override
    {
        const Descriptor written = std::move(m_written);
        // Let go before the descriptor it is on closes.
        const std::unique_ptr<WriteLease> lease = std::move(m_lease);
        const std::unique_ptr<RandomStream> stream = std::move(m_stream);
        if (written.get() < 0)
            return false;
        QByteArray leftAt;
        const SafeRemover::NameRemoval removal =
            SafeRemover::unlinkIfSameFile(dirFd, name, m_writtenStat, leftAt, m_record, m_folderPath);
        const int error = errno;
        // Still under the private name: no name could be given back.
        if (SafeRemover::isPrivateName(leftAt))
            m_report.leftAside.append({pathOf(dirFd, leftAt.constData()), QFile::decodeName(name)});
        m_keptBecause = KeptBecause::none;
        switch (removal) {
        case SafeRemover::NameRemoval::removed:
            return settle(written, stream.get(), lease.get(), dirFd, name, true);
        case SafeRemover::NameRemoval::traded:
            untouchedFile(dirFd, leftAt.constData(), Untouched::changed);
            break;
        case SafeRemover::NameRemoval::stayed: {
            // Never unlinked by its name: it stays, and says why; a file that
            // took the name meanwhile is not the one overwritten.
            struct stat now;
            if (::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && !isSameFile(now, m_writtenStat))
                untouchedFile(dirFd, name, Untouched::changed);
            m_keptBecause = error == ENOSPC || error == EDQUOT                  ? KeptBecause::noSpace
                            : error == EACCES || error == EPERM || error == EROFS ? KeptBecause::notAllowed
                                                                                 : KeptBecause::notMoved;
            break;
        }
        case SafeRemover::NameRemoval::kept:
            break;
        }
        return settle(written, stream.get(), lease.get(), dirFd, name, false);
    }

    void afterUnlink(int dirFd, const char *name, bool unlinked) override
    {
        (void)unlinked;
        switch (std::exchange(m_end, End::none)) {
        case End::shredded:
            ++m_report.shreddedFiles;
            m_report.shreddedBytes += m_bytesBefore;
            forgetKept(m_writtenStat);
            break;
        case End::writtenSince:
            ++m_report.partlyErasedFiles;
            forgetKept(m_writtenStat);
            if (m_report.partlyErasedPath.isEmpty()) {
                m_report.partlyErasedPath = pathOf(dirFd, name);
                m_report.partlyErasedWhy = m_notErased;
                m_report.partlyErasedBy = m_holder;
            }
            break;
        case End::keptElsewhere:
            // Met again under the name it was traded for, it may still go.
            m_kept.push_back({m_writtenStat.st_dev, m_writtenStat.st_ino, m_keptElsewhere});
            ++m_report.overwrittenFiles;
            if (m_report.keptPath.isEmpty()) {
                m_report.keptPath = m_keptElsewhere;
                m_report.keptBecause = m_keptBecause;
            }
            break;
        case End::none:
            overwrittenKept(dirFd, name);
            break;
        }
    }

    void leftInPlace(int dirFd, const char *name, SafeRemover::LeftBecause why) override
    {
        const Untouched reason = why == SafeRemover::LeftBecause::otherMount ? Untouched::otherMount
                                 : why == SafeRemover::LeftBecause::changed  ? Untouched::changed
                                                                              : Untouched::unreadable;
        // A file left whole counts as a file; a folder left whole only says why.
        struct stat st;
        if (qstrcmp(name, ".") != 0 && ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            untouchedFile(dirFd, name, reason);
        else
            noteReason(reason);
    }

    // The folder's path as picked, not the kernel's name for it at that
    // instant, which may be one it has only while moved away and back.
    void enteredFolder(const char *name) override
    {
        m_folderPath += '/';
        m_folderPath += name;
    }
    void leftFolder() override { m_folderPath.truncate(m_folderPath.lastIndexOf('/')); }

private:
    enum class End { none, shredded, writtenSince, keptElsewhere };

    // After the name went, or did not: where the overwritten file is now.
    bool settle(const Descriptor &written, const RandomStream *stream, WriteLease *lease, int dirFd, const char *name,
                bool unlinked)
    {
        struct stat now;
        const bool gone = ::fstat(written.get(), &now) == 0 && now.st_nlink == 0;
        if (gone) {
            m_notErased = erasedWhole(written.get(), stream, lease);
            m_end = m_notErased == NotFullyErased::none ? End::shredded : End::writtenSince;
            // The program that opened it while it was written, where it still has it open.
            if (m_notErased == NotFullyErased::openElsewhere && m_holder.isEmpty())
                m_holder = programHolding(written.get());
            return true;
        }
        const QString picked = pathOf(dirFd, name);
        QString elsewhere;
        if (unlinked) {
            // Removed by its name, yet another name holds it: made meanwhile.
            int budget = 100000;
            elsewhere = findOtherName(m_treeFd, m_writtenStat, picked, 64, budget);
            m_report.nameAppeared = true;
            if (m_report.appearedPath.isEmpty())
                m_report.appearedPath = elsewhere;
        } else {
            // Still there under some name: its own, or one it was traded for.
            int budget = 100000;
            struct stat st;
            elsewhere = ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile(st, m_writtenStat)
                ? picked
                : findOtherName(m_treeFd, m_writtenStat, QString(), 64, budget);
        }
        m_end = End::keptElsewhere;
        m_keptElsewhere = elsewhere.isEmpty() ? picked : elsewhere;
        return unlinked;
    }

    // A file counted as kept that went after all counts once, as shredded.
    void forgetKept(const struct stat &file)
    {
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if (it->device == file.st_dev && it->inode == file.st_ino) {
                --m_report.overwrittenFiles;
                if (m_report.keptPath == it->path) {
                    m_report.keptPath.clear();
                    m_report.keptBecause = KeptBecause::none;
                }
                m_kept.erase(it);
                return;
            }
        }
    }

    void nameAppeared(const struct stat &file, const QString &picked)
    {
        int budget = 100000;
        const QString elsewhere = findOtherName(m_treeFd, file, picked, 64, budget);
        m_report.nameAppeared = true;
        if (m_report.appearedPath.isEmpty())
            m_report.appearedPath = elsewhere;
    }
    void overwrittenKept(int dirFd, const char *name)
    {
        ++m_report.overwrittenFiles;
        if (m_report.keptPath.isEmpty())
            m_report.keptPath = pathOf(dirFd, name);
    }
    void untouchedFile(int dirFd, const char *name, Untouched why)
    {
        ++m_report.untouchedFiles;
        if (m_report.untouched.size() < ItemReport::untouchedListed) {
            const QString path = pathOf(dirFd, name);
            if (m_report.untouchedPath.isEmpty())
                m_report.untouchedPath = path;
            m_report.untouched.append({path, why});
        }
        noteReason(why);
    }
    void noteReason(Untouched why)
    {
        if (m_report.reason == Untouched::none)
            m_report.reason = why;
    }

    ItemReport &m_report;
    int m_treeFd;
    SafeRemover::AsideRecord *m_record;
    QByteArray m_folderPath;
    int m_pickFolderFd;
    QByteArray m_pickFolderPath;
    ItemFilesProgress *m_progress;
    Descriptor m_written{-1};
    std::unique_ptr<RandomStream> m_stream;
    std::unique_ptr<WriteLease> m_lease; // on m_written, let go before it closes
    QString m_holder;                    // a program that had m_written's file open
    NotFullyErased m_notErased = NotFullyErased::none;
    struct stat m_writtenStat {};
    qint64 m_bytesBefore = 0; // what m_written's file held before it was overwritten
    KeptBecause m_keptBecause = KeptBecause::none;
    End m_end = End::none;
    QString m_keptElsewhere;
    struct Kept {
        dev_t device;
        ino_t inode;
        QString path;
    };
    std::vector<Kept> m_kept;
};

// A whole item left as it was.
void refuse(ItemReport &report, Untouched why, bool isFolder)
{
    report.reason = why;
    report.untouchedFiles = isFolder || why == Untouched::missing ? 0 : 1;
}

QByteArray pathIn(const QByteArray &folder, const QByteArray &name)
{
    return folder == "/" ? "/" + name : folder + '/' + name;
}

// Erases and removes one picked item, reached from the folder held since the
// pick. A file that could not be overwritten stays where it is (so the user
// can see it and try again), and so does every folder above it.
void shredPick(const Pick &item, const Gate &gate, ItemReport &report, qint64 &size, SafeRemover::AsideRecord &record,
               ItemFilesProgress &progress)
{
    // A folder refused whole counts no files: they were never looked at.
    const bool wasFolder = item.identity.type == S_IFDIR;
    if (item.failed == Untouched::refused || item.name.isEmpty())
        return refuse(report, Untouched::refused, wasFolder);
    const QUrl judged = QUrl::fromLocalFile(QFile::decodeName(pathIn(item.parentPath, item.name)));
    if (!gate || !gate(judged == item.url ? item.url : judged))
        return refuse(report, Untouched::refused, wasFolder);
    if (item.failed != Untouched::none)
        return refuse(report, item.failed, wasFolder && item.failed != Untouched::missing);
    // Its folder must still be the one at that path, reached without a link:
    // a folder renamed and replaced by a link leads somewhere never picked.
    const DirectoryHandle again = DirectoryHandle::openNoFollow(item.parentPath);
    const auto againIdentity = again.identity();
    if (!againIdentity || !(*againIdentity == item.parentIdentity))
        return refuse(report, Untouched::changedSincePicked, wasFolder);
    const int parentFd = item.parent->fd();
    const auto now = ObjectIdentityReader::at(parentFd, item.name.constData());
    if (!now)
        return refuse(report, errno == ENOENT ? Untouched::missing : Untouched::unreadable, wasFolder);
    if (!ObjectIdentityReader::isSameObject(item.identity, *now))
        return refuse(report, Untouched::changedSincePicked, wasFolder);

    SafeRemover::PinnedItem pinned;
    pinned.parent = DirectoryHandle(::fcntl(parentFd, F_DUPFD_CLOEXEC, 0));
    pinned.parentIdentity = item.parentIdentity;
    pinned.parentPath = item.parentPath;
    pinned.name = item.name;
    pinned.bornNs = item.identity.bornNs;
    if (!pinned.parent.isValid()
        || ::fstatat(pinned.parent.fd(), item.name.constData(), &pinned.item, AT_SYMLINK_NOFOLLOW) != 0
        || pinned.item.st_ino != item.identity.inode || (pinned.item.st_mode & S_IFMT) != item.identity.type)
        return refuse(report, Untouched::changedSincePicked, wasFolder);
    const bool isFolder = S_ISDIR(pinned.item.st_mode);
    if (S_ISLNK(pinned.item.st_mode))
        return refuse(report, Untouched::refused, false);
    const quint64 mount = SafeRemover::mountIdAt(pinned.parent.fd(), pinned.name.constData());
    if (mount != 0 && pinned.parentIdentity.mountId != 0 && mount != pinned.parentIdentity.mountId)
        return refuse(report, Untouched::otherMount, isFolder);
    if (!SafeRemover::isStillInPlace(pinned))
        return refuse(report, Untouched::changed, isFolder);
    // Measured through the folder held, not by a path looked up again.
    char held[64];
    std::snprintf(held, sizeof held, "/proc/self/fd/%d/", pinned.parent.fd());
    size = FS::size(QUrl::fromLocalFile(QFile::decodeName(QByteArray(held) + item.name)));
    // Another name of a file is looked for in the picked folder, or in the
    // folder a picked file lies in.
    const Descriptor tree(isFolder ? ::openat(pinned.parent.fd(), item.name.constData(),
                                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                   : ::openat(pinned.parent.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (isFolder && progress.isTold() && !progress.knowsFiles())
        progress.setFiles(countFilesBelow(tree.get()));
    ItemEraser eraser(report, tree.get(), &record, isFolder ? pinned.path() : pinned.parentPath, pinned.parent.fd(),
                      pinned.parentPath, &progress);
    report.removed = SafeRemover::removePermanently(pinned, eraser);
    // A file that is not regular (a pipe, a device node) has nothing to
    // overwrite and goes as it is.
    if (!isFolder && !S_ISREG(pinned.item.st_mode) && report.untouchedFiles == 0 && report.overwrittenFiles == 0) {
        if (report.removed)
            report.shreddedFiles = 1;
        else
            refuse(report, report.reason == Untouched::none ? Untouched::notWritable : report.reason, false);
    }
}

// Overwriting this many bytes takes about as long as one file's own steps
// (open, flush to the device, the checks, unlink).
constexpr double kBytesPerFileStep = 512.0 * 1024.0;

// What each pick's shred costs, told before the first goes: the bytes to
// overwrite and the files to take one by one. A folder is counted through
// the folder held since the pick, never by its path.
std::vector<ItemFilesProgress::Work> shredWork(const QList<Pick> &picks)
{
    std::vector<ItemFilesProgress::Work> work(size_t(picks.size()));
    for (qsizetype i = 0; i < picks.size(); ++i) {
        const Pick &item = picks[i];
        if (item.failed != Untouched::none || item.name.isEmpty() || !item.parent || !item.parent->isValid())
            continue;
        if (item.identity.type == S_IFREG) {
            work[size_t(i)].weight = 1.0 + double(item.identity.size) / kBytesPerFileStep;
            continue;
        }
        if (item.identity.type != S_IFDIR)
            continue;
        const Descriptor folder(::openat(item.parent->fd(), item.name.constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.get() < 0)
            continue;
        qint64 bytes = 0;
        const qint64 files = countFilesBelow(folder.get(), &bytes);
        work[size_t(i)] = {double(files) + 1.0 + double(bytes) / kBytesPerFileStep, files};
    }
    return work;
}

QString lastComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QList<LeftAside> finishLeft(SafeRemover::AsideRecord &record, const Gate &gate)
{
    QList<LeftAside> left;
    const auto allows = [&](const QByteArray &path) {
        return gate && gate(QUrl::fromLocalFile(QFile::decodeName(path)));
    };
    for (const SafeRemover::AsideRecord::Left &file : record.finishLeft(allows))
        left.append({QFile::decodeName(file.path), QFile::decodeName(file.name), file.folderMissing});
    return left;
}

} // namespace

QString standardRecordPath()
{
    return UserLocations::shared().stateHome + QStringLiteral("/Nimbral/shredding");
}

QList<LeftAside> finishInterrupted(const Gate &gate, const QString &recordPath)
{
    SafeRemover::AsideRecord record(recordPath.isEmpty() ? standardRecordPath() : recordPath);
    return finishLeft(record, gate);
}

Pick pick(const QUrl &url, const QList<Pick> &others)
{
    Pick held;
    held.url = url;
    QByteArray path = QFile::encodeName(localPathOf(url));
    // A folder URL may end in "/"; every other unclean form fails.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    struct stat st;
    const bool isLink = !path.isEmpty() && ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
    const CanonicalForm canonical = isCleanAbsolutePath(path) && !isLink ? canonicalForm(QFile::decodeName(path))
                                                                           : CanonicalForm{};
    if (canonical.bytes.isEmpty() || canonical.bytes == "/" || !isCleanAbsolutePath(canonical.bytes)) {
        held.failed = Untouched::refused;
        return held;
    }
    const qsizetype slash = canonical.bytes.lastIndexOf('/');
    held.parentPath = slash == 0 ? QByteArray("/") : canonical.bytes.left(slash);
    held.name = canonical.bytes.mid(slash + 1);
    DirectoryHandle parent = DirectoryHandle::openNoFollow(held.parentPath);
    const int openError = errno;
    const auto parentIdentity = parent.identity();
    if (!parentIdentity) {
        held.failed = !parent.isValid() && (openError == ENOENT || openError == ENOTDIR) ? Untouched::missing
                                                                                          : Untouched::unreadable;
        return held;
    }
    held.parentIdentity = *parentIdentity;
    const auto identity = ObjectIdentityReader::at(parent.fd(), held.name.constData());
    if (!identity) {
        held.failed = errno == ENOENT ? Untouched::missing : Untouched::unreadable;
        return held;
    }
    held.identity = *identity;
    if (identity->type == S_IFLNK)
        held.failed = Untouched::refused;
    for (const Pick &other : others) {
        if (other.parent && other.parentPath == held.parentPath && other.parentIdentity == held.parentIdentity) {
            held.parent = other.parent;
            return held;
        }
    }
    held.parent = std::make_shared<const DirectoryHandle>(std::move(parent));
    return held;
}

Result performShred(const QList<Pick> &picks, const Gate &gate, const Progress &onProgress)
{
    Result result;
    // One shred at a time notes its files; what an earlier one left goes first.
    SafeRemover::AsideRecord record(standardRecordPath());
    result.leftBefore = finishLeft(record, gate);
    // Without a note a file moved aside when the process ends stays hidden
    // for good: no note, no shred.
    result.recordError = record.prepare();
    if (result.recordError != 0)
        result.recordPath = standardRecordPath();
    ItemFilesProgress progress(onProgress, onProgress && result.recordError == 0 ? shredWork(picks)
                                                                                 : std::vector<ItemFilesProgress::Work>(size_t(picks.size())));
    for (qsizetype i = 0; i < picks.size(); ++i) {
        // The app quits: what is done stays done, the rest is not begun.
        if (WorkerPools::quitting())
            break;
        const Pick &item = picks[i];
        progress.startItem(i);
        ItemReport report;
        report.url = item.url;
        qint64 size = 0;
        if (result.recordError != 0)
            refuse(report, Untouched::noRecord, item.identity.type == S_IFDIR);
        else
            shredPick(item, gate, report, size, record, progress);
        if (report.isShredded()) {
            ++result.shredded;
            result.freedBytes += size;
        } else {
            result.failed.append(item.url);
            // Files shredded in a folder only partly done were erased all the same.
            result.freedBytes += report.shreddedBytes;
        }
        result.items.append(report);
        progress.itemDone(lastComponent(localPathOf(item.url)));
    }
    return result;
}

Result performShred(const QList<QUrl> &items, const Gate &gate, const Progress &onProgress)
{
    QList<Pick> picks;
    for (const QUrl &item : items)
        picks.append(pick(item, picks));
    return performShred(picks, gate, onProgress);
}

QFuture<Result> shred(QList<QUrl> items, Gate gate, Progress onProgress)
{
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [items = std::move(items), gate = std::move(gate), onProgress = std::move(onProgress)] {
                                 return performShred(items, gate, onProgress);
                             });
}

} // namespace Nimbral::SecureEraser
