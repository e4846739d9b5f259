/*
 * Builds, inspects and removes file trees for tests. FixtureTree resolves each relative path under
 * its base, creates missing parents and throws std::runtime_error carrying the errno text when a
 * system call fails. snapshotTree walks a tree with nftw, gathering lines through thread-local
 * state into a sorted list. makeRemovable repeats chmod passes over folders, and removeTree
 * empties a tree one level at a time through open descriptors, climbing back by ".." and marking
 * folders that would not empty as stuck so it never loops on them.
 */
#include "FixtureTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <dirent.h>
#include <functional>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace Nimbral::Test {

namespace {

void fail(const QString &what)
{
    // errno is read here, so this must be called straight after the failing call, before anything
    // else can change errno.
    throw std::runtime_error((what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)))
                                 .toStdString());
}

void makeParents(const QString &absolute)
{
    QDir().mkpath(QFileInfo(absolute).absolutePath());
}

void touch(const QString &absolute, const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    struct timespec times[2];
    // The milliseconds split into seconds and nanoseconds: 1500 ms gives 1 s and 500000000 ns.
    times[0].tv_sec = ms / 1000;
    times[0].tv_nsec = (ms % 1000) * 1000000;
    // Access and modification time get the same value; AT_SYMLINK_NOFOLLOW below sets them on a
    // link itself, not its target.
    times[1] = times[0];
    if (utimensat(AT_FDCWD, QFile::encodeName(absolute).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        fail(QStringLiteral("utimensat ") + absolute);
}

} // namespace

FixtureTree::FixtureTree(QString base) : m_base(std::move(base))
{
    QDir().mkpath(m_base);
}

QString FixtureTree::path(const QString &relative) const
{
    // An empty relative path gives the base itself, with no trailing slash.
    return relative.isEmpty() ? m_base : m_base + QLatin1Char('/') + relative;
}

QString FixtureTree::file(const QString &relative, qint64 size, std::optional<QDateTime> modified, char fill)
{
    const QString absolute = path(relative);
    makeParents(absolute);
    QFile f(absolute);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("create ") + absolute);
    // The chunk is at most 1 MiB, so a large file is written in pieces without holding its full
    // size in memory; size 0 gives an empty chunk, the loop never runs and the file is left empty.
    const QByteArray chunk(qMin<qint64>(size, 1 << 20), fill);
    for (qint64 left = size; left > 0;) {
        const qint64 n = qMin<qint64>(left, chunk.size());
        if (f.write(chunk.constData(), n) != n)
            fail(QStringLiteral("write ") + absolute);
        left -= n;
    }
    f.close();
    if (modified)
        touch(absolute, *modified);
    return absolute;
}

QString FixtureTree::fileWithContent(const QString &relative, const QByteArray &content,
                                     std::optional<QDateTime> modified)
{
    const QString absolute = path(relative);
    makeParents(absolute);
    QFile f(absolute);
    // A failed open and a short write both throw.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        fail(QStringLiteral("write ") + absolute);
    f.close();
    if (modified)
        touch(absolute, *modified);
    return absolute;
}

QString FixtureTree::dir(const QString &relative)
{
    const QString absolute = path(relative);
    if (!QDir().mkpath(absolute))
        fail(QStringLiteral("mkdir ") + absolute);
    return absolute;
}

QString FixtureTree::symlink(const QString &relative, const QString &target)
{
    const QString absolute = path(relative);
    makeParents(absolute);
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(absolute).constData()) != 0)
        fail(QStringLiteral("symlink ") + absolute);
    return absolute;
}

QString FixtureTree::unreadableDir(const QString &relative)
{
    const QString absolute = dir(relative);
    if (::chmod(QFile::encodeName(absolute).constData(), 0) != 0)
        fail(QStringLiteral("chmod ") + absolute);
    return absolute;
}

void FixtureTree::setModified(const QString &relative, const QDateTime &when)
{
    touch(path(relative), when);
}

bool FixtureTree::exists(const QString &relative) const
{
    struct stat st;
    // lstat, so a dangling link still counts as existing.
    return ::lstat(QFile::encodeName(path(relative)).constData(), &st) == 0;
}

namespace {
// nftw callbacks take no user pointer, so snapshotTree passes its list and prefix length through
// these thread-locals.
thread_local QStringList *g_snapshot = nullptr;
thread_local int g_rootLength = 0;

int snapshotEntry(const char *fpath, const struct stat *st, int type, struct FTW *)
{
    // Skipping the root's encoded length leaves a path starting with "/"; the root itself becomes
    // an empty path.
    QString line = QString::fromLocal8Bit(fpath + g_rootLength);
    // What keeps removals one at a time across processes is made by the
    // first removal: the app's own state folder and the entry that keeps it,
    // not a change to anything a removal may touch.
    if (line.endsWith(QLatin1String("/.local/state/Nimbral"))
        || line.endsWith(QLatin1String("/.local/state/Nimbral/removals.lock")))
        return 0;
    switch (type) {
    case FTW_D:
    case FTW_DNR:
    case FTW_DP:
        line += QStringLiteral(" dir");
        break;
    case FTW_SL:
    case FTW_SLN: {
        char target[4096];
        const ssize_t n = ::readlink(fpath, target, sizeof target - 1);
        // readlink does not end the text with a null; one byte is kept for it, and a failed call
        // gives an empty target.
        target[n > 0 ? n : 0] = '\0';
        line += QStringLiteral(" link -> ") + QString::fromLocal8Bit(target);
        break;
    }
    default:
        // Size in bytes and modification time in whole seconds, for example "/a file 10
        // <seconds>".
        line += QStringLiteral(" file %1 %2").arg(st->st_size).arg(st->st_mtim.tv_sec);
        break;
    }
    g_snapshot->append(line);
    return 0;
}

// Empties the open folder `fd` as far as one level goes: files go, empty
// sub-folders go, and the first sub-folder that is not empty (and not known
// to be stuck) is named to go into next.
std::optional<QByteArray> emptyLevel(int fd, const std::function<bool(const QByteArray &)> &stuck)
{
    // The listing uses a duplicate because closedir closes the descriptor it was given; the
    // caller's fd stays open.
    const int listFd = ::dup(fd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return std::nullopt;
    }
    std::optional<QByteArray> descend;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st;
        // Entries that cannot be stat'ed are skipped.
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Non-folders are unlinked and empty folders removed, with failures ignored; a folder that
        // won't go and isn't stuck gets owner rwx so it can be opened, and the listing stops
        // there.
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(fd, name.constData(), 0);
        } else if (::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0 && !stuck(name)) {
            ::fchmodat(fd, name.constData(), (st.st_mode & 07777) | S_IRWXU, 0);
            descend = name;
            break;
        }
    }
    ::closedir(dir);
    // nullopt both when the folder cannot be listed and when nothing is left to go into.
    return descend;
}

int makeEntryRemovable(const char *fpath, const struct stat *st, int type, struct FTW *)
{
    // Owner rwx is added and the other mode bits are kept.
    if (type == FTW_D || type == FTW_DNR || type == FTW_DP)
        ::chmod(fpath, (st->st_mode & 07777) | S_IRWXU);
    return 0;
}
} // namespace

QStringList snapshotTree(const QString &root)
{
    QStringList lines;
    g_snapshot = &lines;
    const QByteArray encoded = QFile::encodeName(root);
    g_rootLength = encoded.size();
    ::nftw(encoded.constData(), snapshotEntry, 32, FTW_PHYS);
    g_snapshot = nullptr;
    // Sorting makes the result independent of the order readdir returns entries.
    lines.sort();
    return lines;
}

void makeRemovable(const QString &root)
{
    const QByteArray encoded = QFile::encodeName(root);
    // Parents first, so unreadable folders open up before they are entered.
    ::chmod(encoded.constData(), 0700);
    // A folder nftw cannot read is chmodded by the callback but entered only on a later pass, so
    // eight passes open up to eight nested unreadable levels.
    for (int pass = 0; pass < 8; ++pass)
        ::nftw(encoded.constData(), makeEntryRemovable, 32, FTW_PHYS);
}

QByteArray randomBytes(qint64 size, quint32 seed)
{
    // The same seed always gives the same bytes; each byte is the low eight bits of one generator
    // output.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

void removeTree(const QString &root)
{
    const QByteArray encoded = QFile::encodeName(root);
    struct stat st;
    if (::lstat(encoded.constData(), &st) != 0)
        return;
    // A root that is a file or link is unlinked directly, so a link's target is never touched.
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(encoded.constData());
        return;
    }
    ::chmod(encoded.constData(), (st.st_mode & 07777) | S_IRWXU);
    int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // One level at a time by descriptors, never by path: deep fixtures exceed
    // the system's path length, and a descriptor per level would run out.
    QByteArrayList names; // from root down to the open folder
    QSet<QByteArray> stuck; // folders left behind not empty (a busy mount, say)
    for (;;) {
        const std::optional<QByteArray> next = emptyLevel(fd, [&](const QByteArray &name) {
            // The child's path from the root, for example "a/b", is what stuck holds.
            return stuck.contains((names + QByteArrayList{name}).join('/'));
        });
        // Nothing to go into while at the root means the tree is done.
        if (!next && names.isEmpty())
            break;
        // With a child named, open it without following links; otherwise go up through "..", which
        // the earlier chmod keeps passable.
        const int moved = ::openat(fd, next ? next->constData() : "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | (next ? O_NOFOLLOW : 0));
        if (moved < 0)
            break;
        ::close(fd);
        fd = moved;
        if (next) {
            names.append(*next);
        } else {
            // The folder being left is marked stuck: back in the parent it is removed if now
            // empty, and if it still won't go it is skipped instead of entered again.
            stuck.insert(names.join('/'));
            names.removeLast();
        }
    }
    ::close(fd);
    ::rmdir(encoded.constData());
}

} // namespace Nimbral::Test
