#include "Support/FS.h"

#include "Platform/CanonicalPath.h"

#include <QFile>
#include <QSet>

#include <cstring>
#include <functional>
#include <unordered_map>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Nimbral::FS {

namespace {

enum class DirFlag { no, yes, unknown };

struct Entry {
    QString path;
    DirFlag isDir;
};

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

QList<Entry> listFolder(const QUrl &folder, bool skipsHidden, bool keepsLinks = false)
{
    QList<Entry> entries;
    QString base = localPathOf(folder);
    if (base.isEmpty())
        return entries;
    const int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return entries;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return entries;
    }
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString prefix = base == QLatin1String("/") ? base : base + QLatin1Char('/');
    while (const dirent *e = ::readdir(dir)) {
        if (isDotOrDotDot(e->d_name) || (skipsHidden && e->d_name[0] == '.'))
            continue;
        const QByteArray name(e->d_name);
        // A name that is not exact text would come back as another name.
        if (!isExactText(name))
            continue;
        DirFlag isDir = DirFlag::unknown;
        switch (e->d_type) {
        case DT_LNK:
            if (!keepsLinks)
                continue;
            isDir = DirFlag::no;
            break;
        case DT_DIR:
            isDir = DirFlag::yes;
            break;
        case DT_UNKNOWN: {
            struct stat st;
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISLNK(st.st_mode) && !keepsLinks)
                    continue;
                isDir = S_ISDIR(st.st_mode) ? DirFlag::yes : DirFlag::no;
            }
            break;
        }
        default:
            isDir = DirFlag::no;
            break;
        }
        entries.append({prefix + QFile::decodeName(name), isDir});
    }
    ::closedir(dir);
    return entries;
}

// A file with several names, as far as the names met so far tell.
struct Linked {
    qint64 bytes = 0;
    nlink_t links = 0;
    nlink_t seen = 0;
};

struct FileKey {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FileKey &, const FileKey &) = default;
};

struct FileKeyHash {
    size_t operator()(const FileKey &key) const noexcept
    {
        return std::hash<ino_t>()(key.inode) ^ (std::hash<dev_t>()(key.device) << 1);
    }
};

// Where an entry lies: its device and, where the kernel tells, its mount.
struct Place {
    dev_t device = 0;
    quint64 mountId = 0; // 0 where not reported
};

// The remover's rule: the same device and, where both are known, the same
// mount (a bind mount of the same file system is another mount).
bool isSameMount(const Place &a, const Place &b)
{
    return a.device == b.device && (a.mountId == 0 || b.mountId == 0 || a.mountId == b.mountId);
}

bool lookAtPlace(int dfd, const char *name, struct stat &st, Place &place)
{
    quint64 mountId = 0;
    if (!lookAt(dfd, name, st, mountId))
        return false;
    place = {st.st_dev, mountId};
    return true;
}

struct Tally {
    Place root;
    qint64 total = 0;
    std::unordered_map<FileKey, Linked, FileKeyHash> linked;
};

void addTree(int folderFd, Tally &tally);

// A sub-folder, only while it lies on the mount sized (a removal never
// crosses into another, nor into a bind mount of the same file system).
void addFolder(int dfd, const char *name, Tally &tally)
{
    const int child = ::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0)
        return;
    struct stat st;
    Place place;
    if (!lookAtPlace(child, "", st, place) || !isSameMount(place, tally.root)) {
        ::close(child);
        return;
    }
    addTree(child, tally);
}

void addFile(const struct stat &st, Tally &tally)
{
    const qint64 bytes = qint64(st.st_blocks) * 512;
    if (st.st_nlink <= 1) {
        tally.total += bytes;
        return;
    }
    Linked &file = tally.linked[FileKey{st.st_dev, st.st_ino}];
    file.bytes = bytes;
    file.links = st.st_nlink;
    ++file.seen;
}

// Sums st_blocks of the regular files below an open folder, which it closes.
// Folders are known from the listing; every other entry costs a look, which
// also tells its mount (a file can be bind-mounted over a name too). A file
// with several names waits in the tally until every name is met.
void addTree(int folderFd, Tally &tally)
{
    DIR *dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return;
    }
    const int dfd = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
        if (isDotOrDotDot(e->d_name))
            continue;
        const unsigned char type = e->d_type;
        if (type == DT_DIR) {
            addFolder(dfd, e->d_name, tally);
            continue;
        }
        if (type != DT_REG && type != DT_UNKNOWN)
            continue;
        struct stat st;
        Place place;
        if (!lookAtPlace(dfd, e->d_name, st, place))
            continue;
        if (S_ISREG(st.st_mode)) {
            if (isSameMount(place, tally.root))
                addFile(st, tally);
        } else if (S_ISDIR(st.st_mode)) {
            addFolder(dfd, e->d_name, tally);
        }
    }
    ::closedir(dir);
}

// Files of several names met so far: a whole one counts, the rest are shared.
void settle(Tally &tally, Footprint &out, SeveralNames rule)
{
    out.size = tally.total;
    for (const auto &[key, file] : tally.linked) {
        if (rule == SeveralNames::withAllNames && file.seen >= file.links)
            out.size += file.bytes;
        else
            out.shared.append({quint64(key.device), quint64(key.inode), file.bytes, quint64(file.links),
                               quint64(file.seen)});
    }
}

// Adds the item at `path` to the tally: nothing for a link or a mount point
// (the remover leaves both), its blocks for a file, its tree for a folder.
void addItem(const QString &path, Tally &tally)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st;
    Place place;
    if (!lookAtPlace(AT_FDCWD, encoded.constData(), st, place) || S_ISLNK(st.st_mode))
        return;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 || path.size() > 1) {
        const QByteArray parent = slash > 0 ? QFile::encodeName(path.left(slash)) : QByteArray("/");
        const int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat parentSt;
        Place parentPlace;
        const bool same
            = parentFd >= 0 && lookAtPlace(parentFd, "", parentSt, parentPlace) && isSameMount(place, parentPlace);
        if (parentFd >= 0)
            ::close(parentFd);
        if (!same)
            return;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (S_ISREG(st.st_mode)) {
            tally.root = place;
            addFile(st, tally);
        }
        return;
    }
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // Sized as it is now: a folder swapped in since the look is its own root.
    if (!lookAtPlace(fd, "", st, tally.root)) {
        ::close(fd);
        return;
    }
    addTree(fd, tally);
}

} // namespace

bool lookAt(int dirFd, const char *name, struct stat &st, quint64 &mountId)
{
    struct statx stx {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_MNT_ID, &stx) != 0)
        return false;
    st = {};
    st.st_dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    st.st_ino = ino_t(stx.stx_ino);
    st.st_mode = mode_t(stx.stx_mode);
    st.st_nlink = nlink_t(stx.stx_nlink);
    st.st_uid = stx.stx_uid;
    st.st_gid = stx.stx_gid;
    st.st_size = off_t(stx.stx_size);
    st.st_blocks = blkcnt_t(stx.stx_blocks);
    st.st_atim = {stx.stx_atime.tv_sec, stx.stx_atime.tv_nsec};
    st.st_mtim = {stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec};
    st.st_ctim = {stx.stx_ctime.tv_sec, stx.stx_ctime.tv_nsec};
    mountId = (stx.stx_mask & STATX_MNT_ID) ? quint64(stx.stx_mnt_id) : 0;
    return true;
}

QList<QUrl> children(const QUrl &folder, bool skipsHidden)
{
    QList<QUrl> urls;
    for (const Entry &entry : listFolder(folder, skipsHidden))
        urls.append(QUrl::fromLocalFile(entry.path));
    return urls;
}

QList<QUrl> entries(const QUrl &folder)
{
    QList<QUrl> urls;
    for (const Entry &entry : listFolder(folder, false, true))
        urls.append(QUrl::fromLocalFile(entry.path));
    return urls;
}

QList<QUrl> childDirectories(const QUrl &folder)
{
    QList<QUrl> urls;
    for (const Entry &entry : listFolder(folder, false)) {
        if (entry.isDir == DirFlag::yes)
            urls.append(QUrl::fromLocalFile(entry.path));
    }
    return urls;
}

Footprint footprint(const QUrl &url, SeveralNames rule)
{
    Footprint out;
    const QString path = localPathOf(url);
    if (path.isEmpty())
        return out;
    Tally tally;
    addItem(path, tally);
    settle(tally, out, rule);
    return out;
}

qint64 size(const QUrl &url)
{
    return footprint(url).size;
}

Footprint footprint(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        const QString path = localPathOf(url);
        if (!path.isEmpty())
            paths.append(path);
    }
    // Shorter first: a folder is met before what lies inside it.
    std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    QSet<QString> taken;
    QList<Footprint> footprints;
    for (const QString &path : paths) {
        bool inside = taken.contains(path);
        for (qsizetype slash = path.lastIndexOf(QLatin1Char('/')); !inside && slash >= 0;
             slash = slash > 0 ? path.lastIndexOf(QLatin1Char('/'), slash - 1) : -1)
            inside = taken.contains(slash == 0 ? QStringLiteral("/") : path.left(slash));
        if (inside)
            continue;
        taken.insert(path);
        footprints.append(footprint(QUrl::fromLocalFile(path)));
    }
    return together(footprints);
}

qint64 freedBy(const QList<QUrl> &urls)
{
    return footprint(urls).size;
}

} // namespace Nimbral::FS
