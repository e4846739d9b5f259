#include "Scanning/DuplicateScanner.h"

#include "Platform/CanonicalPath.h"

#include <QFile>
#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral {

namespace {

constexpr qint64 headLength = 65536;
constexpr qint64 blockLength = 1 << 20;

using Digest = std::array<unsigned char, 32>;

struct DigestHash {
    size_t operator()(const Digest &digest) const noexcept
    {
        size_t value;
        std::memcpy(&value, digest.data(), sizeof value);
        return value;
    }
};

// One candidate as the walk found it.
struct FileRef {
    QByteArray path;
    qint64 size = 0;
    struct timespec modified {};
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 1;
};

struct ContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

const EVP_MD *sha256()
{
    // Fetched once: an implicit fetch on every digest costs more than a small file.
    static const EVP_MD *const md = [] {
        const EVP_MD *fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return md;
}

char *readBuffer()
{
    thread_local std::unique_ptr<char[]> buffer(new char[blockLength]);
    return buffer.get();
}

class File {
public:
    // Non-blocking, so a name that became a FIFO or a device since the walk
    // cannot hang the scan; such an entry then fails the regular-file check.
    explicit File(const QByteArray &path)
        : m_fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK))
    {
    }
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Open, and still the file the walk indexed: same identity, length and
    // modification time. A file that changed since then leaves the comparison.
    bool isUnchanged(const FileRef &ref) const
    {
        struct stat st;
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        return st.st_dev == ref.device && st.st_ino == ref.inode && st.st_size == ref.size
            && st.st_mtim.tv_sec == ref.modified.tv_sec && st.st_mtim.tv_nsec == ref.modified.tv_nsec;
    }

    // Feeds exactly `length` bytes to the digest; a read error or an early
    // end of file is a failure, never a shorter digest.
    bool feed(EVP_MD_CTX *context, qint64 length) const
    {
        char *buffer = readBuffer();
        while (length > 0) {
            const ssize_t n = ::read(m_fd, buffer, size_t(std::min(length, blockLength)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || EVP_DigestUpdate(context, buffer, size_t(n)) != 1)
                return false;
            length -= n;
        }
        return true;
    }

    // True when nothing follows: the file did not grow since it was indexed.
    bool atEnd() const
    {
        char byte;
        ssize_t n;
        do {
            n = ::read(m_fd, &byte, 1);
        } while (n < 0 && errno == EINTR);
        return n == 0;
    }

    void adviseSequential(qint64 offset) const { ::posix_fadvise(m_fd, offset, 0, POSIX_FADV_SEQUENTIAL); }
    bool seek(qint64 offset) const { return ::lseek(m_fd, offset, SEEK_SET) == offset; }

private:
    int m_fd;
};

bool finish(EVP_MD_CTX *context, Digest &digest)
{
    unsigned int length = 0;
    return EVP_DigestFinal_ex(context, digest.data(), &length) == 1 && length == digest.size();
}

// The digest of the first 64 KiB. For a longer file the running digest is
// kept, so the full pass goes on from there instead of reading the head again.
struct HeadResult {
    bool ok = false;
    Digest head{};
    Context rest;
};

HeadResult hashHead(const FileRef &ref)
{
    HeadResult result;
    File file(ref.path);
    if (!file.isUnchanged(ref))
        return result;
    file.adviseSequential(0);
    Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), sha256(), nullptr) != 1)
        return result;
    if (!file.feed(context.get(), std::min(ref.size, headLength)))
        return result;
    if (ref.size > headLength) {
        result.rest.reset(EVP_MD_CTX_new());
        if (!result.rest || EVP_MD_CTX_copy_ex(result.rest.get(), context.get()) != 1)
            return result;
    } else if (!file.atEnd()) {
        return result;
    }
    result.ok = finish(context.get(), result.head);
    return result;
}

// The digest of the whole file. A file of 64 KiB or less was read whole by
// the head pass, and its full digest is the head digest.
std::optional<Digest> hashRest(const FileRef &ref, HeadResult &head)
{
    if (ref.size <= headLength)
        return head.head;
    Context context = std::move(head.rest);
    File file(ref.path);
    if (!context || !file.isUnchanged(ref) || !file.seek(headLength))
        return std::nullopt;
    file.adviseSequential(headLength);
    Digest digest;
    if (!file.feed(context.get(), ref.size - headLength) || !file.atEnd() || !finish(context.get(), digest))
        return std::nullopt;
    return digest;
}

// A table that iterates in insertion order, so results never depend on hashing.
template <typename Key, typename Hash = std::hash<Key>>
class OrderedBuckets {
public:
    std::vector<int> &operator[](const Key &key)
    {
        auto [it, inserted] = m_index.try_emplace(key, m_buckets.size());
        if (inserted)
            m_buckets.emplace_back();
        return m_buckets[it->second];
    }
    const std::vector<std::vector<int>> &buckets() const { return m_buckets; }

private:
    std::unordered_map<Key, size_t, Hash> m_index;
    std::vector<std::vector<int>> m_buckets;
};

// Hashing threads for one scan. Full-file jobs go before head jobs, since the
// scan waits for them bucket by bucket while head jobs only run ahead.
class HashWorkers {
public:
    explicit HashWorkers(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    ~HashWorkers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    void submit(std::function<void()> job, bool urgent)
    {
        {
            std::lock_guard lock(m_mutex);
            (urgent ? m_urgent : m_background).push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    void waitUntil(const std::function<bool()> &done)
    {
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, done);
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_urgent.empty() || !m_background.empty(); });
                if (m_stopping)
                    return;
                std::deque<std::function<void()>> &queue = m_urgent.empty() ? m_background : m_urgent;
                job = std::move(queue.front());
                queue.pop_front();
            }
            job();
            // Taking the lock orders the job's results before the waiter's check.
            { std::lock_guard lock(m_mutex); }
            m_finished.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<std::function<void()>> m_urgent;
    std::deque<std::function<void()>> m_background;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

bool isHidden(const char *name)
{
    return name[0] == '.';
}

// Folders whose insides are one thing to the user: libraries and packages.
bool isSkippedFolder(const char *name)
{
    if (std::strcmp(name, "Library") == 0)
        return true;
    const QString lower = QFile::decodeName(name).toLower();
    for (const char *suffix : {".app", ".bundle", ".photoslibrary", ".framework"}) {
        if (lower.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity &) const = default;
};

struct IdentityHash {
    size_t operator()(const Identity &id) const noexcept
    {
        return std::hash<quint64>()(quint64(id.inode) * 1000003u ^ quint64(id.device));
    }
};

void report(const ProgressCallback &onProgress, double fraction, const QString &message)
{
    if (onProgress)
        onProgress(ScanProgress{fraction, message});
}

// The walk: regular files of at least `minSize` bytes, grouped by length in
// the order their first member was met. Hidden entries, links, libraries and
// packages are passed over; unreadable folders are skipped.
bool collect(const QString &rootPath, qint64 minSize, const ProgressCallback &onProgress,
             std::vector<std::vector<FileRef>> &bySize)
{
    QByteArray root = QFile::encodeName(rootPath);
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);
    {
        const int fd = isExactText(root) ? ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        if (fd < 0)
            return false;
        ::close(fd);
    }
    char *paths[] = {root.data(), nullptr};
    FTS *fts = ::fts_open(paths, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, nullptr);
    if (!fts)
        return false;

    std::unordered_map<qint64, size_t> bucketOfSize;
    // Two names of one file (hard links, bind mounts) are one file, not two copies.
    std::unordered_set<Identity, IdentityHash> seen;
    qint64 count = 0;
    while (FTSENT *entry = ::fts_read(fts)) {
        if (entry->fts_level == FTS_ROOTLEVEL)
            continue;
        switch (entry->fts_info) {
        case FTS_D:
            // A name that is not exact text could only be reported as a
            // look-alike name, which may be another file.
            if (isHidden(entry->fts_name) || isSkippedFolder(entry->fts_name)
                || !isExactText(QByteArray::fromRawData(entry->fts_name, int(entry->fts_namelen))))
                ::fts_set(fts, entry, FTS_SKIP);
            continue;
        case FTS_F:
            break;
        default:
            continue; // links, unreadable entries, folders on the way out
        }
        const struct stat *st = entry->fts_statp;
        if (isHidden(entry->fts_name) || !S_ISREG(st->st_mode) || st->st_size < minSize
            || !isExactText(QByteArray::fromRawData(entry->fts_name, int(entry->fts_namelen))))
            continue;
        if (!seen.insert(Identity{st->st_dev, st->st_ino}).second)
            continue;
        auto [it, inserted] = bucketOfSize.try_emplace(st->st_size, bySize.size());
        if (inserted)
            bySize.emplace_back();
        bySize[it->second].push_back(FileRef{QByteArray(entry->fts_path, int(entry->fts_pathlen)), st->st_size,
                                             st->st_mtim, st->st_dev, st->st_ino, st->st_nlink});
        if (++count % 500 == 0)
            report(onProgress, 0.25, QStringLiteral("Indexing files\u2026 (%1)").arg(count));
    }
    ::fts_close(fts);
    return true;
}

qint64 nanoseconds(const struct timespec &t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

DuplicateGroup makeGroup(std::vector<const FileRef *> members)
{
    // Oldest first; equal dates keep walk order.
    std::stable_sort(members.begin(), members.end(), [](const FileRef *a, const FileRef *b) {
        return nanoseconds(a->modified) < nanoseconds(b->modified);
    });
    DuplicateGroup group{QUuid::createUuid(), members.front()->size, {}, false};
    group.files.reserve(qsizetype(members.size()));
    for (const FileRef *ref : members) {
        const QString path = QFile::decodeName(ref->path);
        const qint64 ms = nanoseconds(ref->modified) / 1'000'000;
        group.files.append(DuplicateFile{QUuid::createUuid(), QUrl::fromLocalFile(path),
                                         path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), ref->size,
                                         QDateTime::fromMSecsSinceEpoch(ms),
                                         // Removing a name whose data has other names frees nothing.
                                         !group.files.isEmpty() && ref->links == 1});
    }
    return group;
}

QThreadPool *scanPool()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool();
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return pool;
}

} // namespace

QFuture<QList<DuplicateGroup>> DuplicateScanner::scan(const QUrl &root, qint64 minSizeBytes,
                                                      ProgressCallback onProgress) const
{
    return QtConcurrent::run(scanPool(), [root, minSizeBytes, onProgress = std::move(onProgress)] {
        return performScan(root, minSizeBytes, onProgress);
    });
}

QList<DuplicateGroup> DuplicateScanner::performScan(const QUrl &root, qint64 minSizeBytes,
                                                    const ProgressCallback &onProgress)
{
    report(onProgress, 0.02, QStringLiteral("Indexing files\u2026"));
    std::vector<std::vector<FileRef>> bySize;
    if (!root.isLocalFile() || !collect(root.toLocalFile(), minSizeBytes, onProgress, bySize)) {
        report(onProgress, 1.0, QStringLiteral("Nothing to scan"));
        return {};
    }
    std::erase_if(bySize, [](const std::vector<FileRef> &bucket) { return bucket.size() < 2; });

    QList<DuplicateGroup> groups;
    if (!bySize.empty()) {
        const size_t kept = bySize.size();
        std::vector<std::vector<HeadResult>> heads(kept);
        std::vector<std::atomic<size_t>> headsDone(kept);
        HashWorkers workers(std::max(1, QThread::idealThreadCount()));
        // Head digests of later buckets are taken ahead, in the background,
        // once the first bucket has been announced.
        const auto hashAllHeads = [&] {
            for (size_t g = 0; g < kept; ++g) {
                heads[g].resize(bySize[g].size());
                for (size_t i = 0; i < bySize[g].size(); ++i) {
                    workers.submit([&, g, i] {
                        heads[g][i] = hashHead(bySize[g][i]);
                        ++headsDone[g];
                    }, false);
                }
            }
        };

        for (size_t g = 0; g < kept; ++g) {
            const std::vector<FileRef> &bucket = bySize[g];
            report(onProgress, double(g + 1) * 0.65 / double(kept) + 0.3, QStringLiteral("Comparing files\u2026"));
            if (g == 0)
                hashAllHeads();
            workers.waitUntil([&] { return headsDone[g].load() == bucket.size(); });

            OrderedBuckets<Digest, DigestHash> byHead;
            for (size_t i = 0; i < bucket.size(); ++i) {
                if (heads[g][i].ok)
                    byHead[heads[g][i].head].push_back(int(i));
            }

            // Every file of a head bucket with company is hashed in full.
            std::vector<std::optional<Digest>> full(bucket.size());
            std::atomic<size_t> fullDone = 0;
            size_t fullSubmitted = 0;
            for (const std::vector<int> &members : byHead.buckets()) {
                if (members.size() < 2)
                    continue;
                for (int i : members) {
                    ++fullSubmitted;
                    workers.submit([&, g, i] {
                        full[size_t(i)] = hashRest(bucket[size_t(i)], heads[g][size_t(i)]);
                        ++fullDone;
                    }, true);
                }
            }
            workers.waitUntil([&] { return fullDone.load() == fullSubmitted; });

            for (const std::vector<int> &members : byHead.buckets()) {
                if (members.size() < 2)
                    continue;
                OrderedBuckets<Digest, DigestHash> byContent;
                for (int i : members) {
                    if (full[size_t(i)])
                        byContent[*full[size_t(i)]].push_back(i);
                }
                for (const std::vector<int> &same : byContent.buckets()) {
                    if (same.size() < 2)
                        continue;
                    std::vector<const FileRef *> refs;
                    for (int i : same)
                        refs.push_back(&bucket[size_t(i)]);
                    groups.append(makeGroup(std::move(refs)));
                }
            }
            heads[g].clear();
        }
    }

    // What removing the preselected copies would free.
    const auto wasted = [](const DuplicateGroup &group) { return group.selectedBytes(); };
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const DuplicateGroup &a, const DuplicateGroup &b) { return wasted(a) > wasted(b); });
    if (groups.size() > maxGroups)
        groups.resize(maxGroups);
    report(onProgress, 1.0, QStringLiteral("Done"));
    return groups;
}

} // namespace Nimbral
