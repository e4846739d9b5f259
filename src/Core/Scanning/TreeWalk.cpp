#include "Scanning/TreeWalk.h"

#include "Support/FS.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Nimbral {

namespace {

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

struct Frame {
    DIR *dir;
    size_t pathLength; // length of the folder path before this frame's name was added
};

// Where the walk started: its device and, where the kernel tells, its mount.
struct Place {
    dev_t device = 0;
    quint64 mountId = 0;
};

Place placeOf(int fd, const struct stat &st)
{
    struct stat again;
    quint64 mountId = 0;
    return {st.st_dev, FS::lookAt(fd, "", again, mountId) ? mountId : 0};
}

// The remover's rule: the same device and, where both are known, the same
// mount, so a bind mount of the same file system is not entered either.
bool isOn(const Place &root, dev_t device, quint64 mountId)
{
    return device == root.device && (root.mountId == 0 || mountId == 0 || mountId == root.mountId);
}

// Opens a sub-folder only when it lies on the walk's mount, then checks that
// what was opened is the folder that was looked at (a swap for another
// folder between the two steps is passed over; a swap for a link fails on
// O_NOFOLLOW).
DIR *openSubfolder(int parentFd, const char *name, const Place &root)
{
    struct stat before;
    quint64 mountId = 0;
    if (!FS::lookAt(parentFd, name, before, mountId) || !S_ISDIR(before.st_mode)
        || !isOn(root, before.st_dev, mountId))
        return nullptr;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat after;
    if (::fstat(fd, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino
        || !isOn(root, after.st_dev, placeOf(fd, after).mountId)) {
        ::close(fd);
        return nullptr;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir)
        ::close(fd);
    return dir;
}

} // namespace

bool walkTree(const QString &root, const TreeWalkRules &rules, const TreeWalkVisitor &onFile)
{
    std::string path = QFile::encodeName(root).toStdString();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const int rootFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return true;
    struct stat rootStat;
    DIR *rootDir = ::fstat(rootFd, &rootStat) == 0 ? ::fdopendir(rootFd) : nullptr;
    if (!rootDir) {
        ::close(rootFd);
        return true;
    }
    if (path == "/")
        path.clear(); // children are then "/name"
    const Place start = placeOf(rootFd, rootStat);

    std::vector<Frame> stack;
    stack.push_back({rootDir, path.size()});
    bool stopped = false;
    while (!stack.empty()) {
        if (rules.stop && rules.stop->load(std::memory_order_relaxed)) {
            stopped = true;
            break;
        }
        Frame &frame = stack.back();
        const dirent *e = ::readdir(frame.dir);
        if (!e) {
            ::closedir(frame.dir);
            path.resize(frame.pathLength);
            stack.pop_back();
            continue;
        }
        const char *name = e->d_name;
        if (isDotOrDotDot(name) || (rules.skipsHidden && name[0] == '.'))
            continue;
        const int dfd = ::dirfd(frame.dir);
        unsigned char type = e->d_type;
        struct stat st;
        if (type == DT_UNKNOWN || type == DT_REG) {
            quint64 mountId = 0;
            if (!FS::lookAt(dfd, name, st, mountId))
                continue;
            if (S_ISREG(st.st_mode)) {
                // A file bound over this name is another mount's: it never goes.
                if (onFile && isOn(start, st.st_dev, mountId))
                    onFile(path.empty() ? std::string("/") : path, name, st);
                continue;
            }
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type != DT_DIR)
            continue; // links, FIFOs, sockets and devices
        if (rules.entersFolder && !rules.entersFolder(name))
            continue;
        DIR *child = openSubfolder(dfd, name, start);
        if (!child)
            continue;
        const size_t before = path.size();
        path.push_back('/');
        path.append(name);
        stack.push_back({child, before});
    }
    for (Frame &frame : stack)
        ::closedir(frame.dir);
    return !stopped;
}

qint64 allocatedTreeSize(const QString &path, const std::atomic<bool> *stop)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return 0;
    if (!S_ISDIR(st.st_mode))
        return S_ISREG(st.st_mode) ? qint64(st.st_blocks) * 512 : 0;
    qint64 total = 0;
    std::set<std::pair<dev_t, ino_t>> linked;
    TreeWalkRules rules;
    rules.stop = stop;
    walkTree(path, rules, [&](const std::string &, const char *, const struct stat &file) {
        if (file.st_nlink > 1 && !linked.insert({file.st_dev, file.st_ino}).second)
            return;
        total += qint64(file.st_blocks) * 512;
    });
    return total;
}

qint64 countFilesBelow(int folderFd, qint64 *bytes)
{
    if (bytes)
        *bytes = 0;
    struct stat rootStat;
    // A description of its own: the caller's reading position stays as it is.
    const int rootFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0 || ::fstat(rootFd, &rootStat) != 0) {
        if (rootFd >= 0)
            ::close(rootFd);
        return 0;
    }
    DIR *rootDir = ::fdopendir(rootFd);
    if (!rootDir) {
        ::close(rootFd);
        return 0;
    }
    const Place root = placeOf(rootFd, rootStat);
    qint64 files = 0;
    std::vector<DIR *> stack{rootDir};
    while (!stack.empty()) {
        const dirent *e = ::readdir(stack.back());
        if (!e) {
            ::closedir(stack.back());
            stack.pop_back();
            continue;
        }
        const char *name = e->d_name;
        if (isDotOrDotDot(name))
            continue;
        unsigned char type = e->d_type;
        struct stat st {};
        if (type == DT_UNKNOWN || (bytes && type == DT_REG)) {
            if (::fstatat(::dirfd(stack.back()), name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
                continue;
            type = IFTODT(st.st_mode);
        }
        if (type == DT_REG) {
            ++files;
            if (bytes)
                *bytes += qint64(st.st_size);
        } else if (type == DT_DIR) {
            if (DIR *child = openSubfolder(::dirfd(stack.back()), name, root))
                stack.push_back(child);
        }
    }
    return files;
}

} // namespace Nimbral
