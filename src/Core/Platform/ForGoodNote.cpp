// The note of folders a removal for good works in, and private names that
// prove they were made here.
#include "Platform/ForGoodNote.h"

#include "Platform/DirectoryHandle.h"
#include "Platform/SetAside.h"
#include "Platform/SmallFile.h"

#include <QRandomGenerator>
#include <QSet>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral::ForGoodNote {

namespace {

constexpr char kPrefix[] = ".removing-";
constexpr qsizetype kHalf = 12; // hex digits of the random part, and of the proof
constexpr char kNoteFile[] = "removing.note";
constexpr char kKeyFile[] = "removing.key";
constexpr char kKeyMaking[] = "removing.key.new";
constexpr int kKeyBytes = 32;

struct State {
    std::mutex lock;
    int folder = -1;          // the state folder, while a turn is held
    int note = -1;            // the note, once this turn wrote to it
    bool noteMadeNow = false; // this turn made the note: all it holds is this turn's
    QSet<QByteArray> noted;   // folders noted by this turn
    int unsettled = 0;        // entries this turn set aside and did not settle
    int entryLines = 0;       // entries noted since the note last started again
    bool keyLooked = false;
    QByteArray key;
};

State &state()
{
    static State s;
    return s;
}

// A file of the state folder that only this user wrote: a plain file of
// theirs that no one else may write.
bool isOwnFile(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

bool readKey(int folder, QByteArray &key)
{
    errno = 0;
    const std::optional<QByteArray> bytes = SmallFile::readAt(folder, kKeyFile, kKeyBytes);
    if (!bytes || bytes->size() != kKeyBytes) {
        if (bytes || errno == 0)
            errno = EINVAL;
        return false;
    }
    key = *bytes;
    return true;
}

// The home's secret, made the first time. Whatever else lies at its name
// is left as it is: names then prove nothing.
QByteArray loadKey(int folder)
{
    QByteArray key;
    if (readKey(folder, key) || errno != ENOENT)
        return key;
    unsigned char fresh[kKeyBytes];
    if (RAND_bytes(fresh, kKeyBytes) != 1)
        return {};
    const int fd = ::openat(folder, kKeyMaking, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    // Whole and on the disk before it has its name: a half-written secret
    // would make every name unprovable.
    const bool written = isOwnFile(fd)
        && SmallFile::writeAll(fd, QByteArray(reinterpret_cast<const char *>(fresh), kKeyBytes)) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::renameat2(folder, kKeyMaking, folder, kKeyFile, RENAME_NOREPLACE) != 0) {
        ::unlinkat(folder, kKeyMaking, 0);
        return readKey(folder, key) ? key : QByteArray();
    }
    ::fsync(folder);
    return readKey(folder, key) ? key : QByteArray();
}

// Within a turn, under the lock.
const QByteArray &currentKey(State &s)
{
    if (!s.keyLooked && s.folder >= 0) {
        s.key = loadKey(s.folder);
        s.keyLooked = true;
    }
    return s.key;
}

QByteArray proofOf(const QByteArray &key, const QByteArray &random)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char *>(random.constData()),
              size_t(random.size()), digest, &length)
        || length < kHalf / 2)
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), kHalf / 2).toHex();
}

QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(raw.data()), bytes) != 1) {
        for (char &c : raw)
            c = char(QRandomGenerator::system()->bounded(256));
    }
    return raw.toHex();
}

void forgetTurn(State &s)
{
    if (s.note >= 0)
        ::close(s.note);
    s.note = -1;
    s.noteMadeNow = false;
    s.noted.clear();
    s.unsettled = 0;
    s.entryLines = 0;
}

} // namespace

void turnTaken(int stateFolderFd)
{
    State &s = state();
    const std::lock_guard guard(s.lock);
    forgetTurn(s);
    if (s.folder >= 0)
        ::close(s.folder);
    s.folder = stateFolderFd;
    s.keyLooked = false;
    s.key.clear();
}

void turnEnded()
{
    State &s = state();
    const std::lock_guard guard(s.lock);
    forgetTurn(s);
    if (s.folder >= 0)
        ::close(s.folder);
    s.folder = -1;
    // Read again by the next turn: the folder may have been made anew.
    s.keyLooked = false;
    s.key.clear();
}

QByteArray privateName()
{
    const QByteArray random = randomHex(kHalf / 2);
    State &s = state();
    QByteArray proof;
    {
        const std::lock_guard guard(s.lock);
        if (const QByteArray &key = currentKey(s); !key.isEmpty())
            proof = proofOf(key, random);
    }
    return kPrefix + random + (proof.isEmpty() ? randomHex(kHalf / 2) : proof);
}

bool isOwnName(const QByteArray &name)
{
    const qsizetype prefix = qsizetype(sizeof kPrefix) - 1;
    if (name.size() != prefix + 2 * kHalf || !name.startsWith(kPrefix)
        || !std::all_of(name.cbegin() + prefix, name.cend(),
                        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return false;
    State &s = state();
    const std::lock_guard guard(s.lock);
    const QByteArray &key = currentKey(s);
    if (key.isEmpty())
        return false;
    const QByteArray proof = proofOf(key, name.mid(prefix, kHalf));
    return proof.size() == kHalf && CRYPTO_memcmp(proof.constData(), name.constData() + prefix + kHalf, kHalf) == 0;
}

namespace {

// The note, opened for this turn (made where there is none); false where it
// cannot be had. Under the lock, within a turn.
bool openNote(State &s)
{
    if (s.note >= 0)
        return true;
    int fd = ::openat(s.folder, kNoteFile, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST)
        fd = ::openat(s.folder, kNoteFile, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!isOwnFile(fd)) {
        ::close(fd);
        errno = EPERM;
        return false;
    }
    // Its name on the disk too, or a power cut could keep the entries
    // aside and lose the note.
    if (made && ::fsync(s.folder) != 0) {
        ::close(fd);
        return false;
    }
    s.note = fd;
    s.noteMadeNow = made;
    return true;
}

// A line, before anything it tells of happens; on the disk too when
// `synced`.
bool writeLine(State &s, const QByteArray &line, bool synced)
{
    return openNote(s) && SmallFile::writeAll(s.note, line + '\n') && (!synced || ::fdatasync(s.note) == 0);
}

// Entries noted before the note starts again from its folders.
constexpr int kEntriesKept = 512;

// Once everything this turn set aside is settled and the note holds this
// turn's lines alone, its entries tell nothing any more: it starts again
// from its folders (synced, as they were), so it does not grow with every
// entry a long removal sets aside. Nothing lies aside meanwhile.
bool startAgainIfSettled(State &s)
{
    if (!s.noteMadeNow || s.unsettled != 0 || s.entryLines < kEntriesKept)
        return true;
    QByteArray folders;
    for (const QByteArray &folder : std::as_const(s.noted))
        folders += folder.toHex() + '\n';
    if (::ftruncate(s.note, 0) != 0 || !SmallFile::writeAll(s.note, folders) || ::fdatasync(s.note) != 0)
        return false;
    s.entryLines = 0;
    return true;
}

// An entry's line: "entry", its private name, its folder and own name (in
// hex), its device, inode, birth and type. It starts with no hex digit
// pair that reads as a path, so a folder line is never taken from it.
constexpr char kEntryWord[] = "entry";

QByteArray entryLine(const Entry &e)
{
    const auto number = [](auto value) { return QByteArray::number(value); };
    return kEntryWord + (' ' + e.aside) + ' ' + e.folder.toHex() + ' ' + e.name.toHex() + ' '
        + number(quint64(e.device)) + ' ' + number(quint64(e.inode)) + ' ' + number(e.bornNs) + ' '
        + number(uint(e.type & S_IFMT));
}

std::optional<Entry> parseEntry(const QByteArray &line)
{
    const QList<QByteArray> f = line.split(' ');
    if (f.size() != 8 || f[0] != kEntryWord)
        return std::nullopt;
    Entry e;
    e.aside = f[1];
    e.folder = QByteArray::fromHex(f[2]);
    e.name = QByteArray::fromHex(f[3]);
    bool ok[4] = {};
    e.device = dev_t(f[4].toULongLong(&ok[0]));
    e.inode = ino_t(f[5].toULongLong(&ok[1]));
    e.bornNs = f[6].toLongLong(&ok[2]);
    e.type = mode_t(f[7].toUInt(&ok[3]));
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || !isCleanAbsolutePath(e.folder)
        || !SafeRemover::isPlainName(e.name) || !e.aside.startsWith(kPrefix) || e.inode == 0
        || (e.type & ~mode_t(S_IFMT)) != 0)
        return std::nullopt;
    return e;
}

// The note's lines. Under the lock, within a turn.
QList<QByteArray> noteLines(State &s)
{
    // A note longer than this was not written by a removal of ours.
    constexpr qint64 kMostNoted = 64 << 20;
    return SmallFile::readAt(s.folder, kNoteFile, kMostNoted).value_or(QByteArray()).split('\n');
}

} // namespace

bool noteFolder(const QByteArray &folderPath)
{
    State &s = state();
    const std::lock_guard guard(s.lock);
    if (s.folder < 0)
        return true;
    if (s.noted.contains(folderPath))
        return true;
    if (!isCleanAbsolutePath(folderPath) || !writeLine(s, folderPath.toHex(), true))
        return false;
    s.noted.insert(folderPath);
    return true;
}

bool noteEntry(const Entry &entry)
{
    State &s = state();
    const std::lock_guard guard(s.lock);
    if (s.folder < 0)
        return true;
    // Only in a folder this turn noted: the start looks nowhere else.
    if (!s.noted.contains(entry.folder) || !parseEntry(entryLine(entry))) {
        errno = EINVAL;
        return false;
    }
    // Not synced: one sync an entry would weigh on emptying a large Trash,
    // and where a power cut keeps the move but loses this line, the entry
    // is named by the next start, never removed on a guess.
    if (!startAgainIfSettled(s) || !writeLine(s, entryLine(entry), false))
        return false;
    ++s.entryLines;
    return true;
}

void asideTaken()
{
    State &s = state();
    const std::lock_guard guard(s.lock);
    ++s.unsettled;
}

void asideSettled()
{
    State &s = state();
    const std::lock_guard guard(s.lock);
    s.unsettled = std::max(0, s.unsettled - 1);
}

QList<QByteArray> notedFolders()
{
    State &s = state();
    const std::lock_guard guard(s.lock);
    QList<QByteArray> folders;
    if (s.folder < 0)
        return folders;
    for (const QByteArray &line : noteLines(s)) {
        // A folder's line is its path in hex and nothing else.
        if (line.isEmpty() || line.contains(' '))
            continue;
        const QByteArray path = QByteArray::fromHex(line);
        if (isCleanAbsolutePath(path) && !folders.contains(path))
            folders.append(path);
    }
    return folders;
}

QList<Entry> notedEntries()
{
    State &s = state();
    const std::lock_guard guard(s.lock);
    QList<Entry> entries;
    if (s.folder < 0)
        return entries;
    for (const QByteArray &line : noteLines(s)) {
        if (const std::optional<Entry> entry = parseEntry(line))
            entries.append(*entry);
    }
    return entries;
}

bool allSettledThisTurn()
{
    State &s = state();
    const std::lock_guard guard(s.lock);
    return s.folder >= 0 && s.note >= 0 && s.noteMadeNow && s.unsettled == 0;
}

void clear()
{
    State &s = state();
    const std::lock_guard guard(s.lock);
    if (s.folder < 0)
        return;
    ::unlinkat(s.folder, kNoteFile, 0);
    forgetTurn(s);
}

} // namespace Nimbral::ForGoodNote
