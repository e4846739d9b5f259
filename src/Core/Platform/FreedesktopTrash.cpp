#include "Platform/FreedesktopTrash.h"

#include "Platform/CanonicalPath.h"
#include "Platform/MountTable.h"
#include "Platform/UserLocations.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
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
    const QString trash = UserLocations::shared().trashHome;
    const QString canonical = trash.isEmpty() ? QString() : canonicalPath(trash);
    return canonical.isEmpty() ? QByteArray() : QFile::encodeName(canonical);
}

// File systems the desktop keeps no Trash on: in memory, stacked, virtual.
bool isSystemFileSystem(const QByteArray &type)
{
    static const char *const types[] = {
        "tmpfs",     "ramfs",      "overlay",    "squashfs",   "proc",     "sysfs",   "devtmpfs",
        "devpts",    "cgroup",     "cgroup2",    "autofs",     "debugfs",  "tracefs", "securityfs",
        "pstore",    "bpf",        "configfs",   "fusectl",    "hugetlbfs", "mqueue", "binfmt_misc",
        "rpc_pipefs", "nsfs",      "efivarfs",   "selinuxfs",  "rootfs",   "nfsd",
    };
    return std::any_of(std::begin(types), std::end(types), [&](const char *t) { return type == t; });
}

// Where the desktop lists mounts (and so their Trash): removable media
// under /media and /run/media/<user>, and disks mounted in home outside its
// hidden folders.
bool isShownMountPoint(const QByteArray &point)
{
    if (point.startsWith("/media/"))
        return true;
    if (point.startsWith("/run/media/"))
        return true;
    const QByteArray home = QFile::encodeName(UserLocations::shared().home);
    if (home.isEmpty() || !point.startsWith(home + "/"))
        return false;
    for (const QByteArray &piece : point.mid(home.size() + 1).split('/')) {
        if (piece.startsWith('.'))
            return false;
    }
    return true;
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
std::optional<TrashFolders> mountTrash(const PinnedItem &item, const QByteArray &shownTop)
{
    QByteArray top = item.parentPath;
    while (top != "/") {
        const QByteArray up = parentPathOf(top);
        const auto id = DirectoryHandle::openNoFollow(up).identity();
        if (!id || !id->isSameMount(item.parentIdentity))
            break;
        top = up;
    }
    // The folder reached must be the mount's own top, as the mount table has it.
    if (top != shownTop)
        return std::nullopt;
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
                && moved.st_dev == item.item.st_dev && moved.st_ino == item.item.st_ino
                && (item.bornNs == 0 || SafeRemover::bornNsAt(folders.files.fd(), name.constData()) == item.bornNs))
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

std::optional<QByteArray> shownVolumeTop(quint64 mountId)
{
    if (mountId == 0)
        return std::nullopt;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "id parent major:minor root point options [optional...] - type source super"
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 7 || fields.at(0).toULongLong() != mountId)
            continue;
        const qsizetype dash = fields.indexOf("-", 6);
        if (dash < 0 || dash + 1 >= fields.size())
            return std::nullopt;
        // A bind mount (of a folder, not a file system's root) is not shown.
        if (MountTable::unescaped(fields.at(3)) != "/" || isSystemFileSystem(fields.at(dash + 1)))
            return std::nullopt;
        const QByteArray point = MountTable::unescaped(fields.at(4));
        if (!isShownMountPoint(point))
            return std::nullopt;
        return point;
    }
    return std::nullopt;
}

struct Session::Home {
    bool looked = false;
    std::optional<DirectoryHandle::Identity> mount;
    std::optional<dev_t> homeDevice;
    std::optional<TrashFolders> folders;
    // The home Trash as it was when the first emptied item's record was
    // removed: never made for that.
    bool emptiedLooked = false;
    std::optional<TrashFolders> emptied;
    std::optional<DirectoryHandle::Identity> emptiedFiles;
    std::optional<DirectoryHandle::Identity> emptiedInfo;
    QByteArray emptiedPath;
};

Session::Session() : m_home(std::make_unique<Home>()) {}
Session::~Session() = default;

bool Session::put(const PinnedItem &item, const QDateTime &when)
{
    return place(item, when).moved();
}

Placement Session::place(const PinnedItem &item, const QDateTime &when)
{
    if (!m_home->looked) {
        const QByteArray trash = homeTrashPath();
        if (!trash.isEmpty())
            m_home->mount = nearestFolderIdentity(trash);
        struct stat home;
        if (::stat(QFile::encodeName(UserLocations::shared().home).constData(), &home) == 0)
            m_home->homeDevice = home.st_dev;
        m_home->looked = true;
    }
    // Items on the home Trash's own mount go there or nowhere.
    if (m_home->mount && m_home->mount->isSameMount(item.parentIdentity)) {
        if (!m_home->folders)
            m_home->folders = homeTrash(true);
        return {m_home->folders && moveInto(*m_home->folders, item, when) ? Placement::home : Placement::failed, {}};
    }
    // The desktop sends what lies on home's file system to the home Trash
    // (another mount of it, a Trash on another disk: it cannot take it),
    // and anything else to its volume's Trash, where it shows one.
    if (!m_home->homeDevice || item.item.st_dev == *m_home->homeDevice
        || item.parentIdentity.device == *m_home->homeDevice)
        return {Placement::noTrash, {}};
    const std::optional<QByteArray> top = shownVolumeTop(item.parentIdentity.mountId);
    if (!top)
        return {Placement::noTrash, {}};
    const std::optional<TrashFolders> trash = mountTrash(item, *top);
    if (!trash)
        return {Placement::failed, {}};
    return {moveInto(*trash, item, when) ? Placement::volume : Placement::failed, *top};
}

bool moveToTrash(const PinnedItem &item, const QDateTime &when)
{
    return Session().put(item, when);
}

void removeRecordOf(const PinnedItem &item)
{
    Session().removeRecordOf(item);
}

bool Session::openEmptied()
{
    Home &home = *m_home;
    if (!home.emptiedLooked) {
        home.emptiedLooked = true;
        home.emptiedPath = homeTrashPath();
        home.emptied = home.emptiedPath.isEmpty() ? std::nullopt : homeTrash(false);
        if (home.emptied) {
            home.emptiedFiles = home.emptied->files.identity();
            home.emptiedInfo = home.emptied->info.identity();
        }
    }
    return home.emptied && home.emptiedFiles && home.emptiedInfo;
}

SafeRemover::PinStatus Session::pin(const QByteArray &path, PinnedItem &out)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && path.endsWith("/files/" + path.mid(slash + 1)) && openEmptied()
        && path.left(slash) == m_home->emptiedPath + "/files")
        return SafeRemover::pinBorrowing(m_home->emptied->files, *m_home->emptiedFiles, path.left(slash),
                                         path.mid(slash + 1), out);
    return SafeRemover::pin(path, out);
}

bool Session::isStillInPlace(const PinnedItem &item, bool goesForGood)
{
    Home &home = *m_home;
    if (!home.emptied || !home.emptiedFiles || item.parentIdentity != *home.emptiedFiles
        || item.parentPath != home.emptiedPath + "/files")
        return SafeRemover::isStillInPlace(item);
    // Moved, removed, or reached through a link since, the folder held open
    // reads under another name; one call where the walk down its path costs
    // three.
    char target[PATH_MAX];
    const ssize_t n = ::readlink(SafeRemover::descriptorPath(item.parent.fd()).constData(), target, sizeof target);
    if (n <= 0 || n >= qsizetype(sizeof target))
        return SafeRemover::isStillInPlace(item);
    // Going for good, the entry itself is checked where it is set aside.
    return QByteArrayView(target, n) == item.parentPath && (goesForGood || SafeRemover::isEntryStillInPlace(item));
}

void Session::removeRecordOf(const PinnedItem &item)
{
    Home &home = *m_home;
    if (!openEmptied() || *home.emptiedFiles != item.parentIdentity)
        return;
    const std::optional<TrashFolders> &trash = home.emptied;
    // Something put under the entry's name since has the record now.
    struct stat st;
    if (::fstatat(trash->files.fd(), item.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return;
    SafeRemover::PinnedItem record;
    if (SafeRemover::pinBorrowing(trash->info, *home.emptiedInfo, home.emptiedPath + "/info", item.name + kInfoSuffix,
                                  record)
            != SafeRemover::PinStatus::pinned
        || !S_ISREG(record.item.st_mode))
        return;
    // Set aside before it goes, as every removal for good.
    class Plain final : public SafeRemover::Observer {
    public:
        bool beforeUnlink(int, const char *, const struct stat &) override { return true; }
        bool looksAtFiles() const override { return false; }
    } plain;
    SafeRemover::removeForGood(record, plain);
}

} // namespace Nimbral::FreedesktopTrash
