#pragma once

#include "Support/FileSystemKind.h"

#include <QList>
#include <QString>

#include <atomic>

// The reads behind the disk map: a folder's direct children, and the size of
// one child folder. Only reads, never follows links, never opens FIFOs or
// devices; what cannot be read counts as absent or zero.
namespace Nimbral::DiskMapSizing {

struct Child {
    QString name;
    QString path;
    bool isDirectory = false;
    qint64 size = 0; // allocated size of anything that is not a folder
};

// The entries of `folder` in listing order, hidden ones included; symbolic
// links and names that are not exact text are left out.
QList<Child> listChildren(const QString &folder);

// Allocated size of every regular file below the folder `path` (a hard-linked
// file once), staying on the file system of `path`; 0 when that file system
// is a pseudo, network or user-space one (`holdsLocalFiles` says which).
// Ends early, with what it has, on `stop`.
qint64 folderSize(const QString &path, const FileSystemKind::Check &holdsLocalFiles,
                  const std::atomic<bool> *stop = nullptr);

} // namespace Nimbral::DiskMapSizing
