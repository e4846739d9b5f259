#pragma once

#include "ProgressRelay.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace Nimbral {

// Picks up a running job's latest progress on the main thread at a steady
// pace. Each job gets a fresh relay; a relay that was replaced or stopped is
// never read again, so an older job's late reports go nowhere.
class ProgressPickUp : public QObject {
    Q_OBJECT

public:
    explicit ProgressPickUp(int intervalMs, QObject *parent = nullptr);

    // The relay the next job's worker posts to.
    std::shared_ptr<ProgressRelay> start();
    // Stops without reading what is still waiting.
    void stop();
    // Reads what is still waiting, then stops.
    void finish();
    // Reads the latest report now, if there is one.
    void pickUp();

signals:
    void picked(double fraction, const QString &message);

private:
    std::shared_ptr<ProgressRelay> m_relay;
    QTimer m_timer;
};

} // namespace Nimbral
