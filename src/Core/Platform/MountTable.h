#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The mounts the calling thread sees, from /proc/thread-self/mountinfo. A
// file bound onto a name shows the same device and inode as its source: only
// this table tells where it came from.
namespace Nimbral::MountTable {

struct Mount {
    quint64 id = 0;
    QByteArray root;  // what of its file system it shows, from that file system's top
    QByteArray point; // where it is shown
};

// Read now; empty when the table cannot be read.
QList<Mount> read();

// A field of the table with its octal escapes ("\040") undone.
QByteArray unescaped(const QByteArray &field);

std::optional<Mount> find(const QList<Mount> &mounts, quint64 id);

// Where `path`, shown through `mount`, lies from the top of its file system;
// empty when `path` is not under the mount's point.
QByteArray inFileSystem(const Mount &mount, const QByteArray &path);

// The path of an open folder, as the kernel names it now; empty when it has
// none that leads back to it (removed meanwhile).
QByteArray pathOf(int folderFd);

} // namespace Nimbral::MountTable
