#pragma once

#include <QString>

#include <optional>

namespace Nimbral {

// Seconds since boot: the first field of <root>/uptime.
class ProcUptime final {
public:
    explicit ProcUptime(QString procRoot = QStringLiteral("/proc"));

    std::optional<double> read() const;

private:
    QByteArray m_path;
};

} // namespace Nimbral
