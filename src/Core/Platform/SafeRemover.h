#pragma once

#include "Platform/AsideRecord.h"
#include "Platform/DirectoryHandle.h"
#include "Platform/SetAside.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <sys/stat.h>

// The one place that removes, overwrites or moves user data: pinning an
// item, and removing it by descriptors. An item is first pinned: its parent folder is opened from "/" without following any
// link, and everything after that acts relative to that descriptor, so no
// path is resolved twice and a folder swapped for a link between the gate's
// check and the act cannot redirect it.
namespace Nimbral::SafeRemover {

// An item held by an open descriptor of the folder it lies in.
struct PinnedItem {
    DirectoryHandle parent;
    DirectoryHandle::Identity parentIdentity;
    QByteArray parentPath; // link-free, as it was opened
    QByteArray name;
    struct stat item {}; // the entry itself, not followed
    qint64 bornNs = 0;   // its birth time; 0 where not reported (then not compared)
    quint64 mountId = 0; // the mount it was on when pinned; 0 where not reported
    QByteArray path() const;
};

enum class PinStatus {
    pinned,
    missing,     // nothing there (the item or a folder above it is gone)
    unreachable, // something is there but cannot be reached without a link or a permission
    refused,     // not a clean absolute path, or "/" itself
};

// Pins the item at `path`, which must be absolute, in clean form and free of
// links above the item (a canonical path).
PinStatus pin(const QByteArray &path, PinnedItem &out);

// Pins `name` inside `folder`, a folder held open already: `identity` and
// `folderPath` are what it was and where, link-free, when it was opened.
// The item holds a descriptor of its own of that folder.
PinStatus pinIn(const DirectoryHandle &folder, const DirectoryHandle::Identity &identity, const QByteArray &folderPath,
                const QByteArray &name, PinnedItem &out);
// The same, the item borrowing the folder's descriptor instead: it must
// not outlive `folder`.
PinStatus pinBorrowing(const DirectoryHandle &folder, const DirectoryHandle::Identity &identity,
                       const QByteArray &folderPath, const QByteArray &name, PinnedItem &out);

// Still the folder it was at its link-free path, holding the same entry
// under the same name, with nothing mounted over it? Asked just before
// acting, after the gate's last word.
bool isStillInPlace(const PinnedItem &item);
// Its second half: the folder, wherever it is now, holds the same entry
// under the same name, with nothing mounted over it.
bool isEntryStillInPlace(const PinnedItem &item);

// Called for each regular file before it is unlinked; false keeps the file
// (and makes the removal fail). `dirFd` is the folder holding `name`.
using FileAction = std::function<bool(int dirFd, const char *name, const struct stat &st)>;

// Why an entry was left where it is without being tried.
enum class LeftBecause {
    otherMount, // a mount point, or on another mount than the folder it was reached from
    unreadable, // a folder that could not be read or entered, or an entry that could not be checked
    changed,    // no longer the entry that was listed
};

// Told what a removal does with the regular files it meets and what it leaves.
class Observer {
public:
    virtual ~Observer() = default;
    // Before a regular file (on the folder's own mount) is unlinked; false keeps it.
    virtual bool beforeUnlink(int dirFd, const char *name, const struct stat &st) = 0;
    // Whether beforeUnlink reads `st`. An observer that does not is handed
    // a regular file its folder's listing named without a look at it (as
    // `rm` does): `st` is then empty, and a file mounted over that name
    // stays, as the kernel will not unlink a mount point.
    virtual bool looksAtFiles() const { return true; }
    // Removes a regular file that beforeUnlink let go; true when the name is
    // gone. A plain unlink unless the observer must first know what the name
    // leads to now.
    virtual bool unlinkFile(int dirFd, const char *name);
    // After the unlink of a file that beforeUnlink let go.
    virtual void afterUnlink(int dirFd, const char *name, bool unlinked)
    {
        (void)dirFd, (void)name, (void)unlinked;
    }
    // An entry left in place untried; `name` is "." for a folder that could not be read.
    virtual void leftInPlace(int dirFd, const char *name, LeftBecause why) { (void)dirFd, (void)name, (void)why; }
    // Down into the folder `name` of the one being emptied, and back up once
    // it is done: where a file lies, by the names it was reached through.
    virtual void enteredFolder(const char *name) { (void)name; }
    virtual void leftFolder() {}
    // Every entry that is not a regular file (and every folder once emptied)
    // goes only from a private name it was moved to and checked under: where
    // such a move is noted before it is made (nowhere by default), and the
    // path of the folder `dirFd` to note it with. Another entry found under
    // the private name gets its name back and is told by leftInPlace
    // (`changed`); one that can get no name back is told here.
    virtual AsideRecord *asideRecord() { return nullptr; }
    virtual QByteArray folderPathOf(int dirFd) { (void)dirFd; return {}; }
    virtual void leftAside(int dirFd, const QByteArray &aside, const char *name)
    {
        (void)dirFd, (void)aside, (void)name;
    }
};

// The mount id of an open descriptor, or of `name` inside the folder `dirFd`
// (reached without following a link, but across a mount on it); 0 where the
// kernel does not say.
quint64 mountIdOf(int fd);
quint64 mountIdAt(int dirFd, const char *name);

// The birth time of `name` inside the folder `dirFd`, not followed; 0 where
// the file system does not report it.
qint64 bornNsAt(int dirFd, const char *name);

// Removes the pinned entry: a folder with all it holds, by descriptors,
// never following a link and never acting on a file or folder whose mount
// differs from that of the folder it was reached from (whatever lies there
// stays, and the removal fails). Each entry is looked at once (one statx
// tells its type, identity and mount) and must still be the one the
// folder's listing named; a regular file is then handed to the observer,
// and anything else (a link, a pipe, a device node, a socket, a folder once
// emptied) is moved to a private name and checked there before it goes, so
// what another program puts under a listed name meanwhile is never removed.
// True only when the entry is gone.
bool removePermanently(const PinnedItem &item, const FileAction &beforeUnlink = {});
bool removePermanently(const PinnedItem &item, Observer &observer);

// What became of an entry asked to go for good by removeForGood.
enum class ForGood {
    removed,       // it is gone
    notRemoved,    // it, or part of it, could not be removed: what is left is back under its name
    notMovedAside, // it could not first be moved to a private name: left under its name, untouched
    notAsFound,    // its name led to something else by then: that has its name back, untouched
    gone,          // nothing was under its name any more, or another took it from the private name
};
struct ForGoodResult {
    ForGood result = ForGood::notRemoved;
    int error = 0; // the system's reason (an errno value), where there is one
};

// Removes the pinned entry for good without ever removing a name after a
// look: the entry is first moved to a private name in its folder
// (".removing-" and 24 hex digits, taken only if free), checked there to be
// the pinned entry on its folder's own mount, and only then removed (a
// folder with all it holds, as removePermanently does). What is found under
// the private name instead, or what is left of a folder that could not all
// go, gets its name back without replacing anything that took the name
// meanwhile. The aside steps are told to the step hook.
ForGoodResult removeForGood(const PinnedItem &item, Observer &observer);

} // namespace Nimbral::SafeRemover
