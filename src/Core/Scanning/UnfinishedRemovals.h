#pragma once

#include <QByteArray>
#include <QFuture>

// What a removal for good of this app set aside and did not see to its end
// (the app killed, the machine off, a part that could not go): an entry
// under a private name it made (".removing-" and 24 hex digits that prove
// their maker, see ForGoodNote) in a folder it noted. It was already on its
// way out, so it is finished: removed for good as every removal for good
// is, never followed through a link, never beyond its own mount.
namespace Nimbral::UnfinishedRemovals {

// Whether `name` is a private name this app made for a removal for good.
bool isRemovalName(const QByteArray &name);

// Finishes every such entry lying directly in the folders noted by
// removals not known to have ended, then clears the note; with nothing
// noted, reads no folder. Only an entry that is still the one noted before
// it went aside is removed; any other gets its name back, or a visible one. Only where the clean gate allows a removal for
// good (never in a base reached through a link), and in the Trash's "files"
// only an entry no record claims. The caller holds the turn of removals.
// False when there was nothing to look for: nothing can have gone.
bool finish();

// The same, only when the turn of removals can be had at once (a removal
// under way may be the one that set the entry aside); false when it could
// not.
bool finishIfFree();

// finishIfFree on a worker of the clean pool, for the app's start (once
// its first frame is shown).
QFuture<bool> finishSoon();

} // namespace Nimbral::UnfinishedRemovals
