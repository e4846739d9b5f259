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
// under the same name? Asked just before acting, after the gate's last word.
bool isStillInPlace(const PinnedItem &item);

// Called for each regular file before it is unlinked; false keeps the file
// (and makes the removal fail). `dirFd` is the folder holding `name`.
using FileAction = std::function<bool(int dirFd, const char *name, const struct stat &st)>;

// Removes the pinned entry: anything but a folder by unlinkat, a folder with
// all it holds by descriptors, never following a link and never entering
// another file system or mount (whatever lies there stays, and the removal
// fails). True only when the entry is gone.
bool removePermanently(const PinnedItem &item, const FileAction &beforeUnlink = {});

} // namespace Nimbral::SafeRemover
