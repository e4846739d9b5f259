#pragma once

class QThreadPool;

// The worker pools of long core operations: scans run at low priority,
// cleans and removals at normal priority; neither ever on the GUI thread.
namespace Nimbral::WorkerPools {

QThreadPool *scans();
QThreadPool *cleans();

} // namespace Nimbral::WorkerPools
