#pragma once

#include <QByteArray>
#include <QFuture>

// What a removal for good set aside and did not see to its end (the app
// killed, the machine off, a part that could not go): an entry under a
// private name (".removing-" and 24 hex digits) in a folder where cleans
// remove for good. It was already on its way out, so it is finished: removed
// for good as every removal for good is, never followed through a link,
// never beyond its own mount.
namespace Nimbral::UnfinishedRemovals {

// Whether `name` has the exact form of the private name a removal for good
// moves an entry to.
bool isRemovalName(const QByteArray &name);

// Finishes every such entry lying directly in the folders where cleans
// remove for good: the home Trash ("files", "info" and ~/.Trash), the cache
// folders and the thumbnail cache, the temporary folder, the log and
// developer folders. Only where the clean gate allows a removal for good
// (never in a base reached through a link), and in the Trash's "files" only
// an entry no record claims (one that is, it was trashed under that name).
// The caller holds the turn of removals.
void finish();

// The same, only when the turn of removals can be had at once (a removal
// under way may be the one that set the entry aside); false when it could
// not.
bool finishIfFree();

// finishIfFree on a worker of the clean pool, for the app's start.
QFuture<bool> finishSoon();

} // namespace Nimbral::UnfinishedRemovals
