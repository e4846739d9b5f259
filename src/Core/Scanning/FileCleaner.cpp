#include "Scanning/FileCleaner.h"

#include "Platform/CanonicalPath.h"
#include "Platform/UserLocations.h"
#include "Safety/PathSafety.h"
#include "Support/WorkerPools.h"

#include <QFile>
#include <QtConcurrent>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral {

namespace {

// Removes the contents of an open folder (which it closes), never following
// links: every step is relative to a folder already opened without following.
bool removeContents(int folderFd)
{
    DIR *dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return false;
    }
    const int dfd = ::dirfd(dir);
    bool ok = true;
    while (const dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        struct stat st;
        if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int child = ::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !removeContents(child) || ::unlinkat(dfd, name, AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(dfd, name, 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

bool removePermanently(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool emptied = removeContents(fd);
    return ::rmdir(path.constData()) == 0 && emptied;
}

// An entry directly in the XDG Trash has a record beside it; it goes too.
void removeTrashRecord(const QString &itemPath)
{
    const UserLocations &locations = UserLocations::shared();
    const qsizetype slash = itemPath.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return;
    const QString filesFolder = canonicalPath(locations.xdgTrashFiles());
    if (filesFolder.isEmpty() || canonicalPath(itemPath.left(slash)) != filesFolder)
        return;
    const QByteArray record = QFile::encodeName(canonicalPath(locations.xdgTrashInfo())) + '/'
                              + QFile::encodeName(itemPath.mid(slash + 1)) + ".trashinfo";
    struct stat st;
    if (::lstat(record.constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(record.constData());
}

bool isOrMakeFolder(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 && ::mkdir(path.constData(), 0700) != 0)
        return false;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// QFile::moveToTrash falls back to "files" and "info" under the current
// folder when it cannot set up the home Trash, so the home Trash must be
// sound before it is asked, and a result outside any Trash is undone.
bool moveToTrash(const QString &path)
{
    const UserLocations &locations = UserLocations::shared();
    const QByteArray root = QFile::encodeName(locations.dataHome + QStringLiteral("/Trash"));
    if (!isOrMakeFolder(root) || !isOrMakeFolder(root + "/files") || !isOrMakeFolder(root + "/info"))
        return false;
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash))
        return false;
    if (inTrash.startsWith(QLatin1Char('/')))
        return true;
    ::rename(QFile::encodeName(inTrash).constData(), QFile::encodeName(path).constData());
    return false;
}

bool removeItem(const QString &path, DeletionMethod method, const QUrl &url)
{
    // Items already in the Trash are emptied: moving them there again would
    // free nothing.
    if (method == DeletionMethod::deletePermanently || PathSafety::isInsideUserTrash(url)) {
        if (!removePermanently(QFile::encodeName(path)))
            return false;
        removeTrashRecord(path);
        return true;
    }
    return moveToTrash(path);
}

} // namespace

bool FileCleaner::defaultGate(const QUrl &url)
{
    return PathSafety::isDeletable(url) || PathSafety::isDownloadsItemDeletable(url);
}

CleanResult FileCleaner::performClean(const QList<CleanableItem> &items, DeletionMethod method,
                                      const DeletionGate &gate, const CleanProgressCallback &onProgress)
{
    const DeletionGate allows = gate ? gate : DeletionGate(&FileCleaner::defaultGate);
    CleanResult result;
    const double d = double(std::max<qsizetype>(items.size(), 1));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const CleanableItem &item = items.at(i);
        const QUrl &url = item.url;
        const QString path = localPathOf(url);
        const QByteArray encoded = QFile::encodeName(path);
        struct stat st;
        if (!allows(url)) {
            result.rejected.append(url);
        } else if (path.isEmpty() || ::stat(encoded.constData(), &st) != 0) {
            // Gone since the scan: counted nowhere.
        } else if ((::lstat(encoded.constData(), &st) == 0 && S_ISLNK(st.st_mode)) || !allows(url)) {
            result.rejected.append(url);
        } else if (removeItem(path, method, url)) {
            result.freedBytes += item.size;
            ++result.deletedCount;
        } else {
            result.failed.append(url);
        }
        if (onProgress)
            onProgress(double(i + 1) / d, item.name);
    }
    return result;
}

QFuture<CleanResult> FileCleaner::clean(const QList<CleanableItem> &items, DeletionMethod method,
                                        DeletionGate gate, CleanProgressCallback onProgress) const
{
    return QtConcurrent::run(WorkerPools::cleans(), [items, method, gate, onProgress] {
        return performClean(items, method, gate, onProgress);
    });
}

} // namespace Nimbral
