#pragma once

#include <QByteArray>

#include <optional>
#include <sys/stat.h>

namespace Nimbral {

// An open descriptor of a folder, reached from "/" without following any
// symbolic link on the way. Everything the removal layer does is relative to
// such a handle, so a folder swapped for a link after it was opened cannot
// redirect what happens next.
class DirectoryHandle final {
public:
    DirectoryHandle() = default;
    explicit DirectoryHandle(int fd) : m_fd(fd) {}
    ~DirectoryHandle();
    DirectoryHandle(DirectoryHandle &&other) noexcept : m_fd(other.m_fd), m_owned(other.m_owned) { other.m_fd = -1; }
    DirectoryHandle &operator=(DirectoryHandle &&other) noexcept;
    DirectoryHandle(const DirectoryHandle &) = delete;
    DirectoryHandle &operator=(const DirectoryHandle &) = delete;

    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int release();
    // A handle that acts through `fd` without owning it (it never closes
    // it): it must not outlive the handle that owns that descriptor.
    static DirectoryHandle borrowing(int fd);

    // Opens an absolute, clean path (no "." or ".." pieces, no empty pieces)
    // with no link anywhere along it. Invalid with errno set on failure:
    // ELOOP when a piece is a link, ENOENT/ENOTDIR when a piece is missing.
    static DirectoryHandle openNoFollow(const QByteArray &absolutePath);
    // A folder entry of this one, opened without following a link.
    DirectoryHandle child(const char *name) const;
    // The same, creating the folder with `mode` first when it is missing.
    DirectoryHandle childMaking(const char *name, mode_t mode) const;

    // Device, inode, birth and mount of the folder; empty when it cannot be read.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        quint64 mountId = 0; // 0 where the kernel does not report it
        qint64 bornNs = 0;   // 0 where the file system does not report it
        bool operator==(const Identity &) const = default;
        // Same device and, where both are known, the same mount (a bind
        // mount of the same file system is another mount).
        bool isSameMount(const Identity &other) const
        {
            return device == other.device && (mountId == 0 || other.mountId == 0 || mountId == other.mountId);
        }
    };
    std::optional<Identity> identity() const;
    static std::optional<Identity> identityOf(int fd);

private:
    int m_fd = -1;
    bool m_owned = true;
};

// True when `path` is absolute and in clean form: no ".", "..", or empty
// pieces, no trailing "/" (only "/" itself may end in one) and no NUL byte.
bool isCleanAbsolutePath(const QByteArray &path);

} // namespace Nimbral
