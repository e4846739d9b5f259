#pragma once

#include "Platform/DirectoryHandle.h"

#include <QByteArray>
#include <QList>
#include <QString>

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

// Pins `name` inside `folder`, a folder held open already: `identity` and
// `folderPath` are what it was and where, link-free, when it was opened.
// The item holds a descriptor of its own of that folder.
PinStatus pinIn(const DirectoryHandle &folder, const DirectoryHandle::Identity &identity, const QByteArray &folderPath,
                const QByteArray &name, PinnedItem &out);

// Still the folder it was at its link-free path, holding the same entry
// under the same name, with nothing mounted over it? Asked just before
// acting, after the gate's last word.
bool isStillInPlace(const PinnedItem &item);

class AsideRecord;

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

// What became of a name asked to go only while it leads to one file.
enum class NameRemoval {
    removed, // the name led to that file and is gone
    kept,    // not removed: the name is gone, leads elsewhere, or could not be unlinked
    traded,  // another file had taken the name: left untouched, at `leftAt`
    stayed,  // the name could not be moved aside (errno says why): it still holds what it held
};

// Unlinks `name` of the folder `dirFd` only while it leads to the file
// `expected` (same device and inode). The name is first moved to a private
// one and looked at there, so a file that takes the name in between is never
// unlinked: it gets its name back (`leftAt` says where it stays). A name
// that cannot be moved aside (a full disk, a folder that forbids it) is never
// unlinked by a look at it either: whatever it leads to stays. Where the
// name was taken meanwhile it gets a visible name that says so; a folder
// that stopped letting names change lets this one change back. With a
// `record`, the private name is noted there before it is taken and cleared
// once it is gone, so a process that ends in between leaves a note of it;
// `folderPath` is the path the folder was reached by (its name in the
// kernel at that moment when empty). Where the note cannot be written the
// name stays as it is.
NameRemoval unlinkIfSameFile(int dirFd, const char *name, const struct stat &expected, QByteArray &leftAt,
                             AsideRecord *record = nullptr, const QByteArray &folderPath = {});

// Whether `name` has the form of the private name a file is moved to.
bool isPrivateName(const QByteArray &name);
// The visible name a file gets back when its own was taken: "<name> (restored
// by Nimbral)", then numbered from 2.
QByteArray restoredName(const QByteArray &name, int number);

// The steps of moving a name aside, in order.
enum class AsideStep {
    recorded,   // noted in the record, still under its own name
    movedAside, // under the private name
    checked,    // looked at under the private name
    settled,    // unlinked, or given a name back (or not), not yet cleared from the record
};
// Tests only: called at each step with the folder and the name the file has
// then. Never set in use.
void setAsideStepHook(std::function<void(AsideStep step, int dirFd, const char *name)> hook);
// Tests only: called after each system call that acts on a file on its way
// to being overwritten and let go, with the call's name and the descriptor
// it acted on (the folder's, for a call on a name). Never set in use.
void setCallHook(std::function<void(const char *call, int fd)> hook);
void afterCall(const char *call, int fd);

// Files moved to a private name and not yet let go, in a small file of their
// own, so that what a process ended mid-step left (a kill, a power cut) is
// finished the next time. The file is there only while something is noted
// in it; whoever has it open holds it alone (across threads and processes)
// for as long as it lives.
class AsideRecord {
public:
    explicit AsideRecord(const QString &filePath);
    ~AsideRecord();
    AsideRecord(const AsideRecord &) = delete;
    AsideRecord &operator=(const AsideRecord &) = delete;

    // A file the record could not put right: still under the private name
    // `path` (the folder's path and that name), whose own name is `name`.
    // `folderMissing`: no folder noted was found (a disk not attached, the
    // folder moved away), so nothing is known of the file yet.
    struct Left {
        QByteArray path;
        QByteArray name;
        bool folderMissing = false;
    };

    // Makes sure notes can be written: the record's folder and file are
    // there and held. 0, or why not (an errno).
    int prepare();

    // Finishes what ended removals left: a file still under a private name
    // that is the very file noted, with no other name and unchanged since it
    // was overwritten (same size and modification time) is removed; any other
    // file there gets its name back, or a restored name when that is taken.
    // The folder is looked for where it was picked and where it was seen,
    // then under one renamed folder on that way, and is known by what stays
    // across mounts (inode and birth, or the private name it holds), never by
    // a device number alone. Only where `allows` lets the path under the
    // private name be acted on. A note goes only once its file is settled;
    // returns what it could not put right (it stays noted for next time).
    QList<Left> finishLeft(const std::function<bool(const QByteArray &path)> &allows);

    // Before a name goes aside (false: not noted, the name must stay) /
    // once the private name is gone.
    bool noteAside(int dirFd, const char *name, const QByteArray &aside, const struct stat &expected,
                   const QByteArray &folderPath = {});
    void noteEnded(const QByteArray &aside);

private:
    QString m_path;
    int m_fd = -1;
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
    gone,          // nothing was under its name any more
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
