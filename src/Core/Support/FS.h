#pragma once

#include <QList>
#include <QUrl>

// File-system reads shared by the scanners and removers. Never writes, never
// follows symbolic links, never reports an error: what cannot be read counts
// as absent or as zero. Sizes are allocated sizes (st_blocks * 512).
namespace Nimbral::FS {

// The immediate entries of a folder in listing order, symbolic links left out;
// names starting with "." are left out too when `skipsHidden` is true.
QList<QUrl> children(const QUrl &folder, bool skipsHidden = false);
// The immediate entries of a folder in listing order, symbolic links
// included (as themselves, never followed).
QList<QUrl> entries(const QUrl &folder);
// The immediate entries that are folders (hidden ones included), links left out.
QList<QUrl> childDirectories(const QUrl &folder);
// Allocated size of a file, or what leaves the disk with a folder: the
// regular files below it on its own file system, a file with several names
// there counted once, and not at all while it has a name outside; 0 for a
// symbolic link or anything unreadable.
qint64 size(const QUrl &url);

} // namespace Nimbral::FS
