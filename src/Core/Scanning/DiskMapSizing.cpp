#include "Scanning/DiskMapSizing.h"

#include "Platform/CanonicalPath.h"
#include "Platform/MountTable.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <set>
#include <utility>
#include <vector>

namespace Nimbral::DiskMapSizing {

namespace {

using Identity = std::pair<quint64, quint64>;

bool look(int folderFd, const char *name, struct statx &st)
{
    return ::statx(folderFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT,
                   STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_BLOCKS | STATX_MNT_ID, &st)
        == 0;
}

quint64 deviceOf(const struct statx &st)
{
    return quint64(makedev(st.stx_dev_major, st.stx_dev_minor));
}

Identity identityOf(const struct statx &st)
{
    return {deviceOf(st), st.stx_ino};
}

bool isMountRoot(const struct statx &st)
{
    return (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

qint64 blockBytes(const struct statx &st)
{
    return qint64(st.stx_blocks) * 512;
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The folder `name` of `parentFd`, only while it is still the one looked at
// (one swapped for a link fails on O_NOFOLLOW, one swapped for another
// folder on the identity).
DIR *openFolder(int parentFd, const char *name, const struct statx &seen)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct statx now;
    const bool same = fd >= 0 && ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO, &now) == 0
        && identityOf(now) == identityOf(seen);
    DIR *dir = same ? ::fdopendir(fd) : nullptr;
    if (!dir && fd >= 0)
        ::close(fd);
    return dir;
}

// A file bound over a name shows the very file (device and inode) of its
// source, which, having one name, is counted with its folder's own bytes:
// only the mount table tells whether that source lies in the folder mapped,
// where the map counts it already. Looked up once, when a file mount is met.
class BoundSources {
public:
    // `mappedFd`: the folder mapped, open.
    explicit BoundSources(int mappedFd) : m_mappedFd(mappedFd) {}

    bool liesInMap(const struct statx &file)
    {
        if (!m_looked) {
            m_looked = true;
            m_mounts = MountTable::read();
            struct statx own;
            if (::statx(m_mappedFd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_MNT_ID, &own) == 0
                && (own.stx_mask & STATX_MNT_ID)) {
                m_device = deviceOf(own);
                if (const auto mount = MountTable::find(m_mounts, own.stx_mnt_id))
                    m_mapped = MountTable::inFileSystem(*mount, MountTable::pathOf(m_mappedFd));
            }
        }
        if (m_mapped.isEmpty() || !(file.stx_mask & STATX_MNT_ID) || deviceOf(file) != m_device)
            return false;
        const auto bound = MountTable::find(m_mounts, file.stx_mnt_id);
        if (!bound)
            return false;
        return m_mapped == "/" ? bound->root.startsWith('/')
                               : bound->root.startsWith(m_mapped + '/');
    }

private:
    int m_mappedFd;
    bool m_looked = false;
    QList<MountTable::Mount> m_mounts;
    quint64 m_device = 0;
    QByteArray m_mapped; // the folder mapped, from the top of its file system
};

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QList<Child> listChildren(const QString &folder)
{
    QList<Child> children;
    const QString base = withoutTrailingSlashes(folder);
    const int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return children;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return children;
    }
    const QString prefix = base == QLatin1String("/") ? base : base + QLatin1Char('/');
    BoundSources bound(::dirfd(dir));
    while (const dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (isDotOrDotDot(name) || e->d_type == DT_LNK)
            continue;
        const QByteArray raw(name);
        // A name that is not exact text would come back as another name.
        if (!isExactText(raw))
            continue;
        struct statx st;
        if (!look(::dirfd(dir), name, st) || S_ISLNK(st.stx_mode))
            continue;
        Child child;
        child.name = QFile::decodeName(raw);
        child.path = prefix + child.name;
        child.isDirectory = S_ISDIR(st.stx_mode);
        if (!child.isDirectory) {
            child.size = S_ISREG(st.stx_mode) ? blockBytes(st) : 0;
            child.device = deviceOf(st);
            child.inode = st.stx_ino;
            child.isMount = isMountRoot(st);
            child.isShared = st.stx_nlink > 1 || child.isMount;
            // Its source is counted where it lies in the folder.
            if (child.isMount && bound.liesInMap(st)) {
                child.size = 0;
                child.isShared = false;
            }
        }
        children.append(child);
    }
    ::closedir(dir);
    return children;
}

Tally fileTally(const Child &child)
{
    if (!child.isShared)
        return Tally(child.size);
    Tally tally;
    tally.pieces.append({child.device, child.inode, child.size, child.isMount});
    return tally;
}

Tally folderTally(const QString &path, const FileSystemKind::Check &holdsLocalFiles, const std::atomic<bool> *stop)
{
    Tally tally;
    if (holdsLocalFiles && !holdsLocalFiles(path))
        return tally;
    const QString clean = withoutTrailingSlashes(path);
    struct statx top;
    if (!look(AT_FDCWD, QFile::encodeName(clean).constData(), top) || !S_ISDIR(top.stx_mode))
        return tally;
    DIR *topDir = openFolder(AT_FDCWD, QFile::encodeName(clean).constData(), top);
    if (!topDir)
        return tally;
    const quint64 device = deviceOf(top);

    // Each folder is walked once: a mount that shows one again (or shows the
    // mapped folder, or one above it) ends there instead of going round.
    std::set<Identity> walked{identityOf(top)};
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    struct statx above;
    if (slash >= 0 && look(AT_FDCWD, QFile::encodeName(slash == 0 ? QStringLiteral("/") : clean.left(slash)).constData(), above))
        walked.insert(identityOf(above));

    struct Frame {
        DIR *dir;
        qsizetype piece; // the folder's own piece
        bool behindMount;
    };
    // The folder mapped is the one `path` lies in.
    const int mappedFd = ::openat(::dirfd(topDir), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    BoundSources bound(mappedFd);
    const bool topMounted = isMountRoot(top);
    tally.pieces.append({device, top.stx_ino, blockBytes(top), topMounted});
    std::vector<Frame> stack{{topDir, 0, topMounted}};
    while (!stack.empty()) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        const Frame frame = stack.back();
        const dirent *e = ::readdir(frame.dir);
        if (!e) {
            ::closedir(frame.dir);
            stack.pop_back();
            continue;
        }
        const char *name = e->d_name;
        struct statx st;
        if (isDotOrDotDot(name) || !look(::dirfd(frame.dir), name, st))
            continue;
        const bool mount = isMountRoot(st);
        if (S_ISDIR(st.stx_mode)) {
            // Another file system is not this one's space.
            if (deviceOf(st) != device || !walked.insert(identityOf(st)).second)
                continue;
            DIR *child = openFolder(::dirfd(frame.dir), name, st);
            if (!child)
                continue;
            const bool behind = frame.behindMount || mount;
            tally.pieces.append({device, st.stx_ino, blockBytes(st), behind});
            stack.push_back({child, tally.pieces.size() - 1, behind});
        } else if (mount && bound.liesInMap(st)) {
            continue; // counted where its source lies
        } else if (st.stx_nlink > 1 || mount) {
            tally.pieces.append({deviceOf(st), st.stx_ino, blockBytes(st), frame.behindMount || mount});
        } else {
            tally.pieces[frame.piece].bytes += blockBytes(st);
        }
    }
    for (const Frame &frame : stack)
        ::closedir(frame.dir);
    if (mappedFd >= 0)
        ::close(mappedFd);
    return tally;
}

QList<qint64> attribute(const QList<Tally> &tallies)
{
    QList<qint64> sizes(tallies.size(), 0);
    QSet<Identity> counted;
    // The map's own places first: a mount that shows what they hold adds
    // nothing, wherever it is listed.
    for (const bool throughMounts : {false, true}) {
        for (qsizetype i = 0; i < tallies.size(); ++i) {
            if (!throughMounts)
                sizes[i] += tallies[i].bytes;
            for (const Piece &piece : tallies[i].pieces) {
                const Identity identity{piece.device, piece.inode};
                if (piece.behindMount == throughMounts && !counted.contains(identity)) {
                    counted.insert(identity);
                    sizes[i] += piece.bytes;
                }
            }
        }
    }
    return sizes;
}

qint64 folderSize(const QString &path, const FileSystemKind::Check &holdsLocalFiles, const std::atomic<bool> *stop)
{
    return attribute({folderTally(path, holdsLocalFiles, stop)}).constFirst();
}

} // namespace Nimbral::DiskMapSizing
