/*
 * Parses the meminfo and memory-pressure texts into the sampler's values. An instance holds only
 * the two encoded paths, and each call reads its file afresh through SysFile, so nothing is cached
 * between samples. The static parsers do the work: kibibyte values are converted to bytes and
 * summed with saturation at the largest quint64, never wrapping, and a missing or unparsable file
 * or key comes back as nothing.
 */
#include "Platform/ProcMemory.h"

#include "Platform/SysFile.h"

#include <QFile>

#include <charconv>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace Nimbral {

namespace {

constexpr quint64 maxBytes = std::numeric_limits<quint64>::max();

quint64 kibToBytes(quint64 kib)
{
    // Above maxBytes / 1024 the product would wrap, so it is held at maxBytes instead.
    return kib > maxBytes / 1024 ? maxBytes : kib * 1024;
}

quint64 add(quint64 a, quint64 b)
{
    // When a is greater than maxBytes - b, the sum a + b would wrap, so the result is held at
    // maxBytes.
    return a > maxBytes - b ? maxBytes : a + b;
}

// "avg10=12.34" anywhere in one line.
std::optional<double> avg10(const QByteArray &line)
{
    const qsizetype at = line.indexOf("avg10=");
    if (at < 0)
        return std::nullopt;
    // The 6 skips the text "avg10=" itself; "avg10=abc" then fails to parse and gives nothing.
    const char *begin = line.constData() + at + 6;
    const char *end = line.constData() + line.size();
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr == begin)
        return std::nullopt;
    return value;
}

} // namespace

ProcMemory::ProcMemory(QString procRoot)
    : m_meminfo(QFile::encodeName(procRoot + QStringLiteral("/meminfo")))
    , m_pressure(QFile::encodeName(procRoot + QStringLiteral("/pressure/memory")))
{
}

std::optional<ProcMemory::Counters> ProcMemory::counters() const
{
    const auto text = SysFile::read(m_meminfo);
    if (!text)
        return std::nullopt;
    return parseMeminfo(*text);
}

quint64 ProcMemory::physicalMemory() const
{
    if (const auto c = counters())
        return c->total;
    // Fallback when meminfo cannot be read or has no MemTotal: the page count times the page size,
    // or 0 when either query fails.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return quint64(pages) * quint64(pageSize);
}

std::optional<int> ProcMemory::pressureLevel() const
{
    const auto text = SysFile::read(m_pressure, 4096);
    if (!text)
        return std::nullopt;
    return parsePressure(*text);
}

std::optional<ProcMemory::Counters> ProcMemory::parseMeminfo(const QByteArray &text)
{
    // Optionals tell a missing key from a zero one; wired and zswap start at 0 because a missing
    // line simply adds nothing.
    std::optional<quint64> total, activeAnon, inactiveAnon, anonPages;
    quint64 wired = 0, zswap = 0;
    const char *p = text.constData();
    const char *const end = p + text.size();
    while (p < end) {
        const char *lineEnd = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        // The colon is looked for only within this line, and a line without one is skipped.
        const char *colon = static_cast<const char *>(memchr(p, ':', size_t(lineEnd - p)));
        if (colon) {
            const QByteArrayView key(p, colon - p);
            const char *q = colon + 1;
            while (q < lineEnd && *q == ' ')
                ++q;
            quint64 kib = 0;
            const auto [next, ec] = std::from_chars(q, lineEnd, kib);
            // The trailing " kB" is left unread; a line whose value does not start with a digit is
            // ignored.
            if (ec == std::errc() && next != q) {
                const quint64 bytes = kibToBytes(kib);
                // A repeated key overwrites the earlier value, except the four wired keys, which
                // are added together.
                if (key == "MemTotal")
                    total = bytes;
                else if (key == "Active(anon)")
                    activeAnon = bytes;
                else if (key == "Inactive(anon)")
                    inactiveAnon = bytes;
                else if (key == "AnonPages")
                    anonPages = bytes;
                else if (key == "Unevictable" || key == "SUnreclaim" || key == "KernelStack" || key == "PageTables")
                    wired = add(wired, bytes);
                else if (key == "Zswap")
                    zswap = bytes;
            }
        }
        p = lineEnd + 1;
    }
    // Without MemTotal the counters are rejected whole, even when the other keys were found.
    if (!total)
        return std::nullopt;
    Counters c;
    c.total = *total;
    // The anon lists take precedence, a missing one counting as 0: Active(anon) 2000 kB and
    // Inactive(anon) 500 kB give 2,560,000 bytes; only when neither is present is AnonPages used.
    if (activeAnon || inactiveAnon)
        c.app = add(activeAnon.value_or(0), inactiveAnon.value_or(0));
    else
        c.app = anonPages.value_or(0);
    c.wired = wired;
    c.compressed = zswap;
    return c;
}

std::optional<int> ProcMemory::parsePressure(const QByteArray &text)
{
    std::optional<double> some, full;
    // Lines other than "some " and "full " are ignored; a later line with the same prefix replaces
    // the earlier value, even with nothing when it fails to parse.
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("some "))
            some = avg10(line);
        else if (line.startsWith("full "))
            full = avg10(line);
    }
    if (!some && !full)
        return std::nullopt;
    // "full" is checked first: with some avg10=12.5 and full avg10=3.0 the answer is 2, while full
    // avg10=10.0 gives 4 whatever "some" says.
    if (full && *full >= 10)
        return 4;
    if (some && *some >= 10)
        return 2;
    // Reached whenever at least one line parsed and neither reached 10.
    return 1;
}

} // namespace Nimbral
