#include "Scanning/SecureEraser.h"

#include "Platform/CanonicalPath.h"
#include "Platform/SafeRemover.h"
#include "Support/FS.h"

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <cerrno>
#include <climits>
#include <cstdio>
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

// File systems that put new data in new blocks (copy-on-write, logs, the
// upper layer of an overlay): writing there leaves the old content intact.
bool writesElsewhere(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9123683e: { // btrfs: in place only for files marked no-copy-on-write
        int flags = 0;
        return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || !(flags & FS_NOCOW_FL);
    }
    case 0x2fc12fc1: // zfs
    case 0xf2f52010: // f2fs
    case 0x3434:     // nilfs
    case 0xca451a4e: // bcachefs
    case 0x794c7630: // overlay
        return true;
    default:
        return false;
    }
}

// Blocks shared with another file (a reflinked copy, a snapshot) would be
// copied, not overwritten, and the other file's content is not ours to change.
bool hasSharedExtents(int fd)
{
    constexpr unsigned kExtents = 64;
    std::vector<unsigned char> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(buffer.data());
    quint64 start = 0;
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kExtents;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
            return false; // no extent map (tmpfs and the like): nothing is shared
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

struct Pass {
    bool complete = false; // every data byte written and flushed
    bool wroteAny = false;
    Untouched why = Untouched::none;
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
        empty.complete = true;
        return empty;
    }
    // Looked at through a descriptor that cannot write first: opening some
    // files for writing already moves their data (an overlay copies it up).
    char reopen[64];
    std::snprintf(reopen, sizeof reopen, "/proc/self/fd/%d", handle.get());
    const Descriptor reader(::open(reopen, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st;
    if (reader.get() < 0)
        return untouched(Untouched::notWritable);
    if (::fstat(reader.get(), &st) != 0 || st.st_ino != listed.st_ino || st.st_dev != listed.st_dev
        || !S_ISREG(st.st_mode))
        return untouched(Untouched::changed);
    if (writesElsewhere(reader.get()) || hasSharedExtents(reader.get()))
        return untouched(Untouched::notInPlace);
    const std::vector<Range> ranges = dataRanges(reader.get(), st.st_size);
    if (!hasRoomFor(reader.get(), st, ranges))
        return untouched(Untouched::noSpace);
    const Descriptor file(::open(reopen, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat again;
    if (file.get() < 0)
        return untouched(Untouched::notWritable);
    if (::fstat(file.get(), &again) != 0 || again.st_ino != st.st_ino || again.st_dev != st.st_dev)
        return untouched(Untouched::changed);
    Pass pass;
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[size_t(std::min<qint64>(st.st_size, blockLength))]);
    for (const Range &range : ranges) {
        for (qint64 offset = range.begin; offset < range.end;) {
            const qint64 length = std::min<qint64>(range.end - offset, blockLength);
            if (RAND_bytes(buffer.get(), int(length)) != 1 || !writeAll(file.get(), buffer.get(), length, offset)) {
                if (!pass.wroteAny)
                    pass.why = Untouched::writeFailed;
                return pass;
            }
            pass.wroteAny = true;
            offset += length;
        }
    }
    pass.complete = ::fsync(file.get()) == 0;
    return pass;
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

// Counts what happens to each file of one item.
class ItemEraser final : public SafeRemover::Observer {
public:
    explicit ItemEraser(ItemReport &report) : m_report(report) {}

    bool beforeUnlink(int dirFd, const char *name, const struct stat &st) override
    {
        const Pass pass = overwrite(dirFd, name, st);
        if (pass.complete)
            return true;
        if (pass.wroteAny)
            overwrittenKept(dirFd, name);
        else
            untouchedFile(pass.why);
        return false;
    }

    void afterUnlink(int dirFd, const char *name, bool unlinked) override
    {
        if (unlinked)
            ++m_report.shreddedFiles;
        else
            overwrittenKept(dirFd, name);
    }

    void leftInPlace(int dirFd, const char *name, SafeRemover::LeftBecause why) override
    {
        const Untouched reason = why == SafeRemover::LeftBecause::otherMount ? Untouched::otherMount
                                 : why == SafeRemover::LeftBecause::changed  ? Untouched::changed
                                                                              : Untouched::unreadable;
        // A file left whole counts as a file; a folder left whole only says why.
        struct stat st;
        if (qstrcmp(name, ".") != 0 && ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            untouchedFile(reason);
        else
            noteReason(reason);
    }

private:
    void overwrittenKept(int dirFd, const char *name)
    {
        ++m_report.overwrittenFiles;
        if (m_report.keptPath.isEmpty())
            m_report.keptPath = pathOf(dirFd, name);
    }
    void untouchedFile(Untouched why)
    {
        ++m_report.untouchedFiles;
        noteReason(why);
    }
    void noteReason(Untouched why)
    {
        if (m_report.reason == Untouched::none)
            m_report.reason = why;
    }

    ItemReport &m_report;
};

// A whole item left as it was.
void refuse(ItemReport &report, Untouched why, bool isFolder)
{
    report.reason = why;
    report.untouchedFiles = isFolder || why == Untouched::missing ? 0 : 1;
}

// Erases and removes one item, pinned by its folder's descriptor. A file
// that could not be overwritten stays where it is (so the user can see it
// and try again), and so does every folder above it.
void shredOne(const QByteArray &path, const QUrl &item, const Gate &gate, ItemReport &report, qint64 &size)
{
    // A folder refused whole counts no files: they were never looked at.
    struct stat st;
    const bool looksLikeFolder = ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    const CanonicalForm canonical = canonicalForm(QFile::decodeName(path));
    if (canonical.text.isEmpty())
        return refuse(report, Untouched::refused, looksLikeFolder);
    const QUrl judged = QUrl::fromLocalFile(canonical.text);
    if (!gate || !gate(judged == item ? item : judged))
        return refuse(report, Untouched::refused, looksLikeFolder);
    SafeRemover::PinnedItem pinned;
    switch (SafeRemover::pin(canonical.bytes, pinned)) {
    case SafeRemover::PinStatus::pinned:
        break;
    case SafeRemover::PinStatus::missing:
        return refuse(report, Untouched::missing, false);
    case SafeRemover::PinStatus::unreachable:
        return refuse(report, Untouched::unreadable, looksLikeFolder);
    case SafeRemover::PinStatus::refused:
        return refuse(report, Untouched::refused, looksLikeFolder);
    }
    const bool isFolder = S_ISDIR(pinned.item.st_mode);
    if (S_ISLNK(pinned.item.st_mode))
        return refuse(report, Untouched::refused, false);
    const quint64 mount = SafeRemover::mountIdAt(pinned.parent.fd(), pinned.name.constData());
    if (mount != 0 && pinned.parentIdentity.mountId != 0 && mount != pinned.parentIdentity.mountId)
        return refuse(report, Untouched::otherMount, isFolder);
    if (!SafeRemover::isStillInPlace(pinned))
        return refuse(report, Untouched::changed, isFolder);
    size = FS::size(QUrl::fromLocalFile(canonical.text));
    ItemEraser eraser(report);
    report.removed = SafeRemover::removePermanently(pinned, eraser);
    // A file that is not regular (a pipe, a device node) has nothing to
    // overwrite and goes as it is.
    if (!isFolder && !S_ISREG(pinned.item.st_mode) && report.untouchedFiles == 0 && report.overwrittenFiles == 0) {
        if (report.removed)
            report.shreddedFiles = 1;
        else
            refuse(report, Untouched::notWritable, false);
    }
}

QString lastComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

Result performShred(const QList<QUrl> &items, const Gate &gate, const Progress &onProgress)
{
    Result result;
    const qsizetype total = std::max<qsizetype>(items.size(), 1);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QUrl &item = items[i];
        const QString localPath = localPathOf(item);
        QByteArray path = QFile::encodeName(localPath);
        // A folder URL may end in "/"; every other unclean form fails.
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        ItemReport report;
        report.url = item;
        struct stat st;
        const bool isLink = !path.isEmpty() && ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
        qint64 size = 0;
        if (!isCleanAbsolutePath(path) || isLink)
            refuse(report, Untouched::refused, false);
        else
            shredOne(path, item, gate, report, size);
        if (report.isShredded()) {
            ++result.shredded;
            result.freedBytes += size;
        } else {
            result.failed.append(item);
        }
        result.items.append(report);
        if (onProgress)
            onProgress(double(i + 1) / double(total), lastComponent(localPath));
    }
    return result;
}

QFuture<Result> shred(QList<QUrl> items, Gate gate, Progress onProgress)
{
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [items = std::move(items), gate = std::move(gate), onProgress = std::move(onProgress)] {
                                 return performShred(items, gate, onProgress);
                             });
}

} // namespace Nimbral::SecureEraser
