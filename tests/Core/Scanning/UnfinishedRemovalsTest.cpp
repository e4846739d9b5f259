// A removal for good ended after any file-system call (the app killed) leaves
// what it had set aside under a private name; the next clean, scan or start
// finishes it, and touches nothing else.
#include "Platform/ForGoodNote.h"
#include "Platform/SetAside.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"
#include "Scanning/UnfinishedRemovals.h"
#include "Scanning/SecureEraser.h"
#include "Support/WorkerPools.h"
#include "Safety/PathSafety.h"
#include "Platform/UserLocations.h"

#include "FixtureTree.h"
#include "QtPrinters.h"
#include "SystemCallRacer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <atomic>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::snapshotTree;
using Nimbral::Test::SystemCallRacer;
using Nimbral::Test::TestEnvironment;

namespace {

constexpr int kEnded = 3;
// Far more calls than any of these removals makes: only a guard.
constexpr int kMostCalls = 20000;

// The private names of the removal's form lying anywhere below `root`, by
// their paths from there.
QStringList removalNamesBelow(const QString &root)
{
    QStringList found;
    for (const QString &line : snapshotTree(root)) {
        const QString path = line.section(QLatin1Char(' '), 0, 0);
        if (path.section(QLatin1Char('/'), -1).startsWith(QLatin1String(".removing-")))
            found.append(path);
    }
    return found;
}

// Runs `removal` in a child process that ends at once (as if killed) right
// after its file-system call number `at`; true when it ended there, false
// when it was done before.
bool endedAfterCall(int at, const std::function<void()> &removal)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        {
            const SystemCallRacer racer([at](int call) {
                if (call == at)
                    ::_exit(kEnded);
            });
            removal();
        }
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == kEnded;
}

QList<CleanableItem> scanned(CleanupKind kind)
{
    QList<CleanableItem> items;
    for (const CleanupCategory &category : DiskScanner::performScan({kind}, {}))
        items += category.items;
    return items;
}

// What the user does next, after the app was ended.
enum class Next { clean, scan, start };

struct Road {
    const char *name;
    Next next;
};

const Road kRoads[] = {{"the next clean", Next::clean}, {"the next scan", Next::scan}, {"the next start", Next::start}};

// The app's own state folder (its turn, its note, its secret).
const QString kStateFolder = QStringLiteral("/home/.local/state/Nimbral");

// Everything but the app's state folder and what lies below `skip` (paths
// relative to the sandbox root).
QStringList snapshotBut(QStringList skip)
{
    skip.append(kStateFolder);
    QStringList lines = snapshotTree(TestEnvironment::root());
    lines.removeIf([&](const QString &line) {
        const QString path = line.section(QLatin1Char(' '), 0, 0);
        return std::any_of(skip.cbegin(), skip.cend(), [&](const QString &s) {
            return path == s || path.startsWith(s + QLatin1Char('/'));
        });
    });
    return lines;
}

// For each road, ends the removal after its call 0, 1, 2… until it is done
// before being ended: `once` lays the fixture out, runs the removal ended
// after call `at` and checks what the road left; it returns whether the
// removal was ended.
void afterEveryCall(const std::function<bool(const Road &road, int at, const std::string &label)> &once)
{
    for (const Road &road : kRoads) {
        int at = 0;
        for (; at < kMostCalls; ++at) {
            const std::string label = std::string(road.name) + " after call " + std::to_string(at);
            if (!once(road, at, label) || ::testing::Test::HasFailure())
                break;
        }
        // Ended at each of the calls it makes, then let finish.
        EXPECT_GT(at, 10) << road.name;
        EXPECT_LT(at, kMostCalls) << road.name;
        if (::testing::Test::HasFailure())
            break;
    }
}

// Takes the road: a clean (`clean`), a scan of `kind`, or the start's finishing.
QList<CleanableItem> take(const Road &road, CleanupKind kind, const std::function<void()> &clean,
                          const std::string &label)
{
    switch (road.next) {
    case Next::clean:
        clean();
        break;
    case Next::scan:
        return scanned(kind);
    case Next::start:
        EXPECT_TRUE(UnfinishedRemovals::finishSoon().result()) << label;
        break;
    }
    return {};
}

std::string lines(const QStringList &list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

// Names of the private form that are not the app's to finish: in folders
// where no removal for good acts, deeper than where it sets entries aside,
// a link where none is set aside, and an entry trashed under such a name.
constexpr char kStranger[] = ".removing-0123456789abcdef01234567";

void layStrangers(FixtureTree &home)
{
    home.fileWithContent(QStringLiteral("Documents/") + kStranger, "a document");
    home.fileWithContent(QStringLiteral(".local/share/") + kStranger, "data");
    home.fileWithContent(QStringLiteral(".cache/kept/") + kStranger, "deeper");
    home.symlink(QStringLiteral(".cache/") + kStranger, TestEnvironment::outside() + QStringLiteral("/target"));
    FixtureTree(TestEnvironment::outside()).fileWithContent(QStringLiteral("target"), "the target");
}

} // namespace

// The Trash emptied and ended after each of its calls: whatever it had set
// aside ("files" and "info" entries under a private name) is gone after the
// next clean, scan or start; everything outside the Trash is as it was, and
// an entry trashed under such a name stays until the Trash is emptied.
TEST(UnfinishedRemovalsTest, TheTrashEmptiedAndEndedAfterAnyCallIsFinishedNextTime)
{
    const QString trash = QStringLiteral("/home/.local/share/Trash");
    afterEveryCall([&](const Road &road, int at, const std::string &label) {
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        home.fileWithContent(QStringLiteral(".local/share/Trash/files/folder/a"), "a");
        home.fileWithContent(QStringLiteral(".local/share/Trash/files/folder/deeper/b"), "b");
        home.fileWithContent(QStringLiteral(".local/share/Trash/info/folder.trashinfo"), "[Trash Info]\n");
        home.fileWithContent(QStringLiteral(".local/share/Trash/files/note.txt"), "note");
        home.fileWithContent(QStringLiteral(".local/share/Trash/info/note.txt.trashinfo"), "[Trash Info]\n");
        home.symlink(QStringLiteral(".local/share/Trash/files/link"), TestEnvironment::outside() + QStringLiteral("/target"));
        home.fileWithContent(QStringLiteral(".local/share/Trash/info/link.trashinfo"), "[Trash Info]\n");
        home.fileWithContent(QStringLiteral(".local/share/Trash/info/gone.trashinfo"), "[Trash Info]\n");
        layStrangers(home);
        home.fileWithContent(QStringLiteral(".local/share/Trash/files/") + kStranger, "trashed under that name");
        home.fileWithContent(QStringLiteral(".local/share/Trash/info/") + kStranger + QStringLiteral(".trashinfo"),
                             "[Trash Info]\n");
        const QList<CleanableItem> items = scanned(CleanupKind::trash);
        EXPECT_EQ(items.size(), 5) << label;
        const QStringList outside = snapshotBut({trash});

        const bool ended = endedAfterCall(at, [&] { FileCleaner::performClean(items, DeletionMethod::trash); });
        const QList<CleanableItem> listed = take(road, CleanupKind::trash, [] {
            FileCleaner::performClean(scanned(CleanupKind::trash), DeletionMethod::trash);
        }, label);

        const QString root = TestEnvironment::root() + trash;
        if (road.next == Next::clean) {
            // Emptied: whatever the ended one left went too.
            const auto entries = [](const QString &folder) {
                return lines(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
            };
            EXPECT_EQ(entries(root + QStringLiteral("/files")), "") << label;
            EXPECT_EQ(entries(root + QStringLiteral("/info")), "") << label;
        } else {
            // Only the entry trashed under such a name, and its record, if
            // the ended emptying had not taken them yet.
            const QStringList trashedOnes{QStringLiteral("/files/") + kStranger,
                                          QStringLiteral("/info/") + kStranger + QStringLiteral(".trashinfo")};
            for (const QString &name : removalNamesBelow(root))
                EXPECT_TRUE(trashedOnes.contains(name)) << label << ": " << name.toStdString();
            for (const CleanableItem &item : listed) {
                EXPECT_TRUE(item.name.startsWith(QLatin1String(kStranger))
                            || !item.name.startsWith(QLatin1String(".removing-")))
                    << label << " lists " << item.name.toStdString();
            }
        }
        EXPECT_EQ(lines(snapshotBut({trash})), lines(outside)) << label;
        return ended;
    });
}

// A cache folder removed for good and ended after each call: its own name
// holds it whole or nothing does, and what was set aside (emptied or half
// emptied) is gone after the next clean (of anything), scan or start; the
// other caches and everything else are as they were.
TEST(UnfinishedRemovalsTest, ACacheFolderRemovedForGoodAndEndedAfterAnyCallIsFinishedNextTime)
{
    const QString picked = QStringLiteral("/home/.cache/picked");
    afterEveryCall([&](const Road &road, int at, const std::string &label) {
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        home.fileWithContent(QStringLiteral(".cache/picked/a"), "a");
        home.fileWithContent(QStringLiteral(".cache/picked/deeper/b"), "b");
        home.fileWithContent(QStringLiteral(".cache/picked/deeper/c"), "c");
        home.fileWithContent(QStringLiteral(".cache/other/d"), "d");
        layStrangers(home);
        QList<CleanableItem> items = scanned(CleanupKind::userCaches);
        items.removeIf([](const CleanableItem &item) { return item.name != QLatin1String("picked"); });
        EXPECT_EQ(items.size(), 1) << label;
        const QStringList whole = snapshotTree(TestEnvironment::root() + picked);
        // What the removal set aside is the one thing allowed to change
        // beside the pick: any other private name is another's.
        const auto others = [&] {
            QStringList kept = snapshotBut({picked});
            kept.removeIf([&](const QString &line) {
                const QString path = line.section(QLatin1Char(' '), 0, 0);
                return path.startsWith(QLatin1String("/home/.cache/.removing-"))
                    && !path.startsWith(QLatin1String("/home/.cache/") + kStranger);
            });
            return kept;
        };
        const QStringList before = others();

        const bool ended
            = endedAfterCall(at, [&] { FileCleaner::performClean(items, DeletionMethod::deletePermanently); });
        // A clean of anything at all.
        take(road, CleanupKind::userCaches, [] { FileCleaner::performClean({}, DeletionMethod::trash); }, label);

        EXPECT_EQ(lines(removalNamesBelow(TestEnvironment::home() + QStringLiteral("/.cache"))),
                  lines({QStringLiteral("/") + kStranger, QStringLiteral("/kept/") + kStranger}))
            << label;
        const QStringList now = snapshotTree(TestEnvironment::root() + picked);
        EXPECT_TRUE(now == whole || now.isEmpty()) << label;
        EXPECT_EQ(lines(others()), lines(before)) << label;
        return ended;
    });
}

namespace {

// Entries a user named in the private form themselves: a file, and a
// folder holding a document.
constexpr char kUsersFile[] = ".removing-0123456789abcdef01234567";
constexpr char kUsersFolder[] = ".removing-89abcdef0123456789abcdef";

// Every folder the finishing of unfinished removals ever looked into.
QStringList foldersLookedInto()
{
    const UserLocations &l = UserLocations::shared();
    QStringList folders;
    for (const UserLocations::Location &trash : l.trashFolders())
        folders.append(trash.path);
    folders.append(l.xdgTrashInfo());
    folders += l.cacheFolders();
    folders.append(l.cacheHome + QStringLiteral("/thumbnails"));
    folders.append(l.tempFolder);
    folders += l.logFolders() + l.developerJunkFolders();
    folders.removeDuplicates();
    return folders;
}

} // namespace

// A user's own file and folder named in the private form, in every folder
// where unfinished removals were ever looked for: the start, a scan, a clean
// that empties part of the Trash and a clean of Downloads leave each of them
// as it was. Only names this app made, in folders it noted, are its own.
TEST(UnfinishedRemovalsTest, AUsersOwnEntriesOfThePrivateFormSurviveEveryRoad)
{
    enum class Way { start, scan, trashOnly, downloads };
    const struct {
        const char *name;
        Way way;
    } roads[] = {
        {"the start", Way::start},
        {"a scan", Way::scan},
        {"a clean of one Trash item", Way::trashOnly},
        {"a clean of Downloads", Way::downloads},
    };
    for (const auto &road : roads) {
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        home.fileWithContent(QStringLiteral(".local/share/Trash/files/note.txt"), "note");
        home.fileWithContent(QStringLiteral(".local/share/Trash/info/note.txt.trashinfo"), "[Trash Info]\n");
        home.fileWithContent(QStringLiteral("Downloads/old.zip"), "zip");
        home.fileWithContent(QStringLiteral(".cache/app/data"), "cached");
        QStringList theirs;
        const QStringList folders = foldersLookedInto();
        ASSERT_GE(folders.size(), 6);
        for (const QString &folder : folders) {
            FixtureTree at(folder);
            theirs.append(at.fileWithContent(QString::fromLatin1(kUsersFile), "mine"));
            at.fileWithContent(QString::fromLatin1(kUsersFolder) + QStringLiteral("/thesis.tex"), "\\chapter{One}");
            theirs.append(at.path(QString::fromLatin1(kUsersFolder)));
        }
        const auto snapshot = [&] {
            QStringList lines;
            for (const QString &path : std::as_const(theirs))
                lines += QStringList{path} + snapshotTree(path);
            return lines;
        };
        const QStringList before = snapshot();
        const std::string label = road.name;

        const auto cleanOne = [&](CleanupKind kind, const QString &name) {
            QList<CleanableItem> items = scanned(kind);
            items.removeIf([&](const CleanableItem &item) { return item.name != name; });
            EXPECT_EQ(items.size(), 1) << label;
            const CleanResult r = FileCleaner::performClean(items, DeletionMethod::trash);
            EXPECT_EQ(r.deletedCount, 1) << label;
        };
        switch (road.way) {
        case Way::start:
            EXPECT_TRUE(UnfinishedRemovals::finishSoon().result()) << label;
            break;
        case Way::scan:
            DiskScanner::performScan({CleanupKind::userCaches, CleanupKind::trash, CleanupKind::downloads,
                                      CleanupKind::systemLogs, CleanupKind::developerJunk, CleanupKind::tempFiles},
                                     {});
            break;
        case Way::trashOnly:
            cleanOne(CleanupKind::trash, QStringLiteral("note.txt"));
            EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral(".local/share/Trash/files/note.txt")))) << label;
            break;
        case Way::downloads: {
            // Old enough to be offered.
            const struct timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 400 * 86400, 0}};
            ::utimensat(AT_FDCWD, QFile::encodeName(home.path(QStringLiteral("Downloads/old.zip"))).constData(), old, 0);
            cleanOne(CleanupKind::downloads, QStringLiteral("old.zip"));
            break;
        }
        }
        // Once more, as the next start would.
        EXPECT_TRUE(UnfinishedRemovals::finishSoon().result()) << label;

        EXPECT_EQ(lines(snapshot()), lines(before)) << label;
    }
}

// A folder shred ended after each of its calls, the folder holding links
// (to a file outside home, to a folder, to nothing), a pipe, a socket, a
// device node, a folder and an empty one: after two starts every entry the
// shred set aside under a private name is gone or named by a start, never
// hidden without a word; what the links led to is untouched.
TEST(UnfinishedRemovalsTest, AFolderShredEndedAfterAnyCallLeavesNothingUntold)
{
    const QString box = TestEnvironment::home() + QStringLiteral("/Documents/box");
    const auto gate = &PathSafety::isUserContentDeletable;
    int at = 0;
    for (; at < kMostCalls; ++at) {
        const std::string label = "ended after call " + std::to_string(at);
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        FixtureTree outside(TestEnvironment::outside());
        outside.fileWithContent(QStringLiteral("target"), "the target");
        outside.dir(QStringLiteral("folder"));
        home.fileWithContent(QStringLiteral("Documents/box/a.txt"), "a");
        home.fileWithContent(QStringLiteral("Documents/box/sub/b.txt"), "b");
        home.dir(QStringLiteral("Documents/box/empty"));
        home.symlink(QStringLiteral("Documents/box/to-file"), TestEnvironment::outside() + QStringLiteral("/target"));
        home.symlink(QStringLiteral("Documents/box/sub/to-folder"), TestEnvironment::outside() + QStringLiteral("/folder"));
        home.symlink(QStringLiteral("Documents/box/to-nothing"), TestEnvironment::outside() + QStringLiteral("/nothing"));
        const QByteArray in = QFile::encodeName(box);
        ASSERT_EQ(::mkfifo((in + "/pipe").constData(), 0600), 0);
        const bool socket = ::mknod((in + "/sub/socket").constData(), S_IFSOCK | 0600, 0) == 0;
        const bool device = ::mknod((in + "/device").constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
        const QStringList outsideBefore = snapshotTree(TestEnvironment::outside());

        const bool ended = endedAfterCall(at, [&] { SecureEraser::performShred(QList<QUrl>{QUrl::fromLocalFile(box)}, gate); });
        QStringList told;
        for (int start = 0; start < 2; ++start) {
            for (const SecureEraser::LeftAside &left : SecureEraser::finishInterrupted(gate))
                told.append(left.path);
        }
        for (const QString &line : snapshotTree(TestEnvironment::home())) {
            const QString path = TestEnvironment::home() + line.section(QLatin1Char(' '), 0, 0);
            const QString name = path.section(QLatin1Char('/'), -1);
            if (name.startsWith(QLatin1String(".shredding-")) || name.startsWith(QLatin1String(".removing-"))) {
                EXPECT_TRUE(told.contains(path)) << label << ": " << path.toStdString() << " left untold";
            }
        }
        EXPECT_EQ(lines(snapshotTree(TestEnvironment::outside())), lines(outsideBefore)) << label;
        if (at == 0 && (!socket || !device))
            std::printf("a socket or a device node cannot be made here: left out\n");
        if (!ended || ::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(at, 20);
    EXPECT_LT(at, kMostCalls);
}

namespace {

// Where an entry lies now, by its open descriptor: "" once it is gone.
QString whereNow(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0)
        return {};
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
}

// What a file holds, or for a folder what its file "inside" holds.
QByteArray heldAt(const QString &path)
{
    QFile file(QFileInfo(path).isDir() ? path + QStringLiteral("/inside") : path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Every road by which a picked entry is removed for good, raced: just before
// the entry goes aside another program moves it away and puts an entry of its
// own under its name, so that one goes aside in its place. The app is ended
// after each call, then started: that entry, never picked, is still there,
// whole, under its own name or one that says it was put back, never under a
// private name; the picked one, moved away, is untouched.
TEST(UnfinishedRemovalsTest, AnEntryThatTookAPickedNameIsNeverRemovedByTheNextStart)
{
    struct Case {
        const char *what;
        CleanupKind kind;
        DeletionMethod method;
        QString picked;     // relative to home
        bool pickedFolder;
        bool record;        // the pick has a Trash record
        QString taken;      // the name the other program takes, relative to home
    };
    const QString files = QStringLiteral(".local/share/Trash/files/");
    const QString info = QStringLiteral(".local/share/Trash/info/");
    const Case cases[] = {
        {"a Trash file", CleanupKind::trash, DeletionMethod::trash, files + "entry", false, true, files + "entry"},
        {"a Trash folder", CleanupKind::trash, DeletionMethod::trash, files + "entry", true, true, files + "entry"},
        {"a cache folder", CleanupKind::userCaches, DeletionMethod::deletePermanently, QStringLiteral(".cache/entry"),
         true, false, QStringLiteral(".cache/entry")},
        {"a Trash record left without its entry", CleanupKind::trash, DeletionMethod::trash,
         info + "entry.trashinfo", false, false, info + "entry.trashinfo"},
        {"the record of a Trash file", CleanupKind::trash, DeletionMethod::trash, files + "entry", false, true,
         info + "entry.trashinfo"},
    };
    for (const Case &c : cases) {
        int at = 0;
        for (; at < kMostCalls; ++at) {
            const std::string label = std::string(c.what) + ", ended after call " + std::to_string(at);
            TestEnvironment::reset();
            FixtureTree home(TestEnvironment::home());
            FixtureTree outside(TestEnvironment::outside());
            home.fileWithContent(c.pickedFolder ? c.picked + QStringLiteral("/inside") : c.picked,
                                 "[Trash Info]\nPath=/picked\n");
            if (c.record)
                home.fileWithContent(info + QStringLiteral("entry.trashinfo"), "[Trash Info]\nPath=/picked\n");
            const QString taken = home.path(c.taken);
            const bool theirsIsFolder = c.pickedFolder && c.taken == c.picked;
            outside.fileWithContent(
                theirsIsFolder ? QStringLiteral("theirs/inside") : QStringLiteral("theirs"), "another program's");
            const QString theirs = outside.path(QStringLiteral("theirs"));
            const QString movedAway = outside.path(QStringLiteral("moved-away"));
            QList<CleanableItem> items = scanned(c.kind);
            items.removeIf([&](const CleanableItem &item) { return item.url.toLocalFile() != home.path(c.picked); });
            ASSERT_EQ(items.size(), 1) << label;
            const int theirsFd = ::open(QFile::encodeName(theirs).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            ASSERT_GE(theirsFd, 0) << label;
            const QByteArray takenFolder = QFile::encodeName(QFileInfo(taken).path());
            const QByteArray takenName = QFile::encodeName(QFileInfo(taken).fileName());

            const bool ended = endedAfterCall(at, [&] {
                // Once, as the entry is about to go aside.
                bool swapped = false;
                SafeRemover::setAsideStepHook([&](SafeRemover::AsideStep step, int dirFd, const char *name) {
                    if (swapped || step != SafeRemover::AsideStep::recorded || takenName != name
                        || QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(dirFd)).symLinkTarget()
                            != QFile::decodeName(takenFolder))
                        return;
                    swapped = true;
                    ::rename(QFile::encodeName(taken).constData(), QFile::encodeName(movedAway).constData());
                    ::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(taken).constData());
                });
                FileCleaner::performClean(items, c.method);
            });
            EXPECT_TRUE(UnfinishedRemovals::finishSoon().result()) << label;

            const QString now = whereNow(theirsFd);
            ::close(theirsFd);
            EXPECT_FALSE(now.isEmpty()) << label << ": the other program's entry is gone";
            if (!now.isEmpty()) {
                const QString name = QFileInfo(now).fileName();
                EXPECT_TRUE(now == theirs || now == taken
                            || (QFileInfo(now).path() == QFileInfo(taken).path()
                                && name.startsWith(QFileInfo(taken).fileName() + QStringLiteral(" (restored by Nimbral"))))
                    << label << ": left at " << now.toStdString();
                EXPECT_EQ(heldAt(now), "another program's") << label;
            }
            if (QFileInfo::exists(movedAway) || QFileInfo(movedAway).isSymLink()) {
                EXPECT_EQ(heldAt(movedAway), "[Trash Info]\nPath=/picked\n") << label;
            }
            EXPECT_EQ(lines(removalNamesBelow(TestEnvironment::home())), "") << label;
            if (!ended || ::testing::Test::HasFailure())
                break;
        }
        EXPECT_GT(at, 10) << c.what;
        EXPECT_LT(at, kMostCalls) << c.what;
        if (::testing::Test::HasFailure())
            break;
    }
}

namespace {

// The note's lines, as a removal writes them.
QByteArray folderLine(const QString &folder)
{
    return QFile::encodeName(folder).toHex() + '\n';
}

QByteArray entryLine(const QByteArray &aside, const QString &folder, const QByteArray &name, dev_t device,
                     ino_t inode, qint64 born, mode_t type)
{
    return "entry " + aside + ' ' + QFile::encodeName(folder).toHex() + ' ' + name.toHex() + ' '
        + QByteArray::number(quint64(device)) + ' ' + QByteArray::number(quint64(inode)) + ' '
        + QByteArray::number(born) + ' ' + QByteArray::number(uint(type)) + '\n';
}

} // namespace

// Notes as a start may find them (written by an earlier version, cut short,
// naming another entry or folder): an entry under one of this app's private
// names goes only where the note says it is that very entry; otherwise it
// gets the name noted, or where none was, a visible one, and is never removed.
TEST(UnfinishedRemovalsTest, AnEntryTheNoteDoesNotProveIsNamedNotRemoved)
{
    enum class Left { removed, noted, notedRestored, named };
    struct Case {
        const char *what;
        // The note, given the folder, the private name and the entry's identity.
        std::function<QByteArray(const QString &folder, const QByteArray &aside, const struct stat &st, qint64 born)> note;
        Left left;
        bool nameTaken = false;
    };
    const QString elsewhere = TestEnvironment::home() + QStringLiteral("/.cache/elsewhere");
    const Case cases[] = {
        {"the very entry noted", [](const QString &f, const QByteArray &a, const struct stat &st, qint64 born) {
             return folderLine(f) + entryLine(a, f, "entry", st.st_dev, st.st_ino, born, st.st_mode & S_IFMT);
         }, Left::removed},
        {"a note of folders only, as earlier versions wrote it",
         [](const QString &f, const QByteArray &, const struct stat &, qint64) { return folderLine(f); }, Left::named},
        {"another inode noted", [](const QString &f, const QByteArray &a, const struct stat &st, qint64 born) {
             return folderLine(f) + entryLine(a, f, "entry", st.st_dev, st.st_ino + 1, born, st.st_mode & S_IFMT);
         }, Left::noted},
        {"another birth noted", [](const QString &f, const QByteArray &a, const struct stat &st, qint64 born) {
             return folderLine(f) + entryLine(a, f, "entry", st.st_dev, st.st_ino, born + 1, st.st_mode & S_IFMT);
         }, Left::noted},
        {"another type noted", [](const QString &f, const QByteArray &a, const struct stat &st, qint64 born) {
             return folderLine(f) + entryLine(a, f, "entry", st.st_dev, st.st_ino, born, S_IFLNK);
         }, Left::noted},
        {"another device noted where no birth is", [](const QString &f, const QByteArray &a, const struct stat &st, qint64) {
             return folderLine(f) + entryLine(a, f, "entry", st.st_dev + 1, st.st_ino, 0, st.st_mode & S_IFMT);
         }, Left::noted},
        {"the entry noted in another folder", [&](const QString &f, const QByteArray &a, const struct stat &st, qint64 born) {
             return folderLine(f) + folderLine(elsewhere)
                 + entryLine(a, elsewhere, "entry", st.st_dev, st.st_ino, born, st.st_mode & S_IFMT);
         }, Left::named},
        {"an entry line cut short", [](const QString &f, const QByteArray &a, const struct stat &st, qint64 born) {
             return folderLine(f) + entryLine(a, f, "entry", st.st_dev, st.st_ino, born, st.st_mode & S_IFMT).chopped(4)
                 + '\n';
         }, Left::named},
        {"a name with a slash noted", [](const QString &f, const QByteArray &a, const struct stat &st, qint64 born) {
             return folderLine(f) + entryLine(a, f, "../entry", st.st_dev, st.st_ino, born, st.st_mode & S_IFMT);
         }, Left::named},
        {"the noted name taken since", [](const QString &f, const QByteArray &a, const struct stat &st, qint64 born) {
             return folderLine(f) + entryLine(a, f, "entry", st.st_dev, st.st_ino + 1, born, st.st_mode & S_IFMT);
         }, Left::notedRestored, true},
    };
    const QString places[] = {QStringLiteral(".local/share/Trash/files"), QStringLiteral(".cache")};
    for (const QString &place : places) {
        for (const Case &c : cases) {
            const std::string label = c.what + (" in " + place.toStdString());
            TestEnvironment::reset();
            FixtureTree home(TestEnvironment::home());
            home.dir(QStringLiteral(".local/share/Trash/info"));
            home.dir(QStringLiteral(".cache/elsewhere"));
            QByteArray aside;
            {
                const WorkerPools::RemovalTurn turn(WorkerPools::Removal::clean);
                aside = ForGoodNote::privateName();
                ASSERT_TRUE(UnfinishedRemovals::isRemovalName(aside)) << label;
            }
            const QString folder = QFileInfo(home.dir(place)).canonicalFilePath();
            const QString entry = home.fileWithContent(place + '/' + QFile::decodeName(aside), "set aside");
            if (c.nameTaken)
                home.fileWithContent(place + QStringLiteral("/entry"), "took the name");
            struct stat st;
            ASSERT_EQ(::lstat(QFile::encodeName(entry).constData(), &st), 0);
            struct statx stx {};
            ::statx(AT_FDCWD, QFile::encodeName(entry).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx);
            const qint64 born = (stx.stx_mask & STATX_BTIME) ? qint64(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec : 0;
            if (born == 0 && std::string(c.what) == "another birth noted")
                continue;
            FixtureTree(TestEnvironment::home() + QStringLiteral("/.local/state/Nimbral"))
                .fileWithContent(QStringLiteral("removing.note"), c.note(folder, aside, st, born));
            const int fd = ::open(QFile::encodeName(entry).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            ASSERT_GE(fd, 0);

            EXPECT_TRUE(UnfinishedRemovals::finishSoon().result()) << label;

            const QString now = whereNow(fd);
            ::close(fd);
            const QString named = folder + '/' + QFile::decodeName(SafeRemover::restoredName(aside.mid(1), 1));
            const QString restored = folder + '/' + QFile::decodeName(SafeRemover::restoredName("entry", 1));
            switch (c.left) {
            case Left::removed:
                EXPECT_EQ(now, QString()) << label;
                break;
            case Left::noted:
                EXPECT_EQ(now, folder + QStringLiteral("/entry")) << label;
                break;
            case Left::notedRestored:
                EXPECT_EQ(now, restored) << label;
                EXPECT_EQ(heldAt(folder + QStringLiteral("/entry")), "took the name") << label;
                break;
            case Left::named:
                EXPECT_EQ(now, named) << label;
                break;
            }
            if (!now.isEmpty()) {
                EXPECT_EQ(heldAt(now), "set aside") << label;
            }
            EXPECT_EQ(lines(removalNamesBelow(TestEnvironment::home())), "") << label;
            // Put right once: the note goes.
            EXPECT_FALSE(QFileInfo::exists(TestEnvironment::home() + QStringLiteral("/.local/state/Nimbral/removing.note")))
                << label;
        }
    }
}

// The end of a removal's turn is told (the dashboard looks at the disk
// again); a scan's look for something to finish, with nothing to finish,
// removes nothing and is not told: the look that follows a removal would
// otherwise start another, and that one another.
TEST(UnfinishedRemovalsTest, OnlyATurnThatCouldRemoveSomethingIsToldAsEnded)
{
    struct Case {
        const char *name;
        std::function<void(FixtureTree &)> act;
        int told;
    };
    const Case cases[] = {
        {"a scan with nothing to finish",
         [](FixtureTree &) { DiskScanner().scan(allCleanupKinds(), {}).waitForFinished(); }, 0},
        {"a start with nothing to finish", [](FixtureTree &) { UnfinishedRemovals::finishSoon().waitForFinished(); },
         0},
        {"a clean",
         [](FixtureTree &home) {
             const QString file = home.file(QStringLiteral(".cache/app/blob"), 4'000);
             const QFileInfo info(file);
             FileCleaner::performClean({{QUuid::createUuid(), QUrl::fromLocalFile(file), info.fileName(), info.size(),
                                         true}},
                                       DeletionMethod::trash);
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        home.file(QStringLiteral(".cache/other/blob"), 2'000);
        std::atomic<int> told{0};
        // Told on the worker that ends the turn, before its job is done.
        WorkerPools::setTurnEndWatcher([&told] { ++told; });
        c.act(home);
        WorkerPools::setTurnEndWatcher({});
        EXPECT_EQ(told.load(), c.told);
    }
}
