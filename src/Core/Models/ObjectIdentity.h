#pragma once

#include <QtGlobal>

namespace Nimbral {

// What a file or folder was when it was picked or found: enough to tell, at
// the moment of acting, whether a name still leads to that very object. A
// path alone cannot: a folder above it may have become a link, or the name
// may now hold another file.
struct ObjectIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    quint64 mountId = 0; // 0 where the kernel does not report it
    quint32 type = 0;    // the S_IFMT bits of the mode
    // Regular files only (0 otherwise): a folder's own size and time change
    // whenever something inside it does.
    qint64 size = 0;
    qint64 modifiedNs = 0;
    // When the object was made, which no one can set: a name removed and
    // made again gets a new one even where the inode number comes back.
    // 0 where the file system does not report it.
    qint64 bornNs = 0;

    bool isValid() const { return inode != 0; }
    friend bool operator==(const ObjectIdentity &, const ObjectIdentity &) = default;
};

} // namespace Nimbral
