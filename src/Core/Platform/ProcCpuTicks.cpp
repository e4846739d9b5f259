/*
 * Reads the stat file afresh on each call through SysFile and turns every per-processor line into
 * four counters; read() only adds the unreadable case, while parse() does all the work, keeps no
 * state and can be fed any text. A column a line lacks counts as zero, and a sum that would pass
 * the largest qint64 is held there.
 */
#include "Platform/ProcCpuTicks.h"

#include "Platform/SysFile.h"

#include <QFile>

#include <array>
#include <charconv>
#include <cstring>
#include <limits>

namespace Nimbral {

ProcCpuTicks::ProcCpuTicks(QString procRoot)
    : m_path(QFile::encodeName(procRoot + QStringLiteral("/stat")))
{
}

std::optional<std::vector<qint64>> ProcCpuTicks::read() const
{
    const auto text = SysFile::read(m_path);
    if (!text)
        return std::nullopt;
    return parse(*text);
}

std::vector<qint64> ProcCpuTicks::parse(const QByteArray &statText)
{
    // Columns: user nice system idle iowait irq softirq steal guest guest_nice.
    // Guest time is already inside user and nice, so it is not added again.
    enum { user, nice, system, idle, iowait, irq, softirq, steal, columns };
    std::vector<qint64> ticks;
    const char *p = statText.constData();
    const char *const end = p + statText.size();
    while (p < end) {
        // The last line may have no newline, so the line ends at the end of the text; stepping
        // past it then ends the loop.
        const char *lineEnd = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        // Only "cpuN" lines; the aggregate "cpu " line is skipped.
        if (lineEnd - p > 3 && p[0] == 'c' && p[1] == 'p' && p[2] == 'u' && p[3] >= '0' && p[3] <= '9') {
            // Steps past the "cpuN" label to the first blank before the numbers.
            const char *q = p + 3;
            while (q < lineEnd && *q != ' ')
                ++q;
            std::array<quint64, columns> v{};
            for (int column = 0; column < columns; ++column) {
                // std::from_chars accepts no leading blanks, so they are skipped before each
                // column.
                while (q < lineEnd && *q == ' ')
                    ++q;
                quint64 value = 0;
                const auto [next, ec] = std::from_chars(q, lineEnd, value);
                if (ec != std::errc())
                    break; // older kernels print fewer columns: the rest stay 0
                v[size_t(column)] = value;
                q = next;
            }
            // Saturating sum: with total at the largest qint64 minus 5 and a part of 10, the
            // result is held at the largest qint64, so the cast below never turns negative.
            constexpr quint64 maxSigned = quint64(std::numeric_limits<qint64>::max());
            auto sum = [](std::initializer_list<quint64> parts) {
                quint64 total = 0;
                for (quint64 part : parts)
                    total = part > maxSigned - total ? maxSigned : total + part;
                return qint64(total);
            };
            // Pushed in the order user, system, idle, nice, so processor i lands at entries 4i to
            // 4i+3.
            ticks.push_back(sum({v[user]}));
            ticks.push_back(sum({v[system], v[irq], v[softirq], v[steal]}));
            ticks.push_back(sum({v[idle], v[iowait]}));
            ticks.push_back(sum({v[nice]}));
        }
        p = lineEnd + 1;
    }
    return ticks;
}

} // namespace Nimbral
