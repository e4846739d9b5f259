#pragma once

#include "RunTracker.h"
#include "WhenDone.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <any>
#include <functional>
#include <utility>

namespace Nimbral {

// A removal that outlives the screen that started it. A screen's view model
// is made with the screen and dropped when the user leaves the section; the
// run, its progress and its outcome stay here, for the life of the process,
// until a screen the user sees has shown the outcome. What the run left for
// the user to deal with stays here until the user does. Main thread only.
//
// Reaching a screen is not being seen on it: the click that leaves may be
// under way when the outcome lands (pressed before, released after), and the
// screen be gone a frame later; and a screen in view is not taken in by
// someone whose keys are elsewhere (the sidebar, another window). So an
// outcome is used up only when a screen that showed it is left after
// `seenAfterMs` of showing it in view with the user's attention on it (see
// `attend`), or after a reader said it there, or when the user acts on it
// there (a new scan, Scan Again, a review).
class KeptRun : public QObject {
    Q_OBJECT

public:
    // How long a screen in view must show an outcome before it counts as seen.
    static constexpr qint64 seenAfterMs = 1000;
    // Milliseconds of a steady clock; tests set their own.
    using Clock = std::function<qint64()>;
    static void setClock(Clock clock);

    // Smart Cleanup's clean and the Shredder's shred.
    static KeptRun *cleanup();
    static KeptRun *shredder();
    // The removal of every other screen that shows one, by the screen's
    // name ("duplicates", "reclaim.browser").
    static KeptRun *of(const QString &screen);

    // Every process-wide run back to nothing: no run, outcome or leftover;
    // a result still on its way is dropped. For a fresh start (a test case).
    static void forgetAll();

    explicit KeptRun(QObject *parent = nullptr);
    ~KeptRun() override;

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
    // Run `ticket` ends with the result of `future`, whether or not the
    // screen that started it is still there.
    template <typename T>
    void finishWhenDone(quint64 ticket, QFuture<T> future)
    {
        whenDone(this, std::move(future), [this, ticket](const T &outcome) { finish(ticket, outcome); });
    }

    // Connects `screen` to the run's reports and end, and brings it up to
    // date with a run under way or an outcome kept; `follows` says whether
    // there is one.
    template <typename Screen>
    void follow(Screen *screen, bool &follows, void (Screen::*onReport)(), void (Screen::*onEnd)())
    {
        connect(this, &KeptRun::reported, screen, onReport);
        connect(this, &KeptRun::finished, screen, onEnd);
        follows = m_running || m_outcome.has_value();
        if (m_running)
            (screen->*onReport)();
        else if (m_outcome.has_value())
            (screen->*onEnd)();
    }
    // The progress and status line of a screen that follows the run, from
    // what it shows now: a run that waits keeps the progress and says what
    // it waits for.
    std::pair<double, QString> shownProgress(double progress, const QString &status) const;

    // The outcome, for a screen that shows the run (every screen that
    // follows it gets it when it ends). A screen `inView` shows it from now
    // on; one of a section left a moment ago is only on its way out.
    std::any showOn(const QObject *screen, bool inView);
    // The user left the section of `screen` (or it went): the outcome it
    // showed long enough, or had said, counts as seen and is gone.
    void leftBy(const QObject *screen);

    // Whether the user's attention is on `screen` (its keys there, or not in
    // use): only then does its showing an outcome count. A screen never
    // told counts as attended.
    static void attend(const QObject *screen, bool attended);
    // A reader said the outcome `screen` shows.
    static void heardOn(const QObject *screen);
    // The user acted on the outcome (a new scan, Scan Again, a review).
    void dismiss();

signals:
    void reported();
    void finished();

private:
    static qint64 now();
    void forgetScreens();

    quint64 m_ticket = 0;
    bool m_running = false;
    double m_fraction = 0;
    QString m_message;
    QString m_waitingKey;
    std::any m_input;
    std::any m_outcome;
    std::any m_leftOver;
    // The screens in view that show the outcome: how long they had the
    // user's attention, since when they have it (-1: not now), and whether a
    // reader said it there.
    struct Shown {
        qint64 attendedMs = 0;
        qint64 since = -1;
        bool heard = false;
    };
    QHash<const QObject *, Shown> m_shownOn;
    RunTracker m_relay;
};

} // namespace Nimbral
