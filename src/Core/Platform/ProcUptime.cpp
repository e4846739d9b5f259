/*
 * Reads the first line of the uptime file through SysFile and parses its leading number as seconds
 * since boot.
 */
#include "Platform/ProcUptime.h"

#include "Platform/SysFile.h"

#include <QFile>

#include <charconv>
#include <cmath>

namespace Nimbral {

ProcUptime::ProcUptime(QString procRoot)
    : m_path(QFile::encodeName(procRoot + QStringLiteral("/uptime")))
{
}

std::optional<double> ProcUptime::read() const
{
    const auto line = SysFile::readLine(m_path);
    if (!line)
        return std::nullopt;
    double seconds = 0;
    const char *begin = line->constData();
    // std::from_chars stops at the first blank, so from "12345.67 54321.00" only 12345.67 is
    // taken; no number, a negative value or a non-finite one gives nothing.
    const auto [ptr, ec] = std::from_chars(begin, begin + line->size(), seconds);
    if (ec != std::errc() || ptr == begin || !std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return seconds;
}

} // namespace Nimbral
