#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// The machine's thermal state from the zones under <root>/class/thermal:
// each zone's temperature against its trip points. 0 nominal (below every
// passive trip, or no zones), 1 fair (passive), 2 serious (hot),
// 3 critical (critical); the hottest zone decides.
//
// The zones and their trip points are listed once a minute; only the
// temperatures are read on every call, which keeps a sample cheap on
// machines with many zones.
class ThermalZones final {
public:
    explicit ThermalZones(QString sysRoot = QStringLiteral("/sys"));

    int state();

private:
    struct Trip {
        int state = 0;
        qint64 temperature = 0;
    };
    struct Zone {
        QByteArray temperaturePath;
        QList<Trip> trips;
    };
    void scan();

    QByteArray m_dir;
    QList<Zone> m_zones;
    std::optional<qint64> m_scannedAt;
};

} // namespace Nimbral
