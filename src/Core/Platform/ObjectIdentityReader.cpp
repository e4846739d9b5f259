/*
 * Builds ObjectIdentity values from statx or from an earlier stat, and compares a recorded
 * identity with a fresh one. at() is the single statx look: it reads an entry of an open folder,
 * or the folder itself, without following a link. ofPath() opens the parent with
 * DirectoryHandle::openNoFollow and hands the last name to at(). isSameNode() matches device,
 * inode, type, birth time and mount, and isSameObject() adds size and modification time for
 * regular files.
 */
#include "Platform/ObjectIdentityReader.h"

#include "Platform/DirectoryHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace Nimbral::ObjectIdentityReader {

std::optional<ObjectIdentity> at(int dirFd, const char *name, qint64 *allocatedBytes, quint64 *links)
{
    const bool self = name == nullptr || name[0] == '\0';
    struct statx stx {};
    // AT_EMPTY_PATH with "" makes statx describe dirFd itself, and AT_SYMLINK_NOFOLLOW reports a
    // link rather than its target.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (self ? AT_EMPTY_PATH : 0);
    if (::statx(dirFd, self ? "" : name, flags, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &stx) != 0)
        return std::nullopt;
    ObjectIdentity id;
    id.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    id.inode = stx.stx_ino;
    // A mount id of 0 means the kernel did not report one; isSameNode treats 0 as unknown.
    id.mountId = (stx.stx_mask & STATX_MNT_ID) ? stx.stx_mnt_id : 0;
    id.type = stx.stx_mode & S_IFMT;
    if (stx.stx_mask & STATX_BTIME)
        id.bornNs = qint64(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec;
    // Size and modification time are taken only for regular files, the only type whose size and
    // time isSameObject compares.
    if (S_ISREG(stx.stx_mode)) {
        id.size = qint64(stx.stx_size);
        id.modifiedNs = qint64(stx.stx_mtime.tv_sec) * 1000000000 + stx.stx_mtime.tv_nsec;
    }
    if (allocatedBytes)
        *allocatedBytes = qint64(stx.stx_blocks) * 512;
    if (links)
        *links = stx.stx_nlink;
    return id;
}

ObjectIdentity fromLook(const struct stat &st, quint64 mountId, qint64 bornNs)
{
    ObjectIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.mountId = mountId;
    id.type = st.st_mode & S_IFMT;
    id.bornNs = bornNs;
    if (S_ISREG(st.st_mode)) {
        id.size = qint64(st.st_size);
        id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return id;
}

std::optional<ObjectIdentity> ofPath(const QByteArray &absolutePath)
{
    if (!isCleanAbsolutePath(absolutePath))
        return std::nullopt;
    if (absolutePath == "/") {
        DirectoryHandle root = DirectoryHandle::openNoFollow("/");
        return root.isValid() ? at(root.fd(), "") : std::nullopt;
    }
    const qsizetype slash = absolutePath.lastIndexOf('/');
    // For "/etc/x", slash is 4, the parent is "/etc" and the name is "x"; for "/x", slash is 0 and
    // the parent is "/".
    const DirectoryHandle parent = DirectoryHandle::openNoFollow(slash == 0 ? QByteArray("/") : absolutePath.left(slash));
    if (!parent.isValid())
        return std::nullopt;
    return at(parent.fd(), absolutePath.mid(slash + 1).constData());
}

bool isSameNode(const ObjectIdentity &recorded, const ObjectIdentity &now)
{
    if (!recorded.isValid() || !now.isValid())
        return false;
    if (recorded.device != now.device || recorded.inode != now.inode || recorded.type != now.type)
        return false;
    // Reported on one side only is not the same object either.
    if (recorded.bornNs != now.bornNs)
        return false;
    // Mount ids decide only when both sides report one.
    return recorded.mountId == 0 || now.mountId == 0 || recorded.mountId == now.mountId;
}

bool isSameObject(const ObjectIdentity &recorded, const ObjectIdentity &now)
{
    if (!isSameNode(recorded, now))
        return false;
    if (recorded.type == S_IFREG)
        return recorded.size == now.size && recorded.modifiedNs == now.modifiedNs;
    return true;
}

} // namespace Nimbral::ObjectIdentityReader
