/*
 * Reads small pseudo-files with plain open/read/close and parses integers out of them. read loops
 * until end of file or the limit. readLine takes a single read and keeps the text before the first
 * newline. readInteger chains readLine into parseInteger, so a missing file, a failed read and a
 * malformed number all come back empty.
 */
#include "Platform/SysFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Nimbral::SysFile {

std::optional<QByteArray> read(const QByteArray &path, qsizetype limit)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    char buffer[4096];
    bool failed = false;
    // The limit is checked only before each read, so the result can pass it by up to 4095 bytes:
    // at 262143 bytes held, one more full read still happens.
    while (data.size() < limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        if (n == 0)
            break;
        data.append(buffer, n);
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    return data;
}

std::optional<QByteArray> readLine(const QByteArray &path)
{
    // Attributes are short and the kernel hands them over whole in the first
    // read, so one read call does (this runs dozens of times per sample).
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[4096];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    const char *end = static_cast<const char *>(memchr(buffer, '\n', size_t(n)));
    return QByteArray(buffer, end ? end - buffer : n).trimmed();
}

std::optional<qint64> parseInteger(const char *begin, const char *end)
{
    // from_chars takes no leading '+', so one is skipped by hand: "+42" gives 42, and a lone "+"
    // leaves nothing and fails.
    if (begin != end && *begin == '+')
        ++begin;
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    return value;
}

std::optional<qint64> readInteger(const QByteArray &path)
{
    const auto line = readLine(path);
    if (!line)
        return std::nullopt;
    return parseInteger(line->constData(), line->constData() + line->size());
}

} // namespace Nimbral::SysFile
