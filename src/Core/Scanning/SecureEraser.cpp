#include "Scanning/SecureEraser.h"

#include "Platform/CanonicalPath.h"
#include "Platform/SafeRemover.h"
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
// in place (never truncated, so the old blocks are the ones written) and
// must still be the entry that was listed; a file with other names is left
// alone: overwriting it would destroy the content of those names too,
// wherever they are.
bool overwrite(int dirFd, const char *name, const struct stat &listed)
{
    const Descriptor file(::openat(dirFd, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1
        || st.st_dev != listed.st_dev || st.st_ino != listed.st_ino)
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

// Erases and removes one item, pinned by its folder's descriptor. A file
// that could not be overwritten stays where it is (so the user can see it
// and try again), and so does every folder above it; the item then fails.
bool shredOne(const QByteArray &path, const QUrl &item, const Gate &gate, qint64 &size)
{
    const CanonicalForm canonical = canonicalForm(QFile::decodeName(path));
    if (canonical.text.isEmpty())
        return false;
    const QUrl judged = QUrl::fromLocalFile(canonical.text);
    if (!gate || !gate(judged == item ? item : judged))
        return false;
    SafeRemover::PinnedItem pinned;
    if (SafeRemover::pin(canonical.bytes, pinned) != SafeRemover::PinStatus::pinned
        || S_ISLNK(pinned.item.st_mode) || !SafeRemover::isStillInPlace(pinned))
        return false;
    size = FS::size(QUrl::fromLocalFile(QFile::decodeName(canonical.bytes)));
    return SafeRemover::removePermanently(pinned, overwrite);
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
        const QString localPath = localPathOf(item);
        QByteArray path = QFile::encodeName(localPath);
        // A folder URL may end in "/"; every other unclean form fails.
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        struct stat st;
        const bool isLink = !path.isEmpty() && ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
        bool erased = false;
        qint64 size = 0;
        if (isCleanAbsolutePath(path) && !isLink && shredOne(path, item, gate, size)) {
            erased = true;
            ++result.shredded;
            result.freedBytes += size;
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
