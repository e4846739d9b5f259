#pragma once

#include <QByteArray>

#include <functional>
#include <sys/stat.h>

// Setting a name aside: an entry goes only from a private name it was moved
// to and checked under, never by a name another program could have taken
// since the last look; what is found there instead gets its name back.
namespace Nimbral::SafeRemover {

class AsideRecord;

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

// What the removal layer's own files share.

// One look at `name` in the folder `dirFd`, not followed: its type,
// identity and the rest stat tells, its mount (0 where the kernel does not
// say) and, when asked, its birth (0 where not reported), in one call.
bool lookAt(int dirFd, const char *name, struct stat &st, quint64 &mountId, qint64 *bornNs = nullptr);

// What became of an entry asked to go from a private name.
enum class Aside {
    removed, // it went
    gone,    // nothing was under its name, or it left the private name meanwhile
    traded,  // another entry had taken the name: it got a name back (`leftAt`), untouched
    stayed,  // the name could not be moved aside (errno says why)
    kept,    // not noted, or it would not go: back under its name (`leftAt`)
};

// Removes `name` of the folder `dirFd` only while it is the entry `listed`
// (its inode and type; its device unless 0), on the mount `mountId` (unless
// 0): moved to `aside` first (noted in `record` when there is one, with
// `folderPath`) and checked there.
Aside removeAside(int dirFd, const char *name, const struct stat &listed, quint64 mountId, QByteArray &leftAt,
                  const QByteArray &aside, AsideRecord *record, const QByteArray &folderPath);
// A fresh private name: a shred's (".shredding-"), or a removal for good's.
QByteArray privateName();
constexpr char kRemovingPrefix[] = ".removing-";
QByteArray removingName();

bool isSameFile(const struct stat &a, const struct stat &b);
bool isPlainName(const QByteArray &name);
void step(AsideStep at, int dirFd, const char *name);
// "/proc/self/fd/N", the kernel's name for the open descriptor.
QByteArray descriptorPath(int fd);
// Does `act` in the folder `dirFd`, its owner's write and search permission
// given back for that one act where the folder lost it since.
bool inFolder(int dirFd, const std::function<bool()> &act);
// A name for the entry under the private name `aside`: its own, or where
// that is taken, a visible one that says it was put back (`leftAt`).
bool giveNameBack(int dirFd, const QByteArray &aside, const QByteArray &name, QByteArray &leftAt);

} // namespace Nimbral::SafeRemover
