#include "Scanning/DuplicateScanner.h"

#include "Platform/CanonicalPath.h"
#include "Platform/FoundObjectReader.h"
#include "Support/FS.h"
#include "Support/WorkerPools.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral {

namespace {

constexpr qint64 firstLook = 4096;
constexpr qint64 headLength = 65536;
constexpr qint64 largestBlock = 128 * 1024;
// Memory for the blocks that stand for the sets a comparison can part into.
constexpr qint64 standInBudget = 256 * 1024;
// Descriptors one comparing thread keeps open between blocks; beyond that a
// file is opened again for its next block.
constexpr int openFilesPerThread = 32;
// Sets past their head whose members hold more than this in all are read on
// their comparing thread and digested on a helper, so the digest (the slow
// part) overlaps reading and comparing.
constexpr qint64 streamedTotal = 64 * 1024 * 1024;
// At most this many members are read side by side that way; bigger sets go
// the usual way until they part.
constexpr size_t streamedMembers = 16;
// One block of every member of a streamed set; small enough to be digested
// while still in cache.
constexpr qint64 streamedBudget = 512 * 1024;
// Blocks read ahead of the digest, so neither side waits on the other's
// hiccups.
constexpr size_t streamedDepth = 4;

using Digest = std::array<unsigned char, 32>;

struct DigestHash {
    size_t operator()(const Digest &digest) const noexcept
    {
        size_t value;
        std::memcpy(&value, digest.data(), sizeof value);
        return value;
    }
};

// One candidate as the walk found it. Kept small: a scan may index millions.
struct FileRef {
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch
    quint64 device = 0;
    quint64 inode = 0;
    quint32 folder = 0; // index into Walk::folders
    quint32 name = 0;   // offset of the name in Walk::text
    bool sharesData = false;
    qint64 blocks = 0; // allocated bytes: a sparse copy holds less than its length
    quint64 links = 1;
};

// Candidates of one walk. Paths live in one arena: a folder's path once, and
// each file's name, all zero-terminated.
struct Walk {
    std::vector<FileRef> files;
    std::vector<quint32> folders;
    std::vector<char> text;

    quint32 store(const char *data, size_t length)
    {
        const auto offset = quint32(text.size());
        text.insert(text.end(), data, data + length);
        text.push_back('\0');
        return offset;
    }

    void pathInto(const FileRef &ref, std::string &out) const
    {
        const char *folder = text.data() + folders[ref.folder];
        out.assign(folder);
        if (out.empty() || out.back() != '/')
            out.push_back('/');
        out.append(text.data() + ref.name);
    }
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

Context newContext(const EVP_MD_CTX *from)
{
    Context context(EVP_MD_CTX_new());
    if (!context)
        return {};
    const bool ok = from ? EVP_MD_CTX_copy_ex(context.get(), from) == 1
                         : EVP_DigestInit_ex(context.get(), sha256(), nullptr) == 1;
    return ok ? std::move(context) : Context{};
}

void closeFile(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Where the block starting at `offset` ends: a first look, the rest of the
// head, then blocks that grow, since files that agree this far mostly agree
// to the end.
qint64 blockEnd(qint64 offset, qint64 size)
{
    qint64 end;
    if (offset < firstLook)
        end = firstLook;
    else if (offset < headLength)
        end = headLength;
    else if (offset == headLength)
        end = headLength + firstLook;
    else
        end = offset + std::min(offset, largestBlock);
    return std::min(end, size);
}

// A quick key of a block from words spread over it. Blocks with different
// keys differ; blocks with equal keys are compared byte for byte later.
size_t sampleKey(std::string_view block)
{
    constexpr size_t samples = 64;
    if (block.size() <= samples * sizeof(quint64))
        return std::hash<std::string_view>()(block);
    std::array<quint64, samples> words;
    const size_t step = (block.size() - sizeof(quint64)) / (samples - 1);
    for (size_t i = 0; i < samples; ++i)
        std::memcpy(&words[i], block.data() + i * step, sizeof(quint64));
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char *>(words.data()), sizeof words));
}

struct Member {
    quint32 file;
    int fd = -1;
};

// Files of one length that agree in every byte before `offset`, with the
// SHA-256 of those bytes.
struct Set {
    std::vector<Member> members;
    qint64 offset = 0;
    Context context;
    // Members whose sampled keys agreed but whose bytes did not all agree:
    // their next round keys each block by all of its bytes, so blocks made
    // to agree at the sampled words cannot force a round per member.
    bool keyWholeBlocks = false;
};

struct Found {
    Digest digest;
    std::vector<quint32> files;
};

// Files of one length that agree in every byte read so far, while a helper
// digests those bytes. The helper alone touches `context`, `failed` and
// `digest` until it has done every job given to it.
struct Stream {
    std::vector<Member> members;
    std::vector<size_t> buffers; // each member's buffer, by index
    Context context;
    bool failed = false;
    Digest digest{};
};

// Digests blocks in the order they are given, on a thread of its own. A job
// may first take over another stream's digest so far (when a stream parts),
// then adds a block, then may finish. Jobs pass through a ring of
// `capacity`; the sides signal with atomic counters, which only enter the
// kernel when the other side sleeps. Whoever holds the token runs the next
// job: a caller that would wait for a thread that is not running (a busy
// machine) runs jobs itself. Without a thread the jobs run at once.
class Hasher {
public:
    struct Job {
        Stream *into = nullptr; // none: the thread ends
        const Stream *from = nullptr;
        const char *data = nullptr;
        size_t length = 0;
        bool finish = false;
    };

    // `capacity`: the most jobs the caller ever leaves undone at once.
    explicit Hasher(size_t capacity) : m_ring(capacity + 1)
    {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
        }
    }

    ~Hasher()
    {
        if (m_thread.joinable()) {
            waitForAll();
            push(Job{});
            m_thread.join();
        }
    }

    Hasher(const Hasher &) = delete;
    Hasher &operator=(const Hasher &) = delete;

    // The job's number, to wait for.
    quint64 post(const Job &job)
    {
        if (!m_thread.joinable()) {
            perform(job);
            m_done.store(m_done.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            return ++m_posted;
        }
        push(job);
        return m_posted;
    }

    void waitFor(quint64 job)
    {
        for (quint64 done; (done = m_done.load(std::memory_order_acquire)) < job;) {
            if (runNext(false) != Ran::job)
                m_done.wait(done, std::memory_order_acquire);
        }
    }

    void waitForAll() { waitFor(m_posted); }

private:
    static void perform(const Job &job)
    {
        Stream &into = *job.into;
        if (job.from) {
            into.failed = job.from->failed || !into.context
                || EVP_MD_CTX_copy_ex(into.context.get(), job.from->context.get()) != 1;
        }
        if (!into.failed && job.length > 0)
            into.failed = EVP_DigestUpdate(into.context.get(), job.data, job.length) != 1;
        if (!into.failed && job.finish) {
            unsigned int length = 0;
            into.failed = EVP_DigestFinal_ex(into.context.get(), into.digest.data(), &length) != 1
                || length != into.digest.size();
        }
    }

    void push(const Job &job)
    {
        // The caller waits for old jobs before it has more than
        // `capacity` undone, so this place is free.
        m_ring[m_posted % m_ring.size()] = job;
        m_published.store(++m_posted, std::memory_order_release);
        m_published.notify_one();
    }

    enum class Ran { job, nothing, end };

    // Runs the next job if there is one, once it holds the token (or, when
    // it must not wait, if the token is free). Jobs are counted done and
    // ring places read under the token only.
    Ran runNext(bool waitForToken)
    {
        std::unique_lock token(m_token, std::defer_lock);
        if (waitForToken)
            token.lock();
        else if (!token.try_lock())
            return Ran::nothing;
        const quint64 next = m_done.load(std::memory_order_relaxed);
        if (next == m_published.load(std::memory_order_acquire))
            return Ran::nothing;
        const Job job = m_ring[next % m_ring.size()];
        if (!job.into)
            return Ran::end;
        perform(job);
        m_done.store(next + 1, std::memory_order_release);
        m_done.notify_all();
        return Ran::job;
    }

    void run()
    {
        for (;;) {
            const quint64 published = m_published.load(std::memory_order_acquire);
            if (m_done.load(std::memory_order_acquire) == published)
                m_published.wait(published, std::memory_order_acquire);
            else if (runNext(true) == Ran::end)
                return;
        }
    }

    std::vector<Job> m_ring;
    quint64 m_posted = 0; // the posting thread's own count
    std::atomic<quint64> m_published = 0;
    std::atomic<quint64> m_done = 0;
    std::mutex m_token;
    std::thread m_thread;
};

// Compares the files of one length by reading them side by side, a block at
// a time; a set parts wherever its members differ, and a file left alone is
// not read any further. One SHA-256 runs per set: equal bytes have equal
// digests, so every member of a set has that set's digest.
class Comparer {
public:
    explicit Comparer(const Walk &walk) : m_walk(walk) {}

    std::vector<Found> compare(const std::vector<quint32> &files, qint64 size)
    {
        std::vector<Found> found;
        Set all;
        all.context = newContext(nullptr);
        if (!all.context)
            return found;
        for (quint32 file : files)
            all.members.push_back(Member{file});
        std::vector<Set> pending;
        pending.push_back(std::move(all));
        while (!pending.empty()) {
            Set set = std::move(pending.back());
            pending.pop_back();
            if (set.offset == size) {
                finish(set, found);
                continue;
            }
            if (set.offset > headLength && set.members.size() <= streamedMembers
                && size > streamedTotal / qint64(set.members.size())) {
                stream(set, size, found);
                continue;
            }
            readBlock(set, size, pending);
        }
        return found;
    }

private:
    // Non-blocking, so a name that became a FIFO cannot hang the scan; a
    // read from anything but a regular file then fails.
    int open(const FileRef &ref)
    {
        m_walk.pathInto(ref, m_path);
        return ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }

    // Still the file the walk indexed: identity, length, modification time.
    // Asked before a file's last block, so a file that changed, or was
    // replaced, while it was being compared leaves the comparison; most
    // files part from the others long before.
    static bool isUnchanged(int fd, const FileRef &ref)
    {
        struct stat st;
        return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && quint64(st.st_dev) == ref.device
            && quint64(st.st_ino) == ref.inode && st.st_size == ref.size
            && qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec == ref.modified;
    }

    // Reads exactly `length` bytes at `offset`. For the last block it asks
    // for one byte more: getting it means the file grew, and getting less
    // means the end was seen, with no extra read.
    static bool readAt(int fd, char *buffer, qint64 offset, qint64 length, bool last)
    {
        qint64 got = 0;
        while (got < length) {
            const ssize_t n = ::pread(fd, buffer + got, size_t(length - got + (last ? 1 : 0)), offset + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            got += n;
        }
        return got == length;
    }

    bool readMember(Member &member, char *buffer, qint64 offset, qint64 length, bool last)
    {
        const bool wasOpen = member.fd >= 0;
        if (!wasOpen) {
            member.fd = open(m_walk.files[member.file]);
            if (member.fd < 0)
                return false;
            ++m_open;
        }
        const bool ok = (!last || isUnchanged(member.fd, m_walk.files[member.file]))
            && readAt(member.fd, buffer, offset, length, last);
        if (!ok || last || (!wasOpen && m_open > openFilesPerThread))
            release(member);
        return ok;
    }

    void release(Member &member)
    {
        if (member.fd >= 0) {
            closeFile(member.fd);
            --m_open;
        }
    }

    void finish(Set &set, std::vector<Found> &found)
    {
        if (set.offset == 0) {
            // Empty files: nothing was read, but each must still open as the
            // file the walk indexed.
            std::erase_if(set.members, [&](Member &m) {
                const int fd = open(m_walk.files[m.file]);
                if (fd < 0)
                    return true;
                const bool unchanged = isUnchanged(fd, m_walk.files[m.file]);
                ::close(fd);
                return !unchanged;
            });
        }
        Found result;
        unsigned int length = 0;
        if (set.members.size() < 2 || EVP_DigestFinal_ex(set.context.get(), result.digest.data(), &length) != 1
            || length != result.digest.size())
            return;
        for (const Member &m : set.members)
            result.files.push_back(m.file);
        found.push_back(std::move(result));
    }

    // One block of every member of `set`: members whose bytes are equal form
    // a set that goes on. A few blocks stand for the sets found so far; a
    // member matching none of them is keyed by a quick hash of its block, and
    // only members with equal keys can still be equal, so only they are read
    // again in a later round.
    void readBlock(Set &set, qint64 size, std::vector<Set> &pending)
    {
        const qint64 end = blockEnd(set.offset, size);
        const qint64 length = end - set.offset;
        const bool last = end == size;
        const size_t standInCount = size_t(std::clamp<qint64>(standInBudget / length, 2, 16));
        const size_t stride = size_t(length) + 1;
        if (m_standIns.size() < standInCount * stride)
            m_standIns.resize(standInCount * stride);
        if (m_block.size() < stride)
            m_block.resize(stride);

        std::vector<std::vector<Member>> parts;
        std::vector<std::pair<size_t, Member>> others;
        for (Member &member : set.members) {
            char *into = parts.size() < standInCount ? m_standIns.data() + parts.size() * stride : m_block.data();
            if (!readMember(member, into, set.offset, length, last))
                continue;
            const std::string_view block(into, size_t(length));
            size_t match = 0;
            while (match < parts.size()
                   && std::memcmp(m_standIns.data() + match * stride, block.data(), block.size()) != 0)
                ++match;
            if (match < parts.size()) {
                parts[match].push_back(member);
            } else if (into != m_block.data()) {
                parts.push_back({member});
            } else {
                others.emplace_back(set.keyWholeBlocks ? std::hash<std::string_view>()(block) : sampleKey(block),
                                    member);
            }
        }

        // Sets that go on, each with the digest of its bytes so far; members
        // stay in walk order.
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].size() < 2) {
                release(parts[i].front());
                continue;
            }
            Set part{std::move(parts[i]), end, newContext(set.context.get())};
            if (!part.context || EVP_DigestUpdate(part.context.get(), m_standIns.data() + i * stride, size_t(length)) != 1) {
                drop(part);
                continue;
            }
            pending.push_back(std::move(part));
        }
        // Members with one key go round again, in walk order.
        std::stable_sort(others.begin(), others.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (size_t i = 0; i < others.size();) {
            size_t j = i + 1;
            while (j < others.size() && others[j].first == others[i].first)
                ++j;
            if (j - i < 2) {
                release(others[i].second);
                i = j;
                continue;
            }
            Set again{{}, set.offset, newContext(set.context.get()), true};
            for (size_t k = i; k < j; ++k)
                again.members.push_back(others[k].second);
            i = j;
            if (!again.context) {
                drop(again);
                continue;
            }
            pending.push_back(std::move(again));
        }
    }

    // The rest of a large set: every member's next block is read here and
    // compared whole, while the helper digests the block of each stream
    // that goes on. Each member has a buffer per block read ahead.
    void stream(Set &set, qint64 size, std::vector<Found> &found)
    {
        const size_t count = set.members.size();
        const qint64 length = std::max<qint64>(largestBlock, streamedBudget / qint64(count));
        const size_t stride = size_t(length) + 1; // a last read asks for one byte more
        const std::unique_ptr<char[]> buffers(new char[streamedDepth * count * stride]);
        const auto buffer = [&](size_t slot, size_t index) {
            return buffers.get() + (slot * count + index) * stride;
        };

        std::vector<std::unique_ptr<Stream>> streams; // alive until the helper is done
        std::vector<Stream *> live;
        {
            auto first = std::make_unique<Stream>();
            first->members = std::move(set.members);
            for (size_t i = 0; i < count; ++i)
                first->buffers.push_back(i);
            first->context = std::move(set.context);
            live.push_back(first.get());
            streams.push_back(std::move(first));
        }

        Hasher hasher(streamedDepth * count);
        std::array<quint64, streamedDepth> lastJobOf{};
        qint64 offset = set.offset;
        for (size_t slot = 0; offset < size && !live.empty(); slot = (slot + 1) % streamedDepth) {
            // The helper is done with this buffer's last block.
            hasher.waitFor(lastJobOf[slot]);
            const qint64 end = std::min(size, (offset / length + 1) * length);
            const bool last = end == size;
            std::vector<Stream *> next;
            for (Stream *stream : live) {
                // Members that read whole, parted by their bytes.
                std::vector<Stream> parts;
                for (size_t m = 0; m < stream->members.size(); ++m) {
                    Member &member = stream->members[m];
                    const size_t index = stream->buffers[m];
                    char *into = buffer(slot, index);
                    if (!readMember(member, into, offset, end - offset, last))
                        continue;
                    auto part = std::find_if(parts.begin(), parts.end(), [&](const Stream &p) {
                        return std::memcmp(buffer(slot, p.buffers.front()), into, size_t(end - offset)) == 0;
                    });
                    if (part == parts.end()) {
                        parts.emplace_back();
                        part = parts.end() - 1;
                    }
                    part->members.push_back(member);
                    part->buffers.push_back(index);
                }
                const size_t goingOn = size_t(std::count_if(parts.begin(), parts.end(),
                                                            [](const Stream &p) { return p.members.size() >= 2; }));
                for (Stream &part : parts) {
                    if (part.members.size() < 2) {
                        release(part.members.front());
                        continue;
                    }
                    Hasher::Job job{stream, nullptr, buffer(slot, part.buffers.front()), size_t(end - offset), last};
                    if (goingOn == 1) {
                        // One part goes on: it keeps the digest so far.
                        stream->members = std::move(part.members);
                        stream->buffers = std::move(part.buffers);
                        next.push_back(stream);
                    } else {
                        auto child = std::make_unique<Stream>(std::move(part));
                        child->context.reset(EVP_MD_CTX_new());
                        job.into = child.get();
                        job.from = stream;
                        next.push_back(child.get());
                        streams.push_back(std::move(child));
                    }
                    lastJobOf[slot] = hasher.post(job);
                }
            }
            live = std::move(next);
            offset = end;
        }
        hasher.waitForAll();
        for (Stream *stream : live) {
            if (stream->failed)
                continue;
            Found result{stream->digest, {}};
            for (const Member &m : stream->members)
                result.files.push_back(m.file);
            found.push_back(std::move(result));
        }
    }

    void drop(Set &set)
    {
        for (Member &member : set.members)
            release(member);
        set.members.clear();
    }

    const Walk &m_walk;
    std::string m_path;
    std::vector<char> m_standIns;
    std::vector<char> m_block;
    int m_open = 0;
};

// A table that iterates in insertion order, so results never depend on hashing.
template <typename Key, typename Hash = std::hash<Key>>
class OrderedBuckets {
public:
    std::vector<quint32> &operator[](const Key &key)
    {
        auto [it, inserted] = m_index.try_emplace(key, m_buckets.size());
        if (inserted)
            m_buckets.emplace_back();
        return m_buckets[it->second];
    }
    std::vector<std::vector<quint32>> &buckets() { return m_buckets; }

private:
    std::unordered_map<Key, size_t, Hash> m_index;
    std::vector<std::vector<quint32>> m_buckets;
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

void report(const ProgressCallback &onProgress, double fraction, const QString &message)
{
    if (onProgress)
        onProgress(ScanProgress{fraction, message});
}

// Reads one folder: its regular files become candidates, its subfolders are
// returned in the order met. Entries are looked at relative to the open
// folder, so each costs one name lookup, not one per path component.
std::vector<quint32> readFolder(quint32 folder, int fd, quint64 rootMount, qint64 minSize,
                                const ProgressCallback &onProgress, Walk &walk, qint64 &count)
{
    std::vector<quint32> subfolders;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return subfolders;
    }
    std::string path;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (isHidden(name)) // also "." and ".."
            continue;
        const size_t nameLength = std::strlen(name);
        // A name that is not exact text could only be reported as a
        // look-alike name, which may be another file. Plain ASCII always is.
        if (!std::all_of(name, name + nameLength, [](char c) { return (unsigned char)c < 0x80; })
            && !isExactText(QByteArray::fromRawData(name, int(nameLength))))
            continue;
        unsigned char type = entry->d_type;
        struct stat st;
        bool known = false;
        if (type == DT_UNKNOWN || type == DT_REG) {
            quint64 mount = 0;
            if (!FS::lookAt(fd, name, st, mount))
                continue;
            known = true;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
            // A file bound over this name is another mount's: never removed, never offered.
            if (type == DT_REG && rootMount != 0 && mount != 0 && mount != rootMount)
                continue;
        }
        if (type == DT_DIR) {
            if (isSkippedFolder(name))
                continue;
            path.assign(walk.text.data() + walk.folders[folder]);
            if (path.back() != '/')
                path.push_back('/');
            path.append(name, nameLength);
            subfolders.push_back(quint32(walk.folders.size()));
            walk.folders.push_back(walk.store(path.data(), path.size()));
            continue;
        }
        if (type != DT_REG || !known || st.st_size < minSize)
            continue; // links, devices, FIFOs, sockets
        walk.files.push_back(FileRef{st.st_size, qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                                     quint64(st.st_dev), quint64(st.st_ino), folder, walk.store(name, nameLength),
                                     st.st_nlink > 1, qint64(st.st_blocks) * 512, quint64(st.st_nlink)});
        if (++count % 500 == 0)
            report(onProgress, 0.25, QStringLiteral("Indexing files\u2026 (%1)").arg(count));
    }
    ::closedir(dir);
    return subfolders;
}

// The walk: regular files of at least `minSize` bytes. Hidden entries, links,
// libraries and packages are passed over; unreadable folders are skipped.
// Folders are opened by path one at a time, never following a link, so deep
// trees need neither deep recursion nor many open descriptors.
bool collect(const QString &rootPath, qint64 minSize, const ProgressCallback &onProgress, Walk &walk)
{
    QByteArray root = QFile::encodeName(rootPath);
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);
    if (!isExactText(root))
        return false;
    const int rootFd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return false;
    walk.folders.push_back(walk.store(root.constData(), size_t(root.size())));
    // What lies behind a mount inside (a bind mount of the same file system
    // too) is never removed with the folder's own: it is not offered either.
    struct stat rootStat {};
    quint64 rootMount = 0;
    FS::lookAt(rootFd, "", rootStat, rootMount);
    const auto onRootMount = [&](int fd) {
        struct stat st {};
        quint64 mount = 0;
        return FS::lookAt(fd, "", st, mount) && st.st_dev == rootStat.st_dev
            && (rootMount == 0 || mount == 0 || mount == rootMount);
    };
    qint64 count = 0;
    std::vector<quint32> toVisit;
    const auto visit = [&](quint32 folder, int fd) {
        const std::vector<quint32> subfolders = readFolder(folder, fd, rootMount, minSize, onProgress, walk, count);
        toVisit.insert(toVisit.end(), subfolders.rbegin(), subfolders.rend());
    };
    visit(0, rootFd);
    while (!toVisit.empty()) {
        const quint32 folder = toVisit.back();
        toVisit.pop_back();
        const int fd = ::open(walk.text.data() + walk.folders[folder], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && onRootMount(fd))
            visit(folder, fd);
        else if (fd >= 0)
            ::close(fd);
    }
    return true;
}

// Two names of one file (hard links, bind mounts) are one file, not two
// copies: the first name met stays. Such names always share a length.
void dropSecondNames(const Walk &walk, std::vector<quint32> &files)
{
    std::vector<quint32> byIdentity = files;
    std::sort(byIdentity.begin(), byIdentity.end(), [&](quint32 a, quint32 b) {
        const FileRef &x = walk.files[a], &y = walk.files[b];
        return std::tie(x.device, x.inode, a) < std::tie(y.device, y.inode, b);
    });
    std::vector<quint32> second;
    for (size_t i = 1; i < byIdentity.size(); ++i) {
        const FileRef &x = walk.files[byIdentity[i - 1]], &y = walk.files[byIdentity[i]];
        if (x.device == y.device && x.inode == y.inode)
            second.push_back(byIdentity[i]);
    }
    if (second.empty())
        return;
    std::sort(second.begin(), second.end());
    std::erase_if(files, [&](quint32 f) { return std::binary_search(second.begin(), second.end(), f); });
}

// A set of copies before it becomes a group: paths and names are made only
// for the groups that are kept.
struct Copies {
    qint64 wasted = 0;
    std::vector<quint32> files; // oldest first
};

Copies makeCopies(const Walk &walk, std::vector<quint32> files)
{
    // Oldest first; equal dates keep walk order.
    std::sort(files.begin(), files.end());
    std::stable_sort(files.begin(), files.end(),
                     [&](quint32 a, quint32 b) { return walk.files[a].modified < walk.files[b].modified; });
    Copies copies;
    for (size_t i = 1; i < files.size(); ++i) {
        // Removing a name whose data has other names frees nothing.
        if (!walk.files[files[i]].sharesData)
            copies.wasted += walk.files[files[i]].blocks;
    }
    copies.files = std::move(files);
    return copies;
}

// Where the copy lies and the file whose content was compared: a file that
// changed since then is recorded as compared, so it never passes as that
// content later.
FoundObject foundAsCompared(const QUrl &url, const FileRef &ref)
{
    FoundObject found = FoundObjectReader::read(url);
    if (found.path.isEmpty())
        found.path = QFile::encodeName(url.toLocalFile());
    found.identity.device = ref.device;
    found.identity.inode = ref.inode;
    found.identity.type = S_IFREG;
    found.identity.size = ref.size;
    found.identity.modifiedNs = ref.modified;
    return found;
}

DuplicateGroup makeGroup(const Walk &walk, const Copies &copies)
{
    DuplicateGroup group{QUuid::createUuid(), walk.files[copies.files.front()].size, {}, false};
    group.files.reserve(qsizetype(copies.files.size()));
    std::string path;
    for (quint32 index : copies.files) {
        const FileRef &ref = walk.files[index];
        walk.pathInto(ref, path);
        const QUrl url = QUrl::fromLocalFile(QFile::decodeName(path.c_str()));
        // A name of a file with others frees nothing alone: only with all of them.
        QList<FS::SharedFile> shared;
        if (ref.sharesData)
            shared.append({ref.device, ref.inode, ref.blocks, ref.links, 1});
        group.files.append(DuplicateFile{QUuid::createUuid(), url, QFile::decodeName(walk.text.data() + ref.name),
                                         ref.sharesData ? 0 : ref.blocks,
                                         QDateTime::fromMSecsSinceEpoch(ref.modified / 1'000'000),
                                         !group.files.isEmpty() && !ref.sharesData, foundAsCompared(url, ref),
                                         std::move(shared)});
    }
    return group;
}

} // namespace

QFuture<DuplicateScanResult> DuplicateScanner::scan(const QUrl &root, qint64 minSizeBytes,
                                                    ProgressCallback onProgress) const
{
    return QtConcurrent::run(WorkerPools::duplicateScans(), [root, minSizeBytes, onProgress = std::move(onProgress)] {
        return performScan(root, minSizeBytes, onProgress);
    });
}

DuplicateScanResult DuplicateScanner::performScan(const QUrl &root, qint64 minSizeBytes,
                                                  const ProgressCallback &onProgress)
{
    report(onProgress, 0.02, QStringLiteral("Indexing files\u2026"));
    Walk walk;
    if (!root.isLocalFile() || !collect(root.toLocalFile(), minSizeBytes, onProgress, walk)) {
        report(onProgress, 1.0, QStringLiteral("Nothing to scan"));
        return {};
    }

    // Files of one length, longest first so the biggest work starts first;
    // walk order within each length.
    std::vector<quint32> order(walk.files.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = quint32(i);
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        return walk.files[a].size != walk.files[b].size ? walk.files[a].size > walk.files[b].size : a < b;
    });
    std::vector<std::vector<quint32>> bySize;
    for (size_t i = 0; i < order.size();) {
        size_t j = i + 1;
        while (j < order.size() && walk.files[order[j]].size == walk.files[order[i]].size)
            ++j;
        if (j - i >= 2) {
            std::vector<quint32> same(order.begin() + qsizetype(i), order.begin() + qsizetype(j));
            dropSecondNames(walk, same);
            if (same.size() >= 2)
                bySize.push_back(std::move(same));
        }
        i = j;
    }
    std::vector<quint32>().swap(order);

    std::vector<Copies> sets;
    if (!bySize.empty()) {
        const size_t kept = bySize.size();
        report(onProgress, 0.65 / double(kept) + 0.3, QStringLiteral("Comparing files\u2026"));
        std::vector<std::vector<Found>> found(kept);
        const std::unique_ptr<std::atomic<int>[]> done(new std::atomic<int>[kept]);
        for (size_t g = 0; g < kept; ++g)
            done[g].store(0, std::memory_order_relaxed);
        std::atomic<size_t> nextBucket = 0;
        // Each thread takes the next length until none is left.
        const auto work = [&] {
            Comparer comparer(walk);
            for (size_t g; (g = nextBucket.fetch_add(1)) < kept;) {
                found[g] = comparer.compare(bySize[g], walk.files[bySize[g].front()].size);
                done[g].store(1, std::memory_order_release);
                done[g].notify_one();
            }
        };
        std::vector<std::thread> threads;
        const size_t threadCount = std::min(kept, size_t(std::max(1, QThread::idealThreadCount())));
        try {
            for (size_t i = 0; i < threadCount; ++i)
                threads.emplace_back(work);
        } catch (const std::system_error &) {
            // Out of threads: whatever could start does the work, or else
            // this one does, before the reports that follow.
            if (threads.empty())
                work();
        }

        for (size_t g = 0; g < kept; ++g) {
            if (g > 0)
                report(onProgress, double(g + 1) * 0.65 / double(kept) + 0.3, QStringLiteral("Comparing files\u2026"));
            done[g].wait(0, std::memory_order_acquire);
            // Sets with one digest are one group.
            OrderedBuckets<Digest, DigestHash> byContent;
            for (Found &f : found[g]) {
                std::vector<quint32> &same = byContent[f.digest];
                same.insert(same.end(), f.files.begin(), f.files.end());
            }
            std::vector<Found>().swap(found[g]);
            for (std::vector<quint32> &same : byContent.buckets())
                sets.push_back(makeCopies(walk, std::move(same)));
        }
        for (std::thread &thread : threads)
            thread.join();
    }

    // Largest waste first; equal wastes keep the order they were found in.
    std::stable_sort(sets.begin(), sets.end(), [](const Copies &a, const Copies &b) { return a.wasted > b.wasted; });
    DuplicateScanResult result;
    // Counted as the screen counts the groups it lists, before the cut.
    result.groupsFound = qsizetype(sets.size());
    for (const Copies &copies : sets)
        result.wastedFound += copies.wasted;
    if (sets.size() > size_t(maxGroups))
        sets.resize(size_t(maxGroups));
    result.groups.reserve(qsizetype(sets.size()));
    for (const Copies &copies : sets)
        result.groups.append(makeGroup(walk, copies));
    report(onProgress, 1.0, QStringLiteral("Done"));
    return result;
}

} // namespace Nimbral
