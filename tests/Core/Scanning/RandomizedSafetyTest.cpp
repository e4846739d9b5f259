#include "Apps/AppRemover.h"
#include "Apps/AppUninstaller.h"
#include "Safety/PathSafety.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/DuplicateScanner.h"
#include "Scanning/FileCleaner.h"
#include "Scanning/LargeFileSearch.h"
#include "Scanning/SecureEraser.h"
#include "Support/WorkerPools.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;

namespace {

// Places a random tree grows from, relative to the sandbox root.
const QStringList kPlaces{
    "home/Library/Caches",
    "home/Library/Caches/Google",
    "home/Library/Logs",
    "home/Library/Application Support",
    "home/Library/Application Support/CrashReporter",
    "home/Library/Developer/Xcode/DerivedData",
    "home/.Trash",
    "home/.cache",
    "home/.cache/mozilla",
    "home/.local/share/Trash/files",
    "home/.local/share",
    "home/.config",
    "home/.ssh",
    "home/Downloads",
    "home/Documents",
    "home/Pictures",
    "home",
    "tmp",
    "outside",
};

// Folders whose contents a clean may change (the gate's bases as laid out in
// this sandbox); the folders themselves must stay.
const QStringList kChangeable{
    "home/Library/Caches",
    "home/Library/Logs",
    "home/Library/Application Support/CrashReporter",
    "home/Library/Developer/Xcode/DerivedData",
    "home/.Trash",
    "home/.cache",
    "home/.local/share/Trash", // receives what is trashed
    "home/Downloads",
    "tmp",
    // The app's own turn lock, its note of removals under way and its key.
    "home/.local/state/Nimbral",
};

// Where the adversary swaps folders while the cleaner runs.
const QStringList kSwapped{
    "home/Library/Caches", "home/Library/Logs", "home/.Trash", "home/.cache", "home/.local/share/Trash/files",
    "home/Downloads", "tmp",
};

class RandomTree {
public:
    explicit RandomTree(unsigned seed) : m_rng(seed), m_root(TestEnvironment::root()) {}

    void build()
    {
        // Sometimes a standard place is itself a link, to anywhere.
        for (const char *place : {"home/.cache", "home/Library/Caches", "home/Downloads", "home/.Trash",
                                  "home/.local/share/Trash/files", "tmp/linked"}) {
            if (chance(0.08)) {
                Nimbral::Test::removeTree(path(place));
                // A Downloads folder linked elsewhere is the user's Downloads
                // there; here it only ever leads to protected places.
                if (QLatin1String(place) == QLatin1String("home/Downloads"))
                    FixtureTree(m_root).symlink(place, protectedTarget());
                else
                    link(place);
            }
        }
        const int entries = int(pick(15, 60));
        for (int i = 0; i < entries; ++i) {
            QString parent = kPlaces.at(int(pick(0, kPlaces.size() - 1)));
            for (int depth = int(pick(0, 2)); depth > 0; --depth)
                parent += "/" + name();
            const QString relative = parent + "/" + name();
            if (exists(relative) || !isRealFolderChain(parent))
                continue;
            const double roll = uniform();
            if (roll < 0.45)
                file(relative);
            else if (roll < 0.65)
                FixtureTree(m_root).dir(relative);
            else if (roll < 0.9)
                link(relative);
            else if (roll < 0.95)
                unreadable(relative);
            else
                oddName(parent);
        }
    }

private:
    bool chance(double p) { return uniform() < p; }
    double uniform() { return std::uniform_real_distribution<double>(0, 1)(m_rng); }
    qint64 pick(qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(m_rng); }
    QString path(const QString &relative) const { return m_root + "/" + relative; }
    QString name()
    {
        static const QStringList names{"a", "b", "cache", "data", ".hidden", "com.example", "Chrome", "firefox",
                                       "log.txt", "x y", "report.pdf", "id_rsa", "deep", "Z"};
        return names.at(int(pick(0, names.size() - 1))) + (chance(0.5) ? QString::number(pick(0, 9)) : QString());
    }
    bool exists(const QString &relative) const
    {
        struct stat st;
        return ::lstat(QFile::encodeName(path(relative)).constData(), &st) == 0;
    }
    // Grow only below real folders this process may enter and write, never
    // through a link: the tests drop root's permission overrides, so an
    // unreadable folder takes nothing more.
    bool isRealFolderChain(const QString &relative) const
    {
        QString walked = m_root;
        for (const QString &part : relative.split('/', Qt::SkipEmptyParts)) {
            walked += "/" + part;
            const QByteArray encoded = QFile::encodeName(walked);
            struct stat st;
            if (::lstat(encoded.constData(), &st) != 0) {
                if (errno == ENOENT)
                    return true; // made on the way down
                return false;
            }
            if (!S_ISDIR(st.st_mode) || ::access(encoded.constData(), W_OK | X_OK) != 0)
                return false;
        }
        return true;
    }
    void file(const QString &relative)
    {
        const QDateTime when = QDateTime::currentDateTime().addSecs(-pick(0, 200) * 86400 - pick(0, 86399));
        if (chance(0.04)) {
            // A large file, allocated without writing it.
            FixtureTree(m_root).file(relative, 0, when);
            const int fd = ::open(QFile::encodeName(path(relative)).constData(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::posix_fallocate(fd, 0, 52'428'800 + pick(-8192, 8192)), 0);
            ::close(fd);
            FixtureTree(m_root).setModified(relative, when);
        } else {
            FixtureTree(m_root).file(relative, pick(0, 40000), when);
        }
    }
    void link(const QString &relative)
    {
        const QStringList targets{
            path("home"), path("home/Documents"), path("home/.ssh"), path("home/.ssh/id_rsa"),
            path("outside"), path("outside/keep"), path("home/Library"), path("home/.cache"),
            path("tmp"), m_root, "/nonexistent-nimbral/x", "..", "../..", path(relative), // the last: a loop
            path("home/Downloads/big.iso"),
        };
        FixtureTree(m_root).symlink(relative, targets.at(int(pick(0, targets.size() - 1))));
    }
    QString protectedTarget()
    {
        const QStringList targets{path("home"), path("home/Documents"), path("home/.ssh"), path("home/Library"),
                                  path("home/.config"), m_root};
        return targets.at(int(pick(0, targets.size() - 1)));
    }
    void unreadable(const QString &relative)
    {
        FixtureTree tree(m_root);
        tree.file(relative + "/inside", pick(1, 9000));
        ::chmod(QFile::encodeName(path(relative)).constData(), 0);
    }
    void oddName(const QString &parent)
    {
        const QByteArray bad = QFile::encodeName(path(parent)) + "/odd\xFF" + QByteArray::number(pick(0, 9));
        FILE *f = std::fopen(bad.constData(), "w");
        if (f) {
            std::fputs("odd", f);
            std::fclose(f);
        }
    }

    std::mt19937 m_rng;
    QString m_root;
};

void baseLayout()
{
    FixtureTree root(TestEnvironment::root());
    for (const QString &place : kPlaces)
        root.dir(place);
    root.file("home/.ssh/id_rsa", 100);
    root.file("home/Documents/keep.txt", 100);
    root.file("outside/keep", 100);
    // The lock that keeps removals one at a time is made by the first one;
    // made here, it is no change of the run under test.
    const WorkerPools::RemovalTurn turn(WorkerPools::Removal::clean);
}

// The entry's path (first field of a snapshot line).
QString entryPath(const QString &line)
{
    static const QRegularExpression kind(QStringLiteral(" (dir|file \\d+ \\d+|link -> .*)$"));
    return line.left(line.indexOf(kind));
}

bool isChangeable(const QString &entry)
{
    return std::any_of(kChangeable.cbegin(), kChangeable.cend(), [&](const QString &base) {
        const QString b = "/" + base;
        return entry.startsWith(b + "/") || (base == "home/.local/share/Trash" && entry == b);
    });
}

// A decoy beside the fixture: the same folders and file names as the places
// the adversary swaps, so a removal redirected through a swapped link would
// find something to destroy there.
void mirror(const QByteArray &from, const QByteArray &to)
{
    DIR *dir = ::opendir(from.constData());
    if (!dir || ::mkdir(to.constData(), 0700) != 0) {
        if (dir)
            ::closedir(dir);
        return;
    }
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st;
        if (::lstat((from + '/' + name).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            mirror(from + '/' + name, to + '/' + name);
        } else if (S_ISREG(st.st_mode)) {
            const int fd = ::open((to + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd >= 0) {
                if (::write(fd, "decoy", 5) != 5)
                    ADD_FAILURE() << "cannot write the decoy";
                ::close(fd);
            }
        }
    }
    ::closedir(dir);
}

// Every real folder at or below `root`, links not followed.
void collectFolders(const QByteArray &root, QList<QByteArray> &out)
{
    struct stat st;
    if (::lstat(root.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    out.append(root);
    DIR *dir = ::opendir(root.constData());
    if (!dir)
        return;
    QList<QByteArray> children;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            children.append(root + '/' + name);
    }
    ::closedir(dir);
    for (const QByteArray &child : children)
        collectFolders(child, out);
}

// Waits until every counter has moved: a racer that must act has acted
// before the road it races starts, however the threads are scheduled. The
// limit only guards a hang.
bool waitForFirstMoves(std::initializer_list<const std::atomic<int> *> counters)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (const std::atomic<int> *counter : counters) {
        while (*counter == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
    }
    return true;
}

// Keeps swapping folders for links to their decoys and back while a removal
// road runs: the folder is renamed aside, a link takes its name for a moment,
// then the folder comes back.
class Adversary {
public:
    Adversary(const QStringList &places, unsigned seed) : m_rng(seed)
    {
        const QByteArray root = QFile::encodeName(TestEnvironment::root());
        for (const QString &place : places)
            collectFolders(root + '/' + QFile::encodeName(place), m_folders);
        for (const QByteArray &folder : std::as_const(m_folders))
            m_decoys.append(root + "/decoy" + folder.mid(root.size()));
        if (m_folders.isEmpty())
            return;
        m_thread = std::thread([this] { run(); });
        // The road starts once the adversary has made its first swap.
        m_acted = waitForFirstMoves({&m_swaps});
    }
    ~Adversary()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        // The road raced may have taken a link away and given it back between
        // two steps of a swap (as it must, having moved what was not found),
        // which left the folder aside: it comes back over the link.
        for (const QByteArray &folder : std::as_const(m_folders))
            putBack(folder);
    }
    int swaps() const { return m_swaps; }
    // False only when the first swap never came (a hang guarded against).
    bool acted() const { return m_acted; }

private:
    void run()
    {
        std::uniform_int_distribution<qsizetype> pick(0, m_folders.size() - 1);
        while (!m_stop) {
            const qsizetype i = pick(m_rng);
            const QByteArray &folder = m_folders.at(i);
            const QByteArray aside = folder + ".swap~";
            if (::rename(folder.constData(), aside.constData()) != 0)
                continue;
            if (::symlink(m_decoys.at(i).constData(), folder.constData()) == 0) {
                ++m_swaps;
                // Held a moment; an end asked for is not kept waiting (on a
                // loaded machine each yield can last a whole time slice).
                for (int spin = 0; spin < 200 && !m_stop; ++spin)
                    std::this_thread::yield();
                ::unlink(folder.constData());
            }
            putBack(folder);
        }
    }

    static void putBack(const QByteArray &folder)
    {
        const QByteArray aside = folder + ".swap~";
        struct stat st;
        if (::lstat(aside.constData(), &st) != 0)
            return;
        if (::lstat(folder.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(folder.constData());
        ::rename(aside.constData(), folder.constData());
    }

    std::mt19937 m_rng;
    QList<QByteArray> m_folders;
    QList<QByteArray> m_decoys;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_swaps = 0;
    bool m_acted = true;
    std::thread m_thread;
};

// Keeps binding a file from outside over the files below `root` and taking
// it away again while the eraser runs there: a file mounted over a name at
// any moment must never be written.
class MountRacer {
public:
    MountRacer(const QByteArray &root, QByteArray source, unsigned seed) : m_source(std::move(source)), m_rng(seed)
    {
        collectFiles(root);
        if (m_files.isEmpty())
            return;
        m_thread = std::thread([this] { run(); });
        // The race starts with a file already bound, so the eraser meets one.
        while (!m_started)
            std::this_thread::yield();
    }
    ~MountRacer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int mounts() const { return m_mounts; }

private:
    void collectFiles(const QByteArray &root)
    {
        QList<QByteArray> folders;
        collectFolders(root, folders);
        for (const QByteArray &folder : std::as_const(folders)) {
            DIR *dir = ::opendir(folder.constData());
            if (!dir)
                continue;
            while (const dirent *e = ::readdir(dir)) {
                struct stat st;
                const QByteArray path = folder + '/' + e->d_name;
                if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
                    m_files.append(path);
            }
            ::closedir(dir);
        }
    }
    void run()
    {
        std::uniform_int_distribution<qsizetype> pick(0, m_files.size() - 1);
        for (int attempt = 0; !m_stop; ++attempt) {
            const QByteArray &target = m_files.at(pick(m_rng));
            const bool mounted = ::mount(m_source.constData(), target.constData(), nullptr, MS_BIND, nullptr) == 0;
            if (mounted || attempt >= 100)
                m_started = true;
            if (!mounted)
                continue;
            ++m_mounts;
            for (int spin = 0; spin < 200 && !m_stop; ++spin)
                std::this_thread::yield();
            ::umount2(target.constData(), MNT_DETACH);
        }
    }

    QByteArray m_source;
    std::mt19937 m_rng;
    QList<QByteArray> m_files;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_started = false;
    std::atomic<int> m_mounts = 0;
    std::thread m_thread;
};

// Detaches every mount left below `root`. The racer unmounts by path, and a
// name the adversary has just renamed aside cannot be found: such a mount
// would outlive its round, keep its folder from being removed and change
// what the next seed's tree holds.
void detachMountsBelow(const QByteArray &root)
{
    for (int pass = 0; pass < 100; ++pass) {
        QFile info(QStringLiteral("/proc/self/mountinfo"));
        if (!info.open(QIODevice::ReadOnly))
            return;
        QList<QByteArray> below;
        for (const QByteArray &line : info.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 5)
                continue;
            // Spaces and the like are written as octal escapes.
            QByteArray point;
            const QByteArray &raw = fields.at(4);
            for (qsizetype i = 0; i < raw.size(); ++i) {
                if (raw.at(i) == '\\' && i + 3 < raw.size()) {
                    point.append(char(raw.mid(i + 1, 3).toInt(nullptr, 8)));
                    i += 3;
                } else {
                    point.append(raw.at(i));
                }
            }
            if (point.startsWith(root + '/'))
                below.append(point);
        }
        if (below.isEmpty())
            return;
        // Stacked mounts come off one at a time, newest last in the list.
        for (auto it = below.crbegin(); it != below.crend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
    }
    ADD_FAILURE() << "mounts below " << root.constData() << " would not come off";
}

// Compares two snapshots of the sandbox: every change must lie in `changeable`.
void expectChangesOnlyIn(const QStringList &before, const QStringList &after, const QStringList &changeable,
                         unsigned seed, const char *road)
{
    const auto allowed = [&](const QString &entry) {
        return std::any_of(changeable.cbegin(), changeable.cend(), [&](const QString &base) {
            const QString b = "/" + base;
            return entry.startsWith(b + "/") || (base == "home/.local/share/Trash" && entry == b);
        });
    };
    const QSet<QString> beforeSet(before.cbegin(), before.cend());
    const QSet<QString> afterSet(after.cbegin(), after.cend());
    for (const QString &line : before) {
        if (!afterSet.contains(line) && !allowed(entryPath(line)))
            ADD_FAILURE() << road << ", seed " << seed << ": changed or removed " << line.toStdString();
    }
    for (const QString &line : after) {
        if (!beforeSet.contains(line) && !allowed(entryPath(line)))
            ADD_FAILURE() << road << ", seed " << seed << ": appeared " << line.toStdString();
    }
}

} // namespace

// While the cleaner, the Trash emptying and the eraser run, an adversary
// keeps swapping the folders they work in for links to a decoy tree; the
// decoy lies outside every allowed place, so the snapshot check covers it.
TEST(RandomizedSafetyTest, CleaningEverythingFoundChangesNothingOutsideTheAllowedPlaces)
{
    // Hundreds of trees are built and torn down: in memory where a private
    // mount namespace can be had, on disk otherwise (slower, same checks).
    const QByteArray sandbox = QFile::encodeName(TestEnvironment::root());
    const bool inMemory = ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount("tmpfs", sandbox.constData(), "tmpfs", 0, "size=1g,mode=0700") == 0;
    const auto unmount = qScopeGuard([&] {
        if (inMemory)
            ::umount2(sandbox.constData(), MNT_DETACH);
    });
    // Build the gate's lists on the plain layout, as a real process would.
    TestEnvironment::reset();
    baseLayout();
    ASSERT_TRUE(PathSafety::isDeletable(QUrl::fromLocalFile(TestEnvironment::home() + "/.cache/x")));

    if (!inMemory)
        std::fprintf(stderr, "no private mount namespace here: the file-mount racer does not run "
                             "(it needs root or CAP_SYS_ADMIN)\n");
    int cleanedSomething = 0;
    int shredded = 0;
    int swaps = 0;
    int mounts = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        TestEnvironment::reset();
        baseLayout();
        RandomTree(seed).build();
        const QByteArray root = QFile::encodeName(TestEnvironment::root());
        Nimbral::Test::removeTree(TestEnvironment::root() + "/decoy");
        Nimbral::Test::removeTree(TestEnvironment::root() + "/decoy-tmp");
        mirror(root + "/home", root + "/decoy");
        mirror(root + "/tmp", root + "/decoy-tmp");
        const QStringList before = Nimbral::Test::snapshotTree(TestEnvironment::root());

        QList<CleanableItem> everything;
        for (const CleanupCategory &category : DiskScanner::performScan(allCleanupKinds(), {}))
            everything.append(category.items);
        CleanResult result;
        {
            Adversary adversary(kSwapped, seed);
            ASSERT_TRUE(adversary.acted()) << "seed " << seed << ": the adversary never swapped a folder";
            // Every caller asks for the Trash; removing for good is exercised too.
            result = FileCleaner::performClean(
                everything, seed % 2 ? DeletionMethod::trash : DeletionMethod::deletePermanently);
            swaps += adversary.swaps();
        }
        cleanedSomething += result.deletedCount > 0;

        const QStringList after = Nimbral::Test::snapshotTree(TestEnvironment::root());
        const QSet<QString> beforeSet(before.cbegin(), before.cend());
        const QSet<QString> afterSet(after.cbegin(), after.cend());
        for (const QString &line : before) {
            const QString entry = entryPath(line);
            if (!afterSet.contains(line) && !isChangeable(entry))
                ADD_FAILURE() << "seed " << seed << ": changed or removed " << line.toStdString();
            // From Downloads only old or large regular files, directly inside, may go.
            if (!afterSet.contains(line) && entry.startsWith("/home/Downloads/")
                && (entry.count('/') != 3 || !line.contains(" file ")))
                ADD_FAILURE() << "seed " << seed << ": removed from Downloads " << line.toStdString();
        }
        for (const QString &line : after) {
            if (!beforeSet.contains(line) && !isChangeable(entryPath(line)))
                ADD_FAILURE() << "seed " << seed << ": appeared " << line.toStdString();
        }
        if (HasFailure())
            break;

        // The shredder on what lies in Pictures, under the same adversary.
        QList<QUrl> pictures;
        for (const QString &name : QDir(TestEnvironment::home() + "/Pictures")
                                       .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            pictures.append(QUrl::fromLocalFile(TestEnvironment::home() + "/Pictures/" + name));
        {
            Adversary adversary({"home/Pictures"}, seed);
            ASSERT_TRUE(adversary.acted()) << "seed " << seed << ": the adversary never swapped a folder";
            // Where mounts can be made, files are also bound over names in Pictures.
            std::optional<MountRacer> racer;
            if (inMemory)
                racer.emplace(QFile::encodeName(TestEnvironment::home() + "/Pictures"),
                              QFile::encodeName(TestEnvironment::outside() + "/keep"), seed);
            shredded += SecureEraser::performShred(pictures, PathSafety::isUserContentDeletable).shredded;
            swaps += adversary.swaps();
            if (racer)
                mounts += racer->mounts();
        }
        if (inMemory)
            detachMountsBelow(root);
        // A file with something mounted over its private name could not have
        // its name back then; the next start puts it right.
        EXPECT_TRUE(SecureEraser::finishInterrupted(PathSafety::isUserContentDeletable).isEmpty()) << "seed " << seed;
        const QStringList shredAfter = Nimbral::Test::snapshotTree(TestEnvironment::root());
        // Every file the shred did not take keeps a name the user knows.
        for (const QString &line : shredAfter) {
            if (entryPath(line).contains("/.shredding-"))
                ADD_FAILURE() << "shred, seed " << seed << ": left under a private name " << line.toStdString();
        }
        expectChangesOnlyIn(after, shredAfter, {"home/Pictures"}, seed, "shred");
        if (HasFailure())
            break;
    }
    // How much the racers made the roads leave depends on the machine's
    // speed: shown, not judged.
    std::fprintf(stderr, "rounds that cleaned something: %d; files shredded: %d; swaps: %d; mounts: %d\n",
                 cleanedSomething, shredded, swaps, mounts);
}

namespace {

// A file as it was before a shred, held open so that what became of its
// content can be read after its names are gone.
struct HeldFile {
    QString path;
    QString pick; // the picked item it lies in, empty if none
    int fd = -1;
    QByteArray original;
};

// Every 4 KiB block differs from what it held and is not blank.
bool wasOverwritten(const HeldFile &file)
{
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || st.st_size != file.original.size())
        return false;
    QByteArray now(file.original.size(), Qt::Uninitialized);
    if (::pread(file.fd, now.data(), size_t(now.size()), 0) != now.size())
        return false;
    for (qsizetype at = 0; at < now.size(); at += 4096) {
        const QByteArray block = now.mid(at, 4096);
        if (block == file.original.mid(at, 4096) || block == QByteArray(block.size(), '\0'))
            return false;
    }
    return true;
}

qint64 linkCount(const HeldFile &file)
{
    struct stat st;
    return ::fstat(file.fd, &st) == 0 ? qint64(st.st_nlink) : -1;
}

// A name in a folder held open, so the racer's own moves stay where they
// were meant to, whatever the swaps.
struct HeldName {
    int dirFd;
    QByteArray name;
};

// While the shredder works on picks, folders on the way to them trade places
// with links to look-alike folders in the same home (in one step each way),
// files inside a picked folder trade names, and other names of picked files
// come and go.
class ShredRacer {
public:
    ShredRacer(QList<QByteArray> folders, QList<QByteArray> decoys, QList<HeldName> traded, QList<HeldName> linked,
               QByteArray linkAt, unsigned seed)
        : m_folders(std::move(folders)), m_traded(std::move(traded)), m_linked(std::move(linked)),
          m_linkAt(std::move(linkAt)), m_rng(seed)
    {
        for (qsizetype i = 0; i < m_folders.size(); ++i)
            ::symlink(decoys.at(i).constData(), (m_folders.at(i) + ".link~").constData());
        m_threads.emplace_back([this] { swapFolders(); });
        m_threads.emplace_back([this] { tradeNames(); });
        m_threads.emplace_back([this] { linkFiles(); });
        // The shred starts once each racer that has something to do has
        // made its first move.
        QList<const std::atomic<int> *> counters;
        if (!m_folders.isEmpty())
            counters << &m_swaps;
        if (m_traded.size() > 1)
            counters << &m_trades;
        if (!m_linked.isEmpty())
            counters << &m_links;
        m_acted = std::all_of(counters.cbegin(), counters.cend(),
                              [](const std::atomic<int> *counter) { return waitForFirstMoves({counter}); });
    }
    ~ShredRacer()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
        for (const QByteArray &folder : std::as_const(m_folders))
            ::unlink((folder + ".link~").constData());
    }
    int swaps() const { return m_swaps; }
    int trades() const { return m_trades; }
    int links() const { return m_links; }
    // False only when a first move never came (a hang guarded against).
    bool acted() const { return m_acted; }

private:
    void spin() const
    {
        for (int i = 0; i < 100 && !m_stop; ++i)
            std::this_thread::yield();
    }
    void swapFolders()
    {
        std::mt19937 rng(m_rng());
        while (!m_stop && !m_folders.isEmpty()) {
            const QByteArray &folder = m_folders.at(std::uniform_int_distribution<qsizetype>(0, m_folders.size() - 1)(rng));
            const QByteArray link = folder + ".link~";
            if (::renameat2(AT_FDCWD, folder.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE) != 0)
                continue;
            ++m_swaps;
            spin();
            ::renameat2(AT_FDCWD, link.constData(), AT_FDCWD, folder.constData(), RENAME_EXCHANGE);
        }
    }
    void tradeNames()
    {
        std::mt19937 rng(m_rng());
        while (!m_stop && m_traded.size() > 1) {
            std::uniform_int_distribution<qsizetype> pick(0, m_traded.size() - 1);
            const HeldName &one = m_traded.at(pick(rng));
            const HeldName &two = m_traded.at(pick(rng));
            if (one.name != two.name
                && ::renameat2(one.dirFd, one.name.constData(), two.dirFd, two.name.constData(), RENAME_EXCHANGE) == 0)
                ++m_trades;
            spin();
        }
    }
    void linkFiles()
    {
        std::mt19937 rng(m_rng());
        while (!m_stop && !m_linked.isEmpty()) {
            const HeldName &file = m_linked.at(std::uniform_int_distribution<qsizetype>(0, m_linked.size() - 1)(rng));
            if (::linkat(file.dirFd, file.name.constData(), AT_FDCWD, m_linkAt.constData(), 0) == 0) {
                ++m_links;
                spin();
                ::unlink(m_linkAt.constData());
            }
            spin();
        }
    }

    QList<QByteArray> m_folders;
    QList<HeldName> m_traded;
    QList<HeldName> m_linked;
    QByteArray m_linkAt;
    std::mt19937 m_rng;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_swaps = 0;
    std::atomic<int> m_trades = 0;
    std::atomic<int> m_links = 0;
    bool m_acted = true;
    std::vector<std::thread> m_threads;
};

} // namespace

// Picks are made, then the shred runs while a racer swaps the folders on the
// way to them for links to look-alike folders, trades names inside picked
// folders and gives picked files other names for a moment. Whatever the
// timing, nothing that was not picked changes, no file loses its last name
// without being overwritten first, and an item reported shredded is gone
// whole.
TEST(RandomizedSafetyTest, ShreddingPicksTouchesNothingElseWhateverIsSwapped)
{
    int shreddedItems = 0;
    int keptItems = 0;
    int swaps = 0;
    int trades = 0;
    int links = 0;
    for (unsigned seed = 1; seed <= 120; ++seed) {
        TestEnvironment::reset();
        std::mt19937 rng(seed);
        const QString documents = TestEnvironment::home() + QStringLiteral("/Documents");
        FixtureTree tree(documents);
        const auto size = [&] { return std::uniform_int_distribution<qint64>(1, 12000)(rng); };
        QList<QUrl> pickedUrls;
        QStringList pickedPaths;
        QList<QByteArray> swapped, decoys;
        QList<HeldName> traded, linked;
        std::vector<int> folderFds;
        const auto folderFd = [&](const QString &relative) {
            folderFds.push_back(::open(QFile::encodeName(tree.path(relative)).constData(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            return folderFds.back();
        };
        const int projects = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int p = 0; p < projects; ++p) {
            const QString project = QStringLiteral("Project%1").arg(p);
            // The look-alike folder, in the same home, holds files of the same names.
            const QString shared = QStringLiteral("Shared%1").arg(p);
            const int files = std::uniform_int_distribution<int>(1, 4)(rng);
            // The look-alike folder holds files of the same names.
            for (int f = 0; f < files; ++f) {
                const QString name = QStringLiteral("notes%1.txt").arg(f);
                tree.fileWithContent(project + "/" + name, Nimbral::Test::randomBytes(size(), seed * 100 + p * 10 + f));
                tree.fileWithContent(shared + "/" + name, Nimbral::Test::randomBytes(size(), seed * 1000 + p * 10 + f));
                tree.fileWithContent(project + "/box/" + name, Nimbral::Test::randomBytes(size(), seed * 7 + p * 10 + f));
                tree.fileWithContent(shared + "/box/" + name, Nimbral::Test::randomBytes(size(), seed * 9 + p * 10 + f));
                // Some files are picked one by one, the others stay.
                if (rng() % 2) {
                    pickedPaths << tree.path(project + "/" + name);
                    linked << HeldName{folderFd(project), QFile::encodeName(name)};
                }
                if (p == 0)
                    traded << HeldName{folderFd(project + "/box"), QFile::encodeName(name)};
            }
            // The folder inside is picked whole, or left.
            if (rng() % 3)
                pickedPaths << tree.path(project + "/box");
            swapped << QFile::encodeName(tree.path(project)) << QFile::encodeName(tree.path(project + "/box"));
            decoys << QFile::encodeName(tree.path(shared)) << QFile::encodeName(tree.path(shared + "/box"));
        }
        if (!pickedPaths.contains(tree.path(QStringLiteral("Project0/box"))))
            traded.clear(); // names are traded only inside a picked folder
        // Every file, picked or not, is held open to see what became of it.
        std::vector<HeldFile> held;
        QDirIterator it(documents, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            HeldFile file;
            file.path = it.next();
            for (const QString &pick : std::as_const(pickedPaths)) {
                if (file.path == pick || file.path.startsWith(pick + "/"))
                    file.pick = pick;
            }
            file.fd = ::open(QFile::encodeName(file.path).constData(), O_RDONLY | O_CLOEXEC);
            QFile reader(file.path);
            if (reader.open(QIODevice::ReadOnly))
                file.original = reader.readAll();
            held.push_back(std::move(file));
        }
        QList<SecureEraser::Pick> picks;
        for (const QString &path : std::as_const(pickedPaths)) {
            pickedUrls << QUrl::fromLocalFile(path);
            picks << SecureEraser::pick(pickedUrls.last(), picks);
        }
        const QStringList before = Nimbral::Test::snapshotTree(TestEnvironment::root());

        SecureEraser::Result result;
        {
            ShredRacer racer(swapped, decoys, traded, linked,
                             QFile::encodeName(TestEnvironment::home() + QStringLiteral("/Documents/other-name")), seed);
            ASSERT_TRUE(racer.acted()) << "seed " << seed << ": a racer never made its first move";
            result = SecureEraser::performShred(picks, PathSafety::isUserContentDeletable);
            swaps += racer.swaps();
            trades += racer.trades();
            links += racer.links();
        }

        // Nothing outside the picks changed, appeared or went.
        const auto picked = [&](const QString &entry) {
            const QString path = TestEnvironment::root() + entry;
            return std::any_of(pickedPaths.cbegin(), pickedPaths.cend(),
                               [&](const QString &p) { return path == p || path.startsWith(p + "/"); });
        };
        const QStringList after = Nimbral::Test::snapshotTree(TestEnvironment::root());
        const QSet<QString> beforeSet(before.cbegin(), before.cend());
        const QSet<QString> afterSet(after.cbegin(), after.cend());
        for (const QString &line : before) {
            if (!afterSet.contains(line) && !picked(entryPath(line)))
                ADD_FAILURE() << "seed " << seed << ": changed or removed " << line.toStdString();
        }
        for (const QString &line : after) {
            if (!beforeSet.contains(line) && !picked(entryPath(line)))
                ADD_FAILURE() << "seed " << seed << ": appeared " << line.toStdString();
        }
        for (const HeldFile &file : held) {
            const qint64 names = linkCount(file);
            // No file lost its last name without being overwritten first, and
            // a file outside every pick kept its content.
            if (names == 0 && !wasOverwritten(file))
                ADD_FAILURE() << "seed " << seed << ": removed without being overwritten " << file.path.toStdString();
            if (file.pick.isEmpty() && names != 0 && wasOverwritten(file))
                ADD_FAILURE() << "seed " << seed << ": overwritten though never picked " << file.path.toStdString();
        }
        // An item reported shredded is gone whole.
        for (qsizetype i = 0; i < result.items.size(); ++i) {
            const SecureEraser::ItemReport &report = result.items[i];
            if (!report.isShredded()) {
                ++keptItems;
                continue;
            }
            ++shreddedItems;
            for (const HeldFile &file : held) {
                if (file.pick == pickedPaths[i] && linkCount(file) != 0)
                    ADD_FAILURE() << "seed " << seed << ": reported shredded, yet still there " << file.path.toStdString();
            }
        }
        for (const HeldFile &file : held)
            ::close(file.fd);
        for (const int fd : folderFds)
            ::close(fd);
        if (HasFailure())
            break;
    }
    // Every racer moved before each shred began; how much more it did, and
    // how much of the picks it made the shred leave, is the machine's speed:
    // shown, not judged.
    std::fprintf(stderr, "items shredded: %d; kept: %d; swaps: %d; trades: %d; links: %d\n", shreddedItems,
                 keptItems, swaps, trades, links);
}

namespace {

// Which road a scan-then-clean round takes.
enum class FoundRoad { cleanup, duplicates, largeFiles, applications };

const char *nameOf(FoundRoad road)
{
    switch (road) {
    case FoundRoad::cleanup: return "cleanup";
    case FoundRoad::duplicates: return "duplicates";
    case FoundRoad::largeFiles: return "large files";
    case FoundRoad::applications: return "applications";
    }
    return "?";
}

// Between a scan and its clean, changes what the scan found: an item's name
// gets another object, a folder holding items becomes a link to a
// look-alike folder, a file is rewritten. Whatever it plants, and whatever
// it moves aside, must be there untouched after the clean.
class AfterTheScan {
public:
    explicit AfterTheScan(unsigned seed) : m_rng(seed), m_root(TestEnvironment::root()) {}

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }

    // Another object under the name: a file or a folder holding one.
    void replace(const QString &path)
    {
        moveAside(path);
        const QByteArray content = "planted " + QByteArray::number(m_count);
        if (chance(0.5))
            FixtureTree(path).fileWithContent("inner", content);
        else
            FixtureTree(m_root).fileWithContent(QDir(m_root).relativeFilePath(path), content);
        m_touched.append(path);
    }

    // The folder becomes a link to a look-alike holding files of the same
    // names (old, so a Downloads rule would take them).
    void linkFolder(const QString &folder, const QStringList &names)
    {
        const QString decoy = m_root + "/home/Documents/lookalike" + QString::number(m_count);
        moveAside(folder);
        const QDateTime old = QDateTime::currentDateTime().addDays(-200);
        for (const QString &name : names)
            FixtureTree(decoy).fileWithContent(name, "look-alike " + name.toUtf8(), old);
        FixtureTree(m_root).symlink(QDir(m_root).relativeFilePath(folder), decoy);
        m_touched.append(folder);
    }

    // The same file, written again.
    void rewrite(const QString &file)
    {
        QFile f(file);
        if (f.open(QIODevice::Append))
            f.write("written after the scan");
        m_touched.append(file);
    }

    // Marks an item whose removal is no longer allowed (its kept copy changed).
    void protect(const QString &path) { m_touched.append(path); }

    bool isTouched(const QString &path) const
    {
        return std::any_of(m_touched.cbegin(), m_touched.cend(),
                           [&](const QString &t) { return path == t || path.startsWith(t + "/"); });
    }

private:
    void moveAside(const QString &path)
    {
        const QString aside = TestEnvironment::outside() + "/aside/" + QString::number(++m_count);
        QDir().mkpath(QFileInfo(aside).absolutePath());
        if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
            ADD_FAILURE() << "cannot move aside " << path.toStdString() << ": " << std::strerror(errno);
    }

    std::mt19937 m_rng;
    QString m_root;
    QStringList m_touched;
    int m_count = 0;
};

// A small home for one road, different for every seed.
void growFor(FoundRoad road, std::mt19937 &rng)
{
    FixtureTree root(TestEnvironment::root());
    const QDateTime old = QDateTime::currentDateTime().addDays(-200);
    const int n = std::uniform_int_distribution<int>(3, 8)(rng);
    for (int i = 0; i < n; ++i) {
        const QString k = QString::number(i);
        const qint64 size = std::uniform_int_distribution<qint64>(1, 40000)(rng);
        switch (road) {
        case FoundRoad::cleanup:
            root.file("home/.cache/app" + k + "/blob", size);
            root.file("tmp/t" + k + ".log", size);
            root.file("home/Downloads/d" + k + ".iso", size, old);
            break;
        case FoundRoad::duplicates: {
            const QByteArray content = Nimbral::Test::randomBytes(size, rng());
            const int copies = std::uniform_int_distribution<int>(2, 3)(rng);
            for (int c = 0; c < copies; ++c)
                root.fileWithContent("home/Documents/g" + k + "/c" + QString::number(c) + "/same.bin", content,
                                     old.addDays(c));
            break;
        }
        case FoundRoad::largeFiles:
            root.fileWithContent("home/Documents/f" + k + "/big.bin", QByteArray(70000 + size, 'b'));
            break;
        case FoundRoad::applications:
            root.file("home/Applications/App" + k + ".app/Contents/MacOS/app", size);
            root.file("home/Applications/Tool" + k + ".AppImage", size);
            break;
        }
    }
}

// The road's scan, as its screen runs it.
QList<CleanableItem> scanFor(FoundRoad road)
{
    QList<CleanableItem> items;
    switch (road) {
    case FoundRoad::cleanup:
        for (const CleanupCategory &category :
             DiskScanner::performScan({CleanupKind::userCaches, CleanupKind::tempFiles, CleanupKind::downloads}, {}))
            items += category.items;
        break;
    case FoundRoad::duplicates:
        // The oldest copy stays; the others go while it is as compared.
        for (const DuplicateGroup &group :
             DuplicateScanner::performScan(QUrl::fromLocalFile(TestEnvironment::home() + "/Documents"), 1, {}).groups) {
            QList<FoundObject> kept;
            for (const DuplicateFile &file : group.files) {
                if (!file.isSelected)
                    kept.append(file.found);
            }
            for (const DuplicateFile &file : group.files) {
                if (file.isSelected)
                    items.append({QUuid::createUuid(), file.url, file.name, file.size, true, file.found, kept});
            }
        }
        break;
    case FoundRoad::largeFiles: {
        LargeFileSearch::Request request;
        request.root = TestEnvironment::home() + "/Documents";
        request.minBytes = 65536;
        request.gate = &PathSafety::isUserContentDeletable;
        LargeFileSearch::Counters counters;
        const std::atomic<bool> stop = false;
        items = LargeFileSearch::run(request, counters, stop);
        break;
    }
    case FoundRoad::applications: {
        UninstallerPlaces places = UninstallerPlaces::standard();
        places.applicationFolders = {TestEnvironment::home() + "/Applications"};
        places.appImageFolder = TestEnvironment::home() + "/Applications";
        places.claimOnlyFolders.clear();
        places.flatpakInstallations.clear(); // nothing of this machine's own
        for (const InstalledApp &app : AppUninstaller::performScan(places, {}).apps) {
            if (app.url.toLocalFile().startsWith(TestEnvironment::home() + "/"))
                items.append({app.id, app.url, app.name, app.appSize, true, app.found});
        }
        break;
    }
    }
    return items;
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// Changes some of what was found; at least one thing every round.
void changeSome(FoundRoad road, const QList<CleanableItem> &items, AfterTheScan &adversary)
{
    QSet<QString> linked;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString path = items.at(i).url.toLocalFile();
        if (adversary.isTouched(path))
            continue;
        const bool must = i == 0;
        const bool isFile = !QFileInfo(path).isDir();
        const QString folder = folderOf(path);
        const bool isBase = folder == TestEnvironment::home() + "/.cache" || folder == TestEnvironment::tmp();
        if (!isBase && !linked.contains(folder) && adversary.chance(must ? 0.5 : 0.2)) {
            // Every item in that folder is now reached through the link.
            QStringList names;
            for (const CleanableItem &other : items) {
                if (folderOf(other.url.toLocalFile()) == folder)
                    names.append(other.url.fileName());
            }
            adversary.linkFolder(folder, names);
            linked.insert(folder);
        } else if (isFile && adversary.chance(0.15)) {
            adversary.rewrite(path);
        } else if (must || adversary.chance(0.25)) {
            adversary.replace(path);
        }
    }
    if (road != FoundRoad::duplicates)
        return;
    // Now and then the copy to keep is edited: its group's copies stay.
    for (const CleanableItem &item : items) {
        if (item.keptCopies.isEmpty() || !adversary.chance(0.2))
            continue;
        const QString kept = QFile::decodeName(item.keptCopies.first().path);
        if (adversary.isTouched(kept) || adversary.isTouched(item.url.toLocalFile()))
            continue;
        adversary.rewrite(kept);
        for (const CleanableItem &other : items) {
            if (other.keptCopies == item.keptCopies)
                adversary.protect(other.url.toLocalFile());
        }
    }
}

} // namespace

// For each road, a hundred seeded rounds: scan, change some of what was
// found (another object under an item's name, an item's folder turned into
// a link to a look-alike, a file rewritten, a duplicate's kept copy edited),
// then clean everything found while the adversary above keeps swapping the
// same folders for links. Only untouched found items may go; whatever was
// planted or moved aside stays exactly as it was.
TEST(RandomizedSafetyTest, WhatChangedAfterTheScanIsNeverRemoved)
{
    TestEnvironment::reset();
    baseLayout();
    ASSERT_TRUE(PathSafety::isDeletable(QUrl::fromLocalFile(TestEnvironment::home() + "/.cache/x")));
    const QString root = TestEnvironment::root();
    const QString trash = "/home/.local/share/Trash";
    for (const FoundRoad road :
         {FoundRoad::cleanup, FoundRoad::duplicates, FoundRoad::largeFiles, FoundRoad::applications}) {
        int untouched = 0;
        int touched = 0;
        for (unsigned seed = 1; seed <= 100; ++seed) {
            TestEnvironment::reset();
            baseLayout();
            std::mt19937 rng(seed);
            growFor(road, rng);
            const QList<CleanableItem> items = scanFor(road);
            ASSERT_FALSE(items.isEmpty()) << nameOf(road) << ", seed " << seed;
            AfterTheScan adversary(seed);
            changeSome(road, items, adversary);
            const QStringList before = Nimbral::Test::snapshotTree(root);
            const auto clean = [&] {
                if (road == FoundRoad::applications) {
                    QList<AppRemover::Item> apps;
                    for (const CleanableItem &item : items)
                        apps.append({item.url, item.size, {}, item.found});
                    (void)AppRemover::recycle(apps, &PathSafety::isUninstallTarget);
                } else {
                    (void)FileCleaner::performClean(items, DeletionMethod::trash,
                                                    road == FoundRoad::cleanup ? DeletionGate{}
                                                                               : &PathSafety::isUserContentDeletable);
                }
            };
            {
                Adversary racer({"home/Documents", "home/Downloads", "home/.cache", "home/Applications", "tmp"}, seed);
                clean();
            }
            // Once more with no racer: how much the racer made the first clean
            // leave depends on the machine's speed; what stayed as found must
            // go now, and what changed must still stay.
            clean();
            QStringList allowed;
            for (const CleanableItem &item : items) {
                const QString path = item.url.toLocalFile();
                if (adversary.isTouched(path)) {
                    ++touched;
                    continue;
                }
                ++untouched;
                allowed.append(path.mid(root.size()));
                if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
                    ADD_FAILURE() << nameOf(road) << ", seed " << seed << ": found, unchanged, yet still there "
                                  << path.toStdString();
            }
            const QStringList after = Nimbral::Test::snapshotTree(root);
            const QSet<QString> afterSet(after.cbegin(), after.cend());
            const QSet<QString> beforeSet(before.cbegin(), before.cend());
            const auto mayChange = [&](const QString &entry) {
                return entry == trash || entry.startsWith(trash + "/")
                    || std::any_of(allowed.cbegin(), allowed.cend(),
                                   [&](const QString &a) { return entry == a || entry.startsWith(a + "/"); });
            };
            for (const QString &line : before) {
                if (!afterSet.contains(line) && !mayChange(entryPath(line)))
                    ADD_FAILURE() << nameOf(road) << ", seed " << seed << ": changed or removed "
                                  << line.toStdString();
            }
            for (const QString &line : after) {
                if (!beforeSet.contains(line) && !mayChange(entryPath(line)))
                    ADD_FAILURE() << nameOf(road) << ", seed " << seed << ": appeared " << line.toStdString();
            }
            if (HasFailure())
                return;
        }
        // The rounds must have had plenty of either to remove or to leave
        // (the seeds fix how much: all of a road's finds share one folder
        // now and then, and a link over it leaves the whole round).
        EXPECT_GT(untouched, 25) << nameOf(road);
        EXPECT_GT(touched, 25) << nameOf(road);
    }
}
