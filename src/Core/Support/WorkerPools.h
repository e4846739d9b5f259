#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>
#include <mutex>

class QThreadPool;

// The worker pools of long core operations: scans run at low priority,
// cleans and removals at normal priority; neither ever on the GUI thread.
namespace Nimbral::WorkerPools {

QThreadPool *scans();
// The duplicate finder's own, so its long hashing never holds other scans up.
QThreadPool *duplicateScans();
QThreadPool *cleans();
// Waits up to `bound` until no job of any pool (these and Qt's global one)
// runs; false when one still does. Whatever still runs when the application
// object goes is waited for then, however long it takes.
bool waitForWorkers(std::chrono::milliseconds bound);

// What takes a turn at removing; `otherInstance` is a turn held by another
// process of the user; the `noPlace…` ones are no turn yet to be had,
// because the app's state folder, which keeps the turns, cannot be used:
// it is a link, another user's, open to others, not a folder, or it cannot
// be made.
enum class Removal {
    clean, uninstall, shred, otherInstance,
    noPlaceLink, noPlaceOwner, noPlaceOpen, noPlaceNotFolder, noPlaceCannotMake,
};
inline bool isNoPlace(Removal holder) { return holder >= Removal::noPlaceLink; }

// One removal at a time, whatever road it comes by (a clean, an uninstall, a
// shred) and whichever of the user's processes runs it: each holds its turn
// for the whole of its run, so two that meet the same files never both count
// them. Within a process the turn is recursive, so a road may run the
// cleaner within its own turn; across processes it is a lock on the app's
// state folder of the home (whatever session or runtime folder each process
// has), taken once by the outermost turn. Where that folder cannot be used
// the turn waits until it can, or until the user cancels the wait
// (cancelWaiting): it never becomes this process's alone. A turn that has
// to wait says so first, on its own thread, with what holds the turn.
class RemovalTurn {
public:
    using Waiting = std::function<void(Removal holder)>;
    enum class IfFree { ask };

    // Waits for the turn; not held() only when a wait for the state folder
    // was cancelled, and then nothing may be touched.
    explicit RemovalTurn(Removal road, const Waiting &onWait = {});
    // Takes the turn only if it can be had at once; held() says whether it was.
    RemovalTurn(Removal road, IfFree);
    ~RemovalTurn();
    RemovalTurn(const RemovalTurn &) = delete;
    RemovalTurn &operator=(const RemovalTurn &) = delete;
    bool held() const { return m_held; }
    // Nothing was removed in this turn: its end is not told to the turn-end
    // watcher, which would look at the disk again for nothing (and a look
    // that takes such a turn would then never end).
    void removedNothing() { m_removedNothing = true; }

private:
    bool m_held = false;
    bool m_removedNothing = false;
};

// Ends the turn of this process that waits for the state folder as
// `wait` (as told to the watcher below), before it touched anything (any
// thread): the user's Cancel of that wait. A turn queued behind it, or
// one that began to wait since, is not ended. False when that wait is
// over already (its turn taken, or ended).
bool cancelWaiting(quint64 wait);
// The app quits: the turn under way in this process ends once its current
// item is done (every removal stops before its next one), and no turn is
// had from then on (not held, nothing touched). Returns once no turn of this
// process is acting; a turn still waiting for another process gives up
// when it gets there.
void endTurnsForQuit();
// Whether the app quits: a removal asks before each item.
bool quitting();
// The app's state folder, where the turns are kept.
QString stateFolderPath();
// Told on the waiting thread when a turn of this process starts (or goes on)
// waiting for the state folder, with what is wrong with it, and with
// nothing once it stops (held or cancelled); `wait` tells that turn's wait
// apart from every other. Set once, before any turn.
void setPlaceWaitWatcher(std::function<void(std::optional<Removal> why, quint64 wait)> watcher);
// Told on the removing thread each time the outermost turn of this process
// ends, whatever became of its removal (done, failed in part, cancelled):
// what lies on the disk may have changed.
void setTurnEndWatcher(std::function<void()> watcher);

// The turn within this process, which every RemovalTurn holds.
std::recursive_mutex &removals();

// A progress report that says a removal waits for its turn comes before any
// item, with this fraction and the text key of what it waits for.
constexpr double waitingFraction = -1.0;
inline bool isWaitingReport(double fraction) { return fraction < 0; }
QString waitingKey(Removal holder);
// The words of a waiting report's key, in the current language; for the
// state folder, naming it.
QString waitingText(const QString &key);
// Whether a waiting report's key says the state folder cannot be used (a
// wait the user may cancel).
bool isNoPlaceKey(const QString &key);

} // namespace Nimbral::WorkerPools
