#include "Support/FS.h"

#include "Platform/CanonicalPath.h"

#include <QFile>

#include <cstring>
#include <functional>
#include <unordered_map>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

struct Tally {
    dev_t device = 0;
    qint64 total = 0;
    std::unordered_map<FileKey, Linked, FileKeyHash> linked;
};

void addTree(int folderFd, Tally &tally);

// A sub-folder, only while it lies on the file system sized (a removal
// never crosses into another).
void addFolder(int dfd, const char *name, Tally &tally)
{
    const int child = ::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0)
        return;
    struct stat st;
    if (::fstat(child, &st) != 0 || st.st_dev != tally.device) {
        ::close(child);
        return;
    }
    addTree(child, tally);
}

// Sums st_blocks of the regular files below an open folder, which it closes.
// Folders and links are known from the listing, so only regular files (and
// entries of unknown type) cost a stat. A file with several names waits in
// the tally until every name is met.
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
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            const qint64 bytes = qint64(st.st_blocks) * 512;
            if (st.st_nlink <= 1) {
                tally.total += bytes;
                continue;
            }
            Linked &file = tally.linked[FileKey{st.st_dev, st.st_ino}];
            file.bytes = bytes;
            file.links = st.st_nlink;
            ++file.seen;
        } else if (S_ISDIR(st.st_mode)) {
            addFolder(dfd, e->d_name, tally);
        }
    }
    ::closedir(dir);
}

// What leaves the disk when the folder goes: each file once however many
// names it has inside, and a file that also has a name outside not at all.
qint64 treeSize(int folderFd)
{
    struct stat st;
    if (::fstat(folderFd, &st) != 0) {
        ::close(folderFd);
        return 0;
    }
    Tally tally;
    tally.device = st.st_dev;
    addTree(folderFd, tally);
    for (const auto &[key, file] : tally.linked) {
        if (file.seen >= file.links)
            tally.total += file.bytes;
    }
    return tally.total;
}

} // namespace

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

qint64 size(const QUrl &url)
{
    const QString path = localPathOf(url);
    if (path.isEmpty())
        return 0;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st;
    if (::lstat(encoded.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return 0;
    if (S_ISDIR(st.st_mode)) {
        const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        return fd < 0 ? 0 : treeSize(fd);
    }
    return qint64(st.st_blocks) * 512;
}

} // namespace Nimbral::FS
