/*
 * Opens folders as O_PATH descriptors without following any symbolic link. openNoFollow first
 * tries a single openat2 call that refuses links anywhere on the path. If the kernel lacks that
 * call or rejects the path, it walks down from "/" one piece at a time, and each opened handle
 * replaces the one before. A handle owns its descriptor unless it was made by borrowing, and a
 * move hands the descriptor over and leaves the source at -1. identityOf reads the device, inode,
 * birth time and mount id through statx on the descriptor itself.
 */
#include "Platform/DirectoryHandle.h"

#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Nimbral {

namespace {

// O_NOFOLLOW with O_DIRECTORY makes a link as the last piece fail instead of being followed; the
// walk in openNoFollow turns that failure into ELOOP.
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One call where the kernel has it; -1 with ENOSYS otherwise.
int openat2NoSymlinks(const char *path)
{
#ifdef SYS_openat2
    open_how how{};
    how.flags = kWalkFlags;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
        // EAGAIN is retried until the call yields a descriptor or any other error.
        if (fd >= 0 || errno != EAGAIN)
            return int(fd);
    }
#else
    (void)path;
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

DirectoryHandle::~DirectoryHandle()
{
    if (m_fd >= 0 && m_owned)
        ::close(m_fd);
}

DirectoryHandle &DirectoryHandle::operator=(DirectoryHandle &&other) noexcept
{
    // Checking for self-move keeps the descriptor from being closed before it is taken over.
    if (this != &other) {
        if (m_fd >= 0 && m_owned)
            ::close(m_fd);
        // Ownership is copied before release() clears the source, so a borrowed handle stays
        // non-owning after a move.
        m_owned = other.m_owned;
        m_fd = other.release();
    }
    return *this;
}

DirectoryHandle DirectoryHandle::borrowing(int fd)
{
    DirectoryHandle handle(fd);
    // Only the flag changes, so neither the destructor nor move assignment ever closes this fd.
    handle.m_owned = false;
    return handle;
}

int DirectoryHandle::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool isCleanAbsolutePath(const QByteArray &path)
{
    // A NUL byte would end the path where the system reads it: another place.
    if (!path.startsWith('/') || path.contains('\0'))
        return false;
    if (path == "/")
        return true;
    // One pass over the pieces between separators, without copying them.
    const char *data = path.constData();
    const qsizetype size = path.size();
    qsizetype start = 1;
    // The loop runs up to i == size so that the last piece is checked when the text ends. For
    // "/a//b", at i=3 start=3 gives length 0 and the check fails. For "/a/", i=3=size also gives
    // length 0, so a trailing slash fails. "/a/..x" passes because that piece has length 3.
    for (qsizetype i = 1; i <= size; ++i) {
        if (i < size && data[i] != '/')
            continue;
        const qsizetype length = i - start;
        if (length == 0 || (data[start] == '.' && (length == 1 || (length == 2 && data[start + 1] == '.'))))
            return false;
        start = i + 1;
    }
    return true;
}

DirectoryHandle DirectoryHandle::openNoFollow(const QByteArray &absolutePath)
{
    if (!isCleanAbsolutePath(absolutePath)) {
        errno = EINVAL;
        return {};
    }
    const int direct = openat2NoSymlinks(absolutePath.constData());
    // Paths longer than the kernel takes in one call are walked piece by piece.
    if (direct >= 0 || (errno != ENOSYS && errno != ENAMETOOLONG && errno != EPERM))
        return DirectoryHandle(direct);
    DirectoryHandle current(::open("/", kWalkFlags));
    if (!current.isValid() || absolutePath == "/")
        return current;
    for (const QByteArray &piece : absolutePath.mid(1).split('/')) {
        DirectoryHandle next = current.child(piece.constData());
        if (!next.isValid()) {
            const int error = errno;
            struct stat st;
            // errno is saved first because fstatat may overwrite it; a piece that is a link
            // reports ELOOP, the same as openat2 does.
            const bool isLink = ::fstatat(current.fd(), piece.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(st.st_mode);
            errno = isLink ? ELOOP : error;
            return {};
        }
        // Move assignment closes the parent folder, so the walk holds one descriptor at a time.
        current = std::move(next);
    }
    return current;
}

DirectoryHandle DirectoryHandle::child(const char *name) const
{
    return DirectoryHandle(::openat(m_fd, name, kWalkFlags));
}

DirectoryHandle DirectoryHandle::childMaking(const char *name, mode_t mode) const
{
    DirectoryHandle existing = child(name);
    // Only a missing entry leads to creation; any other failure, such as a link at that name, is
    // returned as it is.
    if (existing.isValid() || errno != ENOENT)
        return existing;
    // EEXIST is accepted because the folder may appear between the two calls; the reopen still
    // refuses a link.
    if (::mkdirat(m_fd, name, mode) != 0 && errno != EEXIST)
        return {};
    return child(name);
}

std::optional<DirectoryHandle::Identity> DirectoryHandle::identity() const
{
    return identityOf(m_fd);
}

std::optional<DirectoryHandle::Identity> DirectoryHandle::identityOf(int fd)
{
    struct statx stx {};
    if (fd < 0
        || ::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME | STATX_MNT_ID, &stx) != 0)
        return std::nullopt;
    Identity id;
    id.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    id.inode = stx.stx_ino;
    // The birth time and mount id are set only when stx_mask reports them; otherwise they stay 0,
    // which isSameMount treats as unknown.
    if (stx.stx_mask & STATX_BTIME)
        id.bornNs = qint64(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec;
    if (stx.stx_mask & STATX_MNT_ID)
        id.mountId = stx.stx_mnt_id;
    return id;
}

} // namespace Nimbral
