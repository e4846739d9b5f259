/*
 * Lists the numeric folders of the proc root and turns each one's stat file into an Entry. read()
 * drives the loop, readInto fills a fixed stack buffer, and the stateless parseStat picks out the
 * pid, name, CPU ticks, start time and resident pages. A process whose stat cannot be opened,
 * comes back empty or does not parse is skipped rather than failing the listing; only a root that
 * cannot be opened yields nothing. Resident bytes are pages times the page size, held at the
 * largest qint64.
 */
#include "Platform/ProcProcessTable.h"

#include "Platform/SysFile.h"

#include <QFile>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace Nimbral {

namespace {

// A small file into a fixed buffer; /proc/<pid>/stat fits easily.
qsizetype readInto(const char *path, char *buffer, size_t size)
{
    // A single read is made, so at most `size` bytes arrive; it is repeated only when a signal
    // interrupts it. The descriptor is closed on every path after a successful open, and the
    // answer is -1 on failure or the byte count.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n;
}

bool isPidName(const char *name)
{
    // An empty name is refused, and ".", "..", "self" and any other name with a non-digit fail the
    // loop.
    if (!*name)
        return false;
    for (const char *p = name; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

// The next blank-separated field, advancing p.
std::optional<quint64> nextUnsigned(const char *&p, const char *end)
{
    while (p < end && *p == ' ')
        ++p;
    quint64 value = 0;
    const auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc() || next == p)
        return std::nullopt;
    p = next;
    return value;
}

void skipField(const char *&p, const char *end)
{
    while (p < end && *p == ' ')
        ++p;
    // Skips the blanks before a field, then the field itself, leaving p on the blank after it.
    while (p < end && *p != ' ')
        ++p;
}

} // namespace

ProcProcessTable::ProcProcessTable(QString procRoot)
    : m_root(QFile::encodeName(procRoot))
{
}

long ProcProcessTable::ticksPerSecond()
{
    // Queried once and kept for the life of the process; 100 stands in when sysconf gives no
    // positive value.
    static const long ticks = [] {
        const long value = ::sysconf(_SC_CLK_TCK);
        return value > 0 ? value : 100;
    }();
    return ticks;
}

std::optional<ProcProcessTable::StatFields> ProcProcessTable::parseStat(const char *begin, const char *end)
{
    // First "(" and last ")": for "12 (a) (b) S ..." the name becomes "a) (b", and the fields are
    // counted from the last ")".
    const char *open = static_cast<const char *>(memchr(begin, '(', size_t(end - begin)));
    const char *close = nullptr;
    for (const char *p = end; p > begin; --p) {
        if (p[-1] == ')') {
            close = p - 1;
            break;
        }
    }
    if (!open || !close || close < open)
        return std::nullopt;

    StatFields fields;
    const char *p = begin;
    // The pid is whatever lies between leading blanks and the "(", trimmed of blanks on both
    // sides, e.g. "  42 (" gives 42.
    while (p < open && *p == ' ')
        ++p;
    const char *pidEnd = open;
    while (pidEnd > p && pidEnd[-1] == ' ')
        --pidEnd;
    const auto pid = SysFile::parseInteger(p, pidEnd);
    // A negative pid or one beyond qint32 rejects the whole line.
    if (!pid || *pid < 0 || *pid > std::numeric_limits<qint32>::max())
        return std::nullopt;
    fields.pid = qint32(*pid);
    fields.name = QString::fromUtf8(open + 1, close - open - 1);

    // After the name: state (field 3) ... utime (14), stime (15) ... starttime (22),
    // vsize (23), rss (24).
    p = close + 1;
    // Field 3 (state) is the first after ")", so fields 3 to 13, eleven in all, are skipped to
    // reach utime.
    for (int field = 3; field < 14; ++field)
        skipField(p, end);
    const auto utime = nextUnsigned(p, end);
    const auto stime = nextUnsigned(p, end);
    if (!utime || !stime)
        return std::nullopt;
    // Fields 16 to 21 are skipped to reach starttime, field 22.
    for (int field = 16; field < 22; ++field)
        skipField(p, end);
    const auto start = nextUnsigned(p, end);
    skipField(p, end); // vsize
    const auto rss = nextUnsigned(p, end);
    if (!start || !rss)
        return std::nullopt;
    fields.cpuTicks = *utime + *stime;
    fields.startTime = *start;
    fields.residentPages = *rss;
    return fields;
}

std::optional<QList<ProcProcessTable::Entry>> ProcProcessTable::read() const
{
    DIR *dir = ::opendir(m_root.constData());
    if (!dir)
        return std::nullopt;
    static const qint64 pageSize = ::sysconf(_SC_PAGESIZE);

    QList<Entry> entries;
    // Only a capacity hint; the list grows past 512 as needed.
    entries.reserve(512);
    char path[PATH_MAX];
    char buffer[1024];
    while (const dirent *entry = ::readdir(dir)) {
        if (!isPidName(entry->d_name))
            continue;
        // snprintf reports the length it wanted, so a result of PATH_MAX or more means a cut path,
        // and that folder is skipped.
        if (std::snprintf(path, sizeof path, "%s/%s/stat", m_root.constData(), entry->d_name) >= int(sizeof path))
            continue;
        const qsizetype statSize = readInto(path, buffer, sizeof buffer);
        // 0 is an empty read and -1 a failed open or read, as when the process exited after the
        // listing.
        if (statSize <= 0)
            continue; // gone already
        const auto stat = parseStat(buffer, buffer + statSize);
        if (!stat)
            continue;

        // For example, 2560 resident pages of 4096 bytes give 10,485,760 bytes.
        const quint64 bytes = stat->residentPages * quint64(pageSize);
        entries.append(Entry{stat->pid, stat->name, stat->cpuTicks, stat->startTime,
                             bytes > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                 : qint64(bytes)});
    }
    ::closedir(dir);
    return entries;
}

} // namespace Nimbral
