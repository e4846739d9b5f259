#pragma once

#include <QString>

namespace Nimbral {

// The machine's thermal state from the zones under <root>/class/thermal:
// each zone's temperature against its trip points. 0 nominal (below every
// passive trip, or no zones), 1 fair (passive), 2 serious (hot),
// 3 critical (critical); the hottest zone decides.
class ThermalZones final {
public:
    explicit ThermalZones(QString sysRoot = QStringLiteral("/sys"));

    int state() const;

private:
    QByteArray m_dir;
};

} // namespace Nimbral
