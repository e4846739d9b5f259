#pragma once

#include <QString>

#include <optional>

namespace Nimbral {

// Memory counters from <root>/meminfo and the pressure level from
// <root>/pressure/memory, in the terms the sampler's formulas use.
class ProcMemory final {
public:
    struct Counters {
        quint64 total = 0;      // MemTotal
        quint64 app = 0;        // anonymous pages: Active(anon) + Inactive(anon)
        quint64 wired = 0;      // Unevictable + SUnreclaim + KernelStack + PageTables
        quint64 compressed = 0; // Zswap (the compressed pool), 0 without zswap
    };

    explicit ProcMemory(QString procRoot = QStringLiteral("/proc"));

    // Nothing when meminfo cannot be read or has no MemTotal.
    std::optional<Counters> counters() const;

    // Installed memory: MemTotal when readable, else the kernel's page count.
    quint64 physicalMemory() const;

    // 4 when full avg10 >= 10, 2 when some avg10 >= 10, else 1; nothing when
    // the kernel has no pressure file or it does not parse.
    std::optional<int> pressureLevel() const;

    static std::optional<Counters> parseMeminfo(const QByteArray &text);
    static std::optional<int> parsePressure(const QByteArray &text);

private:
    QByteArray m_meminfo;
    QByteArray m_pressure;
};

} // namespace Nimbral
