#include "Platform/SafeRemover.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace Nimbral::SafeRemover {

namespace {

// Deeper folders than this are left in place (and the removal fails) rather
// than holding one descriptor per level beyond what a process may open.
constexpr int kMaxDepth = 400;

// Removes everything inside the open folder `fd` (which it closes).
bool removeContents(int fd, const DirectoryHandle::Identity &root, const FileAction &beforeUnlink, int depth)
{
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    const int dfd = ::dirfd(dir);
    bool ok = true;
    while (const dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        unsigned char type = e->d_type;
        struct stat st {};
        if (type == DT_UNKNOWN || (type == DT_REG && beforeUnlink)) {
            if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ok = ok && errno == ENOENT;
                continue;
            }
            type = IFTODT(st.st_mode);
        }
        if (type == DT_DIR) {
            const int child =
                depth < kMaxDepth ? ::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
            const auto id = DirectoryHandle::identityOf(child);
            if (!id || !id->isSameMount(root)) {
                // Another mount, a folder swapped for something else, or too deep.
                if (child >= 0)
                    ::close(child);
                ok = false;
                continue;
            }
            ok = removeContents(child, root, beforeUnlink, depth + 1) && ok;
            ok = ::unlinkat(dfd, name, AT_REMOVEDIR) == 0 && ok;
            continue;
        }
        if (type == DT_REG && beforeUnlink && !beforeUnlink(dfd, name, st)) {
            ok = false;
            continue;
        }
        if (::unlinkat(dfd, name, 0) != 0 && errno != ENOENT)
            ok = false;
    }
    ::closedir(dir);
    return ok;
}

} // namespace

QByteArray PinnedItem::path() const
{
    return parentPath == "/" ? "/" + name : parentPath + '/' + name;
}

PinStatus pin(const QByteArray &path, PinnedItem &out)
{
    if (!isCleanAbsolutePath(path) || path == "/")
        return PinStatus::refused;
    const qsizetype slash = path.lastIndexOf('/');
    out.parentPath = slash == 0 ? QByteArray("/") : path.left(slash);
    out.name = path.mid(slash + 1);
    out.parent = DirectoryHandle::openNoFollow(out.parentPath);
    if (!out.parent.isValid())
        return errno == ENOENT || errno == ENOTDIR ? PinStatus::missing : PinStatus::unreachable;
    const auto identity = out.parent.identity();
    if (!identity)
        return PinStatus::unreachable;
    out.parentIdentity = *identity;
    if (::fstatat(out.parent.fd(), out.name.constData(), &out.item, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? PinStatus::missing : PinStatus::unreachable;
    return PinStatus::pinned;
}

bool isStillInPlace(const PinnedItem &item)
{
    const DirectoryHandle again = DirectoryHandle::openNoFollow(item.parentPath);
    const auto identity = again.identity();
    struct stat st;
    return identity && *identity == item.parentIdentity
        && ::fstatat(item.parent.fd(), item.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && st.st_dev == item.item.st_dev && st.st_ino == item.item.st_ino
        && (st.st_mode & S_IFMT) == (item.item.st_mode & S_IFMT);
}

bool removePermanently(const PinnedItem &item, const FileAction &beforeUnlink)
{
    const int parent = item.parent.fd();
    const char *name = item.name.constData();
    if (!S_ISDIR(item.item.st_mode)) {
        if (S_ISREG(item.item.st_mode) && beforeUnlink && !beforeUnlink(parent, name, item.item))
            return false;
        return ::unlinkat(parent, name, 0) == 0;
    }
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const auto id = DirectoryHandle::identityOf(fd);
    // The folder must be the one pinned and must not itself be a mount point.
    if (!id || id->device != item.item.st_dev || id->inode != item.item.st_ino
        || !id->isSameMount(item.parentIdentity)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const bool emptied = removeContents(fd, *id, beforeUnlink, 0);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && emptied;
}

} // namespace Nimbral::SafeRemover
