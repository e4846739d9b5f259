#pragma once

#include <QString>

#include <functional>
#include <mutex>

class QThreadPool;

// The worker pools of long core operations: scans run at low priority,
// cleans and removals at normal priority; neither ever on the GUI thread.
namespace Nimbral::WorkerPools {

QThreadPool *scans();
QThreadPool *cleans();

// What takes a turn at removing; `otherInstance` is a turn held by another
// process of the user.
enum class Removal { clean, uninstall, shred, otherInstance };

// One removal at a time, whatever road it comes by (a clean, an uninstall, a
// shred) and whichever of the user's processes runs it: each holds its turn
// for the whole of its run, so two that meet the same files never both count
// them. Within a process the turn is recursive, so a road may run the
// cleaner within its own turn; across processes it is a lock file of the
// user's, taken once by the outermost turn. A turn that has to wait says so
// first, on its own thread, with what holds the turn.
class RemovalTurn {
public:
    using Waiting = std::function<void(Removal holder)>;

    explicit RemovalTurn(Removal road, const Waiting &onWait = {});
    ~RemovalTurn();
    RemovalTurn(const RemovalTurn &) = delete;
    RemovalTurn &operator=(const RemovalTurn &) = delete;
};

// The turn within this process, which every RemovalTurn holds.
std::recursive_mutex &removals();

// A progress report that says a removal waits for its turn comes before any
// item, with this fraction and the text key of what it waits for.
constexpr double waitingFraction = -1.0;
inline bool isWaitingReport(double fraction) { return fraction < 0; }
QString waitingKey(Removal holder);

} // namespace Nimbral::WorkerPools
