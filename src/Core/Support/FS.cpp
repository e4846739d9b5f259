#include "Support/FS.h"

#include "Platform/CanonicalPath.h"

#include <QFile>

#include <cstring>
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

// Sums st_blocks of the regular files below an open folder, which it closes.
// Folders and links are known from the listing, so only regular files (and
// entries of unknown type) cost a stat.
qint64 treeSize(int folderFd)
{
    DIR *dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return 0;
    }
    const int dfd = ::dirfd(dir);
    qint64 total = 0;
    while (const dirent *e = ::readdir(dir)) {
        if (isDotOrDotDot(e->d_name))
            continue;
        const unsigned char type = e->d_type;
        if (type == DT_DIR) {
            const int child = ::openat(dfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                total += treeSize(child);
            continue;
        }
        if (type != DT_REG && type != DT_UNKNOWN)
            continue;
        struct stat st;
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            total += qint64(st.st_blocks) * 512;
        } else if (S_ISDIR(st.st_mode)) {
            const int child = ::openat(dfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                total += treeSize(child);
        }
    }
    ::closedir(dir);
    return total;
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
