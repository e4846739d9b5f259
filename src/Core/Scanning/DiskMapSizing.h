#pragma once

#include "Support/FileSystemKind.h"

#include <QList>
#include <QString>

#include <atomic>

// The reads behind the disk map: a folder's direct children, and what each
// child holds on the disk. Only reads, never follows links, never opens FIFOs
// or devices; what cannot be read counts as absent or zero.
//
// The map counts as `du -s` does: each file once within the folder mapped.
// A file with several names counts at the first child (in listing order)
// that holds one of them; a bind mount, of a folder or of a single file, adds
// only what the mapped folder does not already hold in its own places.
namespace Nimbral::DiskMapSizing {

// A file or folder that more than one child may reach: a folder (a bind
// mount shows it again), a file with several names, a file mounted onto
// another name. A folder's piece carries its own blocks with those of its
// files that have one name and are no mount.
struct Piece {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bytes = 0;
    bool behindMount = false; // reached through a mount inside the map
};

// What one child holds: bytes no other child can reach, and its pieces.
struct Tally {
    Tally() = default;
    Tally(qint64 bytes) : bytes(bytes) {} // NOLINT: a size alone is a tally with no pieces
    qint64 bytes = 0;
    QList<Piece> pieces;
};

struct Child {
    QString name;
    QString path;
    bool isDirectory = false;
    qint64 size = 0; // allocated size of anything that is not a folder
    // Anything that is not a folder: its identity, and whether another name
    // (or a mount) may show it again.
    quint64 device = 0;
    quint64 inode = 0;
    bool isShared = false;
    bool isMount = false;
};

// The entries of `folder` in listing order, hidden ones included; symbolic
// links and names that are not exact text are left out.
QList<Child> listChildren(const QString &folder);

// A child that is not a folder, as a tally.
Tally fileTally(const Child &child);

// What the folder `path` holds, itself and every entry below it, staying on
// the file system of `path` (bind mounts of it included); nothing when that
// file system is a pseudo, network or user-space one (`holdsLocalFiles` says
// which). The folder `path` lies in is not walked again when a mount shows it.
// Ends early, with what it has, on `stop`.
Tally folderTally(const QString &path, const FileSystemKind::Check &holdsLocalFiles,
                  const std::atomic<bool> *stop = nullptr);

// Each child's bytes, in the order given: a piece counts once, at the first
// child that reaches it through the map's own places, else at the first that
// reaches it through a mount.
QList<qint64> attribute(const QList<Tally> &tallies);

// The bytes of one folder alone: `folderTally` with its pieces counted once.
qint64 folderSize(const QString &path, const FileSystemKind::Check &holdsLocalFiles,
                  const std::atomic<bool> *stop = nullptr);

} // namespace Nimbral::DiskMapSizing
