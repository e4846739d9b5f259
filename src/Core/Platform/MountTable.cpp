/*
 * Parses the calling thread's mount table into Mount records and maps paths through them. read()
 * tries /proc/thread-self/mountinfo and falls back to /proc/self/mountinfo, keeping only each
 * line's id, root and mount point with their octal escapes undone by unescaped(). find() picks a
 * record by id, and inFileSystem() turns a path seen under a record's point into its place from
 * the top of that file system. pathOf() asks the kernel, through /proc/self/fd, for an open
 * folder's current path.
 */
#include "Platform/MountTable.h"

#include <QFile>

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace Nimbral::MountTable {

namespace {

bool isBelow(const QByteArray &path, const QByteArray &folder)
{
    // Any absolute path other than "/" lies below the root; elsewhere a '/' must follow the
    // prefix, so "/mnt/ab" is not below "/mnt/a".
    if (folder == "/")
        return path.size() > 1 && path.startsWith('/');
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == '/';
}

} // namespace

QByteArray unescaped(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash; a trailing or non-octal backslash is copied
        // as it stands.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return out;
}

QList<Mount> read()
{
    // The thread's own: a thread may have a mount namespace of its own.
    QFile table(QStringLiteral("/proc/thread-self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) {
        table.setFileName(QStringLiteral("/proc/self/mountinfo"));
        if (!table.open(QIODevice::ReadOnly))
            return {};
    }
    QList<Mount> mounts;
    // "id parent major:minor root point options ..."
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        // Fields 0, 3 and 4 are the id, root and point; a line with fewer than five fields, such
        // as the empty one after the last newline, is skipped.
        mounts.append({fields.at(0).toULongLong(), unescaped(fields.at(3)), unescaped(fields.at(4))});
    }
    return mounts;
}

std::optional<Mount> find(const QList<Mount> &mounts, quint64 id)
{
    for (const Mount &mount : mounts) {
        if (mount.id == id)
            return mount;
    }
    return std::nullopt;
}

QByteArray inFileSystem(const Mount &mount, const QByteArray &path)
{
    if (path == mount.point)
        return mount.root;
    if (!isBelow(path, mount.point))
        return {};
    // With point "/mnt/data", root "/vol" and path "/mnt/data/x", rest is "/x" and the result is
    // "/vol/x"; a root of "/" adds nothing.
    const QByteArray rest = mount.point == "/" ? path : path.mid(mount.point.size());
    return mount.root == "/" ? rest : mount.root + rest;
}

QByteArray pathOf(int folderFd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folderFd);
    char target[PATH_MAX + 1];
    // readlink writes no terminator, so only n bytes are used; a target that is not absolute, or
    // that ends in " (deleted)", gives an empty result.
    const ssize_t n = ::readlink(link, target, PATH_MAX);
    if (n <= 0 || target[0] != '/')
        return {};
    const QByteArray path(target, n);
    return path.endsWith(" (deleted)") ? QByteArray() : path;
}

} // namespace Nimbral::MountTable
