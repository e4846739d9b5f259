#pragma once

#include "RunTracker.h"

#include <QObject>
#include <QString>

#include <any>
#include <functional>

namespace Nimbral {

// A removal that outlives the screen that started it. A screen's view model
// is made with the screen and dropped when the user leaves the section; the
// run, its progress and its outcome stay here, for the life of the process,
// until a screen the user sees has shown the outcome. What the run left for
// the user to deal with stays here until the user does. Main thread only.
class KeptRun : public QObject {
    Q_OBJECT

public:
    // Smart Cleanup's clean and the Shredder's shred.
    static KeptRun *cleanup();
    static KeptRun *shredder();

    explicit KeptRun(QObject *parent = nullptr);

    bool isRunning() const { return m_running; }
    double fraction() const { return m_fraction; }
    // The last report's text, empty while the run waits.
    QString message() const { return m_message; }
    // The text key of what the run waits for; empty once it goes.
    QString waitingKey() const { return m_waitingKey; }
    // What the current or last run started with, for a screen that comes
    // back to it.
    const std::any &input() const { return m_input; }
    bool hasOutcome() const { return m_outcome.has_value(); }
    // What the last run left for the user (the picks it left untouched),
    // listed by every screen until the user removes it; a new run takes it in.
    const std::any &leftOver() const { return m_leftOver; }
    void setLeftOver(std::any left) { m_leftOver = std::move(left); }

    // Starts a run; an older one's reports and outcome are dropped.
    quint64 begin(std::any input);
    // A report of run `ticket`. A waiting report (WorkerPools::waitingFraction)
    // carries the key of what the run waits for.
    void report(quint64 ticket, double fraction, const QString &message);
    // Where a worker of the current run posts its reports from any thread;
    // they are picked up here at a steady pace.
    std::function<void(double, const QString &)> poster() const { return m_relay.poster(); }
    // Applies a pending report of the current run now.
    void pickUp() { m_relay.pickUp(); }
    // Run `ticket` ended with `outcome`, kept until a screen shows it.
    void finish(quint64 ticket, std::any outcome);
    // The outcome, for a screen that shows the run. While `finished` is
    // being told, every screen that follows the run gets it; it stays for a
    // later screen unless one of them is still in view (`shown`): the screen
    // of a section left a moment ago is only on its way out. Outside the
    // telling, a screen being made is in view and takes it.
    std::any takeOutcome(bool shown = true);

signals:
    void reported();
    void finished();

private:
    quint64 m_ticket = 0;
    bool m_running = false;
    double m_fraction = 0;
    QString m_message;
    QString m_waitingKey;
    std::any m_input;
    std::any m_outcome;
    std::any m_leftOver;
    bool m_telling = false;
    bool m_taken = false;
    RunTracker m_relay;
};

} // namespace Nimbral
