#pragma once

#include <mutex>

class QThreadPool;

// The worker pools of long core operations: scans run at low priority,
// cleans and removals at normal priority; neither ever on the GUI thread.
namespace Nimbral::WorkerPools {

QThreadPool *scans();
QThreadPool *cleans();

// One removal at a time, whatever road it comes by (a clean, an uninstall, a
// shred), each held for the whole of its run: two that meet the same files
// never both count them. Recursive, so a road may run the cleaner within
// its own turn.
std::recursive_mutex &removals();

} // namespace Nimbral::WorkerPools
