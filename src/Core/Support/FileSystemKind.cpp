#include "Support/FileSystemKind.h"

#include <QFile>

#include <sys/vfs.h>

namespace Nimbral::FileSystemKind {

namespace {

// Magic numbers of statfs(2) (linux/magic.h and the file systems' own).
bool isNotLocal(unsigned long type)
{
    switch (type) {
    case 0x9fa0:     // proc
    case 0x62656572: // sysfs
    case 0x1cd1:     // devpts
    case 0x27e0eb:   // cgroup
    case 0x63677270: // cgroup2
    case 0x64626720: // debugfs
    case 0x74726163: // tracefs
    case 0x73636673: // securityfs
    case 0x6165676c: // pstore
    case 0xcafe4a11: // bpf
    case 0x62656570: // configfs
    case 0x65735543: // fusectl
    case 0x19800202: // mqueue
    case 0x958458f6: // hugetlbfs
    case 0x42494e4d: // binfmt_misc
    case 0x0187:     // autofs
    case 0xde5e81e4: // efivarfs
    case 0xf97cff8c: // selinuxfs
    case 0x6e736673: // nsfs
    case 0x6969:     // nfs
    case 0xff534d42: // cifs
    case 0xfe534d42: // smb2
    case 0x517b:     // smb
    case 0x00c36400: // ceph
    case 0x5346414f: // afs
    case 0x73757245: // coda
    case 0x01021997: // 9p
    case 0x564c:     // ncp
    case 0x65735546: // fuse (sshfs, gvfs and other user-space mounts)
        return true;
    default:
        return false;
    }
}

} // namespace

bool overwritesInPlace(unsigned long statfsType, bool noCopyOnWrite)
{
    switch (statfsType) {
    case 0xef53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x01021994: // tmpfs
    case 0x858458f6: // ramfs
    case 0x4d44:     // vfat, msdos
    case 0x2011bab0: // exfat
    case 0x7366746e: // ntfs3
    case 0x3153464a: // jfs
    case 0x52654973: // reiserfs
        return true;
    case 0x9123683e: // btrfs: in place only where copy-on-write is off
        return noCopyOnWrite;
    default:
        return false;
    }
}

bool holdsLocalFiles(const QString &path)
{
    struct statfs fs;
    if (::statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return true;
    return !isNotLocal(static_cast<unsigned long>(fs.f_type));
}

} // namespace Nimbral::FileSystemKind
