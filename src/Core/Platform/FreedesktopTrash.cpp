#include "Platform/FreedesktopTrash.h"

#include "Platform/CanonicalPath.h"
#include "Platform/UserLocations.h"

#include <QFile>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <cstdio>
#include <unistd.h>

namespace Nimbral::FreedesktopTrash {

namespace {

using SafeRemover::PinnedItem;

const QByteArray kInfoSuffix = ".trashinfo";

struct TrashFolders {
    DirectoryHandle files;
    DirectoryHandle info;
    QByteArray topFolder; // empty for the home Trash, whose records hold absolute paths
};

QByteArray parentPathOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray homeTrashPath()
{
    const QString dataHome = canonicalPath(UserLocations::shared().dataHome);
    return dataHome.isEmpty() ? QByteArray() : QFile::encodeName(dataHome) + "/Trash";
}

// A Trash folder must be a real folder of this user, never a link.
bool isOwnFolder(const DirectoryHandle &folder)
{
    struct stat st;
    return folder.isValid() && ::fstat(folder.fd(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

std::optional<TrashFolders> openTrash(DirectoryHandle trash, QByteArray topFolder, bool create)
{
    if (!isOwnFolder(trash))
        return std::nullopt;
    TrashFolders folders;
    folders.files = create ? trash.childMaking("files", 0700) : trash.child("files");
    folders.info = create ? trash.childMaking("info", 0700) : trash.child("info");
    if (!isOwnFolder(folders.files) || !isOwnFolder(folders.info))
        return std::nullopt;
    folders.topFolder = std::move(topFolder);
    return folders;
}

// Opens a folder by its clean path, creating what is missing of it.
DirectoryHandle openMaking(const QByteArray &path)
{
    DirectoryHandle existing = DirectoryHandle::openNoFollow(path);
    if (existing.isValid() || errno != ENOENT)
        return existing;
    DirectoryHandle current = DirectoryHandle::openNoFollow("/");
    for (const QByteArray &piece : path.mid(1).split('/')) {
        if (!current.isValid())
            return {};
        current = current.childMaking(piece.constData(), 0700);
    }
    return current;
}

// The folder that is, or would hold, `path`: its nearest existing ancestor.
std::optional<DirectoryHandle::Identity> nearestFolderIdentity(QByteArray path)
{
    while (!path.isEmpty()) {
        const DirectoryHandle folder = DirectoryHandle::openNoFollow(path);
        if (folder.isValid())
            return folder.identity();
        if (errno != ENOENT || path == "/")
            return std::nullopt;
        path = parentPathOf(path);
    }
    return std::nullopt;
}

std::optional<TrashFolders> homeTrash(bool create)
{
    const QByteArray path = homeTrashPath();
    if (path.isEmpty())
        return std::nullopt;
    return openTrash(create ? openMaking(path) : DirectoryHandle::openNoFollow(path), {}, create);
}


// The Trash of the mount the item lies on: "$topdir/.Trash/$uid" when the
// administrator made a sticky ".Trash" there, else "$topdir/.Trash-$uid".
std::optional<TrashFolders> mountTrash(const PinnedItem &item)
{
    QByteArray top = item.parentPath;
    while (top != "/") {
        const QByteArray up = parentPathOf(top);
        const auto id = DirectoryHandle::openNoFollow(up).identity();
        if (!id || !id->isSameMount(item.parentIdentity))
            break;
        top = up;
    }
    const DirectoryHandle topFolder = DirectoryHandle::openNoFollow(top);
    const auto topId = topFolder.identity();
    if (!topId || !topId->isSameMount(item.parentIdentity))
        return std::nullopt;
    const QByteArray uid = QByteArray::number(::geteuid());
    struct stat shared;
    if (::fstatat(topFolder.fd(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode)
        && (shared.st_mode & S_ISVTX)) {
        if (auto folders = openTrash(topFolder.child(".Trash").childMaking(uid.constData(), 0700), top, true))
            return folders;
    }
    return openTrash(topFolder.childMaking((".Trash-" + uid).constData(), 0700), top, true);
}

// A name for the Trash that stays within the file system's name limit once
// the record's suffix is added; cut on a character boundary.
QByteArray trashName(const QByteArray &name, int attempt)
{
    const QByteArray suffix = attempt > 1 ? "." + QByteArray::number(attempt) : QByteArray();
    const qsizetype room = NAME_MAX - kInfoSuffix.size() - suffix.size();
    qsizetype keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() && (uchar(name.at(keep)) & 0xC0) == 0x80)
        --keep;
    return name.left(keep) + suffix;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Renames without ever replacing an entry already in the Trash.
bool renameNoReplace(int fromFd, const char *from, int toFd, const char *to)
{
    if (::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st;
    if (::fstatat(toFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFd, from, toFd, to) == 0;
}

} // namespace

QByteArray recordText(const QByteArray &originalPath, const QDateTime &when)
{
    // Formatted by hand: the locale-aware formatter costs more than the
    // record's write on a clean of many items.
    const QDate date = when.date();
    const QTime time = when.time();
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", date.year(), date.month(), date.day(),
                  time.hour(), time.minute(), time.second());
    return "[Trash Info]\nPath=" + originalPath.toPercentEncoding("/") + "\nDeletionDate=" + stamp + "\n";
}

namespace {

// Reserves a name with the record first, then renames the item in under it.
bool moveInto(const TrashFolders &folders, const PinnedItem &item, const QDateTime &when)
{
    QByteArray original = item.path();
    if (!folders.topFolder.isEmpty())
        original = original.mid(folders.topFolder == "/" ? 1 : folders.topFolder.size() + 1);
    const QByteArray record = recordText(original, when);
    for (int attempt = 1; attempt < 100000; ++attempt) {
        const QByteArray name = trashName(item.name, attempt);
        const QByteArray infoName = name + kInfoSuffix;
        // The record is made first and exclusively: it reserves the name.
        const int fd = ::openat(folders.info.fd(), infoName.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = writeAll(fd, record);
        ::close(fd);
        if (written && renameNoReplace(item.parent.fd(), item.name.constData(), folders.files.fd(), name.constData())) {
            // The name may have been given to something else just before the
            // move; then that goes back and the move fails.
            struct stat moved;
            if (::fstatat(folders.files.fd(), name.constData(), &moved, AT_SYMLINK_NOFOLLOW) == 0
                && moved.st_dev == item.item.st_dev && moved.st_ino == item.item.st_ino)
                return true;
            renameNoReplace(folders.files.fd(), name.constData(), item.parent.fd(), item.name.constData());
            ::unlinkat(folders.info.fd(), infoName.constData(), 0);
            return false;
        }
        const int error = written ? errno : EIO;
        ::unlinkat(folders.info.fd(), infoName.constData(), 0);
        if (error != EEXIST)
            return false;
    }
    return false;
}

} // namespace

struct Session::Home {
    bool looked = false;
    std::optional<DirectoryHandle::Identity> mount;
    std::optional<TrashFolders> folders;
};

Session::Session() : m_home(std::make_unique<Home>()) {}
Session::~Session() = default;

bool Session::put(const PinnedItem &item, const QDateTime &when)
{
    if (!m_home->looked) {
        m_home->mount = nearestFolderIdentity(homeTrashPath());
        m_home->looked = true;
    }
    if (!m_home->mount)
        return false;
    // Items on the home Trash's own mount go there or nowhere.
    if (m_home->mount->isSameMount(item.parentIdentity)) {
        if (!m_home->folders)
            m_home->folders = homeTrash(true);
        return m_home->folders && moveInto(*m_home->folders, item, when);
    }
    const std::optional<TrashFolders> trash = mountTrash(item);
    return trash && moveInto(*trash, item, when);
}

bool moveToTrash(const PinnedItem &item, const QDateTime &when)
{
    return Session().put(item, when);
}

void removeRecordOf(const PinnedItem &item)
{
    const std::optional<TrashFolders> trash = homeTrash(false);
    if (!trash || trash->files.identity() != item.parentIdentity)
        return;
    const QByteArray infoName = item.name + kInfoSuffix;
    struct stat st;
    if (::fstatat(trash->info.fd(), infoName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(trash->info.fd(), infoName.constData(), 0);
}

} // namespace Nimbral::FreedesktopTrash
