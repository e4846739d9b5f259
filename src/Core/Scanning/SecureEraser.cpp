#include "Scanning/SecureEraser.h"

#include "Support/FS.h"

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/rand.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral::SecureEraser {

namespace {

constexpr qint64 blockLength = 1 << 20;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool writeAll(int fd, const unsigned char *data, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(length), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= n;
        offset += n;
    }
    return true;
}

// One pass of fresh random bytes over the file's logical length, then a
// flush to the device. True only when all of it happened. The file is opened
// in place (never truncated, so the old blocks are the ones written), and a
// file with other names is left alone: overwriting it would destroy the
// content of those names too, wherever they are.
bool overwrite(const char *path)
{
    const Descriptor file(::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1)
        return false;
    if (st.st_size < 1)
        return true;
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[size_t(std::min<qint64>(st.st_size, blockLength))]);
    for (qint64 offset = 0; offset < st.st_size;) {
        const qint64 length = std::min<qint64>(st.st_size - offset, blockLength);
        if (RAND_bytes(buffer.get(), int(length)) != 1 || !writeAll(file.get(), buffer.get(), length, offset))
            return false;
        offset += length;
    }
    return ::fsync(file.get()) == 0;
}

// Walks a folder without following links or leaving its file system, giving
// every entry to `visit`. True only when every visit succeeded and nothing
// was left unread.
bool walkTree(const QByteArray &root, const std::function<bool(const FTSENT &)> &visit)
{
    QByteArray path = root;
    char *paths[] = {path.data(), nullptr};
    FTS *fts = ::fts_open(paths, FTS_PHYSICAL | FTS_XDEV | FTS_NOCHDIR, nullptr);
    if (!fts)
        return false;
    bool complete = true;
    for (;;) {
        errno = 0;
        const FTSENT *entry = ::fts_read(fts);
        if (!entry) {
            complete = complete && errno == 0;
            break;
        }
        const bool unreadable =
            entry->fts_info == FTS_DNR || entry->fts_info == FTS_ERR || entry->fts_info == FTS_NS;
        if (unreadable || !visit(*entry))
            complete = false;
    }
    ::fts_close(fts);
    return complete;
}

// Overwrites every regular file below a folder, hidden ones and package
// contents too; files that could not be reached were not overwritten.
bool overwriteTree(const QByteArray &root)
{
    return walkTree(root, [](const FTSENT &entry) {
        return entry.fts_info != FTS_F || !S_ISREG(entry.fts_statp->st_mode) || overwrite(entry.fts_path);
    });
}

// Removes a folder with everything in it, links as links. A mount point
// inside makes the removal fail rather than delete another file system's
// files that were never overwritten.
bool removeTree(const QByteArray &root)
{
    const bool removed = walkTree(root, [](const FTSENT &entry) {
        switch (entry.fts_info) {
        case FTS_D:
        case FTS_DNR:
        case FTS_ERR:
        case FTS_NS:
            return true;
        case FTS_DP:
            return ::rmdir(entry.fts_accpath) == 0;
        default:
            return ::unlink(entry.fts_accpath) == 0;
        }
    });
    return removed && ::access(root.constData(), F_OK) != 0;
}

// Erases and removes one item; true only when it was fully overwritten and
// then removed. An item that was removed without being overwritten is still
// reported, since its data may remain on the device.
bool shredOne(const QByteArray &path)
{
    struct stat st;
    const bool known = ::lstat(path.constData(), &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        const bool overwritten = overwriteTree(path);
        return removeTree(path) && overwritten;
    }
    // Only regular files hold content; anything else is simply removed.
    const bool overwritten = !known || !S_ISREG(st.st_mode) || overwrite(path.constData());
    return ::unlink(path.constData()) == 0 && overwritten;
}

QString lastComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

Result performShred(const QList<QUrl> &items, const Gate &gate, const Progress &onProgress)
{
    Result result;
    const qsizetype total = std::max<qsizetype>(items.size(), 1);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QUrl &item = items[i];
        const QString localPath = item.isLocalFile() ? item.toLocalFile() : QString();
        QByteArray path = QFile::encodeName(localPath);
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        struct stat st;
        const bool isLink = !path.isEmpty() && ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
        bool erased = false;
        if (!path.isEmpty() && !isLink && gate && gate(item) && ::lstat(path.constData(), &st) == 0) {
            const qint64 size = FS::size(item);
            if (shredOne(path)) {
                erased = true;
                ++result.shredded;
                result.freedBytes += size;
            }
        }
        if (!erased)
            result.failed.append(item);
        if (onProgress)
            onProgress(double(i + 1) / double(total), lastComponent(localPath));
    }
    return result;
}

QFuture<Result> shred(QList<QUrl> items, Gate gate, Progress onProgress)
{
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [items = std::move(items), gate = std::move(gate), onProgress = std::move(onProgress)] {
                                 return performShred(items, gate, onProgress);
                             });
}

} // namespace Nimbral::SecureEraser
