#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace Nimbral {

// Per-processor tick counters from <root>/stat, four per online processor in
// the order user, system, idle, nice (processor i owns entries 4i to 4i+3):
// system folds in irq, softirq and steal, idle folds in iowait, so the
// counters mean what the sampler's busy/idle split expects.
class ProcCpuTicks final {
public:
    explicit ProcCpuTicks(QString procRoot = QStringLiteral("/proc"));

    // Nothing when the file cannot be read; an empty list when it names no
    // processor.
    std::optional<std::vector<qint64>> read() const;

    // The counters of one stat text (exposed for tests of odd layouts).
    static std::vector<qint64> parse(const QByteArray &statText);

private:
    QByteArray m_path;
};

} // namespace Nimbral
