/*
 * Reads small regular files whole and writes whole buffers, using raw POSIX calls. read and readAt
 * differ only in how they open the file. Both hand the descriptor to readOpen, which owns it and
 * closes it on every path. It checks type and size with fstat first, then checks the growing
 * buffer after each chunk.
 */
#include "Platform/SmallFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral::SmallFile {

namespace {

std::optional<QByteArray> readOpen(int fd, qint64 limit)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray data;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        data.append(buffer, n);
        if (data.size() > limit) { // grew while we read it
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return data;
}

// O_NONBLOCK keeps open from waiting on a FIFO left under the name; the fstat check then refuses
// it as not a regular file.
constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

} // namespace

std::optional<QByteArray> read(const QString &path, qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), kFlags);
    if (fd < 0)
        return std::nullopt;
    return readOpen(fd, limit);
}

std::optional<QByteArray> readAt(int dirFd, const char *name, qint64 limit)
{
    const int fd = ::openat(dirFd, name, kFlags);
    if (fd < 0)
        return std::nullopt;
    return readOpen(fd, limit);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns zero would otherwise loop here forever, so it counts as failure.
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

} // namespace Nimbral::SmallFile
