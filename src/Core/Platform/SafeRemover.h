#pragma once

#include "Platform/DirectoryHandle.h"

#include <QByteArray>

#include <functional>
#include <sys/stat.h>

// The one place that removes, overwrites or moves user data. An item is
// first pinned: its parent folder is opened from "/" without following any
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

// Still the folder it was at its link-free path, holding the same entry
// under the same name, with nothing mounted over it? Asked just before
// acting, after the gate's last word.
bool isStillInPlace(const PinnedItem &item);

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
};

// What became of a name asked to go only while it leads to one file.
enum class NameRemoval {
    removed, // the name led to that file and is gone
    kept,    // not removed: the name is gone, leads elsewhere, or could not be unlinked
    traded,  // another file had taken the name: left untouched, at `leftAt`
};

// Unlinks `name` of the folder `dirFd` only while it leads to the file
// `expected` (same device and inode). The name is first moved to a private
// one and looked at there, so a file that takes the name in between is never
// unlinked: it gets its name back (`leftAt` says where it stays).
NameRemoval unlinkIfSameFile(int dirFd, const char *name, const struct stat &expected, QByteArray &leftAt);

// The mount id of an open descriptor, or of `name` inside the folder `dirFd`
// (reached without following a link, but across a mount on it); 0 where the
// kernel does not say.
quint64 mountIdOf(int fd);
quint64 mountIdAt(int dirFd, const char *name);

// The birth time of `name` inside the folder `dirFd`, not followed; 0 where
// the file system does not report it.
qint64 bornNsAt(int dirFd, const char *name);

// Removes the pinned entry: anything but a folder by unlinkat, a folder with
// all it holds by descriptors, never following a link and never acting on a
// file or folder whose mount differs from that of the folder it was reached
// from (whatever lies there stays, and the removal fails). True only when the
// entry is gone.
bool removePermanently(const PinnedItem &item, const FileAction &beforeUnlink = {});
bool removePermanently(const PinnedItem &item, Observer &observer);

} // namespace Nimbral::SafeRemover
