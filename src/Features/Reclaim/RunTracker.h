#pragma once

#include "ProgressRelay.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace Nimbral {

// Which of a view model's scans and cleans is the current one, and its
// progress. Each run gets a ticket; beginning a run (or voiding them all)
// makes every older ticket void, so a late result or report of a superseded
// run is dropped. The worker posts progress to the run's relay and the main
// thread picks the latest report up on a timer. Main thread only.
class RunTracker {
public:
    // Receives each picked-up report on the main thread.
    using Apply = std::function<void(double fraction, const QString &message)>;

    explicit RunTracker(Apply apply, int pickUpMs = 50);
    RunTracker(const RunTracker &) = delete;
    RunTracker &operator=(const RunTracker &) = delete;

    // Starts a run, voiding every older one; returns its ticket.
    quint64 begin();
    // Voids every run.
    void voidAll();
    bool isCurrent(quint64 ticket) const { return ticket == m_ticket; }
    // The current run has finished: applies its last report and stops.
    void end();

    // Where the current run's worker posts; holds only the relay, never us.
    std::function<void(double, const QString &)> poster() const;
    // Applies a pending report of the current run now.
    void pickUp();

private:
    Apply m_apply;
    quint64 m_ticket = 0;
    std::shared_ptr<ProgressRelay> m_relay;
    QTimer m_timer;
};

} // namespace Nimbral
