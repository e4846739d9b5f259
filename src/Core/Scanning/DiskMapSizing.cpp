#include "Scanning/DiskMapSizing.h"

#include "Platform/CanonicalPath.h"
#include "Scanning/TreeWalk.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral::DiskMapSizing {

QList<Child> listChildren(const QString &folder)
{
    QList<Child> children;
    QString base = folder;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return children;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return children;
    }
    const QString prefix = base == QLatin1String("/") ? base : base + QLatin1Char('/');
    while (const dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        if (e->d_type == DT_LNK)
            continue;
        const QByteArray raw(name);
        // A name that is not exact text would come back as another name.
        if (!isExactText(raw))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0 || S_ISLNK(st.st_mode))
            continue;
        Child child;
        child.name = QFile::decodeName(raw);
        child.path = prefix + child.name;
        child.isDirectory = S_ISDIR(st.st_mode);
        child.size = !child.isDirectory && S_ISREG(st.st_mode) ? qint64(st.st_blocks) * 512 : 0;
        children.append(child);
    }
    ::closedir(dir);
    return children;
}

qint64 folderSize(const QString &path, const FileSystemKind::Check &holdsLocalFiles, const std::atomic<bool> *stop)
{
    if (holdsLocalFiles && !holdsLocalFiles(path))
        return 0;
    return allocatedTreeSize(path, stop);
}

} // namespace Nimbral::DiskMapSizing
