#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace Nimbral {

// A descriptor-based walk of one folder tree, depth first in listing order,
// without recursion. Links are never followed, FIFOs, sockets and devices are
// never opened, and nothing on another mount than the start (another file
// system, or a bind mount of the same one) is entered or reported. What
// cannot be read is passed over.
struct TreeWalkRules {
    // Entries whose names start with "." are neither reported nor entered.
    bool skipsHidden = false;
    // Asked for every sub-folder by its name; false leaves it unvisited.
    std::function<bool(const char *name)> entersFolder;
    // Checked once per entry; set from any thread to end the walk early.
    const std::atomic<bool> *stop = nullptr;
};

// One regular file: the folder path it lies in (bytes as the file system
// gives them, no trailing "/"), its own name and its lstat values.
using TreeWalkVisitor = std::function<void(const std::string &folder, const char *name, const struct stat &st)>;

// Walks below `root` (which itself may be reached through a link: it is the
// caller's choice). Returns false when the walk was stopped, true otherwise,
// also when the root could not be opened.
bool walkTree(const QString &root, const TreeWalkRules &rules, const TreeWalkVisitor &onFile);

// Allocated size (st_blocks * 512) of every regular file below `path`, hidden
// ones included, a hard-linked file counted once, staying on the mount of
// `path`; the allocated size of `path` itself when it is a file; 0 for a
// link or anything unreadable. Ends early, with what it has, on `stop`.
qint64 allocatedTreeSize(const QString &path, const std::atomic<bool> *stop = nullptr);

// How many regular files lie below the open folder `folderFd` (left open),
// hidden ones included, staying on its mount, never following a link.
// Told by the names a listing gives, so it costs no look at each file;
// given `bytes`, each file is looked at and their sizes summed there.
qint64 countFilesBelow(int folderFd, qint64 *bytes = nullptr);

} // namespace Nimbral
