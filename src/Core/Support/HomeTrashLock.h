#pragma once

#include <functional>

// A turn of removals also locks the home Trash folder itself: every copy of
// the app for one home empties that one folder and finishes what is set
// aside in it, whatever state folder each keeps its own turn in. Taken only
// on a Trash folder of the user's that no one else may open (another user
// could otherwise hold it to stop every removal), never through a link; where
// there is none, there is nothing to lock and a removal another copy made
// first is met as already gone.
namespace Nimbral::HomeTrashLock {

// The descriptor that holds the lock (closing it lets the lock go), -1 when
// there is nothing to lock, or `busy` when another process holds it.
struct Taken {
    int fd = -1;
    bool busy = false;
};

// flock(2), tried again where a signal cut it short.
bool flockRetrying(int fd, int operation);

// Takes the lock only if it is free at once.
Taken tryTake();

// Takes the lock, waiting while another process holds it; `onWait` is told
// once before the wait. -1 when there is nothing to lock.
int take(const std::function<void()> &onWait);

} // namespace Nimbral::HomeTrashLock
