// Our Trash move checked by an independent client of the freedesktop Trash:
// GLib's "gio trash", whose trash backend runs on a private session bus.
#include "Platform/FreedesktopTrash.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"

#include "FixtureTree.h"
#include "FreshProcess.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>
#include <unistd.h>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::snapshotTree;
using Nimbral::Test::TestEnvironment;

namespace {

struct Gio {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs gio inside a session bus of its own, with the sandbox environment.
Gio gio(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral("dbus-run-session"));
    process.setArguments(QStringList{QStringLiteral("--"), QStringLiteral("gio"), QStringLiteral("trash")} + arguments);
    process.start();
    Gio result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// An original location as gio prints it in the C locale: bytes outside
// printable ASCII as "\xNN".
QByteArray asListed(const QString &original)
{
    QByteArray listed;
    for (const char c : QFile::encodeName(original)) {
        if (uchar(c) >= 0x20 && uchar(c) < 0x7f)
            listed += c;
        else
            listed += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    }
    return listed;
}

// The trash URI gio lists for an original location ("<uri>\t<path>\n").
QString listedUri(const QByteArray &listing, const QString &original)
{
    const QByteArray needle = '\t' + asListed(original) + '\n';
    const qsizetype at = listing.indexOf(needle);
    if (at < 0)
        return {};
    const qsizetype lineStart = listing.lastIndexOf('\n', at) + 1;
    return QString::fromUtf8(listing.mid(lineStart, at - lineStart));
}

} // namespace

TEST(FreedesktopTrashTest, RecordsCarryPercentEncodedPathsAndLocalDates)
{
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 5, 9));
    EXPECT_EQ(FreedesktopTrash::recordText("/home/u/a b%c/\xC3\x91\n.txt", when),
              "[Trash Info]\nPath=/home/u/a%20b%25c/%C3%91%0A.txt\nDeletionDate=2024-02-29T23:05:09\n");
}

TEST(FreedesktopTrashTest, NameClashesGetTheNextFreeNameAndNothingIsReplaced)
{
    TestEnvironment::reset();
    FixtureTree home(TestEnvironment::home());
    const QString trash = TestEnvironment::home() + "/.local/share/Trash";
    // An entry already in files/ without a record must survive.
    home.fileWithContent(".local/share/Trash/files/same.2", "stray");
    home.dir(".local/share/Trash/info");
    QList<CleanableItem> items;
    for (int i = 0; i < 3; ++i) {
        const QString path = home.fileWithContent(QStringLiteral(".cache/d%1/same").arg(i), QByteArray::number(i));
        items.append({QUuid::createUuid(), QUrl::fromLocalFile(path), QStringLiteral("same"), 1, true});
    }
    const CleanResult r = FileCleaner::performClean(items, DeletionMethod::trash);
    EXPECT_EQ(r.deletedCount, 3);
    const QStringList files = QDir(trash + "/files").entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(files, (QStringList{"same", "same.2", "same.3", "same.4"}));
    const QStringList info = QDir(trash + "/info").entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(info, (QStringList{"same.3.trashinfo", "same.4.trashinfo", "same.trashinfo"}));
    QFile stray(trash + "/files/same.2");
    ASSERT_TRUE(stray.open(QIODevice::ReadOnly));
    EXPECT_EQ(stray.readAll(), "stray");
}

// Names at the file system's limit leave no room for the record's suffix:
// the Trash name is cut, on a character boundary, and stays valid text.
TEST(FreedesktopTrashTest, LongNamesAreCutToAValidName)
{
    const struct {
        const char *label;
        QByteArray name;
    } cases[] = {
        {"255 bytes", QByteArray(255, 'a')},
        // The cut at 245 bytes would split a two-byte character.
        {"cut inside a character", QByteArray("b") + QByteArray("\xC3\xA9").repeated(127)},
        {"cut inside a four-byte character", QByteArray("cc") + QByteArray("\xF0\x9F\x98\x80").repeated(63)},
    };
    for (const auto &c : cases) {
        TestEnvironment::reset();
        ASSERT_LE(c.name.size(), 255) << c.label;
        const QString path = TestEnvironment::home() + "/.cache/" + QFile::decodeName(c.name);
        FixtureTree(TestEnvironment::home()).fileWithContent(".cache/" + QFile::decodeName(c.name), "junk");
        const CleanResult r = FileCleaner::performClean(
            {{QUuid::createUuid(), QUrl::fromLocalFile(path), QStringLiteral("long"), 4, true}}, DeletionMethod::trash);
        EXPECT_EQ(r.deletedCount, 1) << c.label;
        const QString trash = TestEnvironment::home() + "/.local/share/Trash";
        const QStringList files = QDir(trash + "/files").entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(files.size(), 1) << c.label;
        const QByteArray stored = QFile::encodeName(files.first());
        EXPECT_TRUE(c.name.startsWith(stored)) << c.label;
        EXPECT_LE(stored.size() + qsizetype(std::strlen(".trashinfo")), 255) << c.label;
        EXPECT_GE(stored.size(), 240) << c.label;
        EXPECT_EQ(QString::fromUtf8(stored).toUtf8(), stored) << c.label << ": not valid UTF-8";
        EXPECT_TRUE(QFile::exists(trash + "/info/" + files.first() + ".trashinfo")) << c.label;
    }
}

// A Trash folder that is not the user's own is never used: the move fails
// and the item stays.
TEST(FreedesktopTrashTest, AHomeTrashOwnedBySomeoneElseIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the Trash folder away";
    for (const char *folder : {".local/share/Trash", ".local/share/Trash/files", ".local/share/Trash/info"}) {
        TestEnvironment::reset();
        FixtureTree home(TestEnvironment::home());
        home.dir(".local/share/Trash/files");
        home.dir(".local/share/Trash/info");
        const QString item = home.fileWithContent(".cache/junk", "junk");
        ASSERT_EQ(::chown(QFile::encodeName(home.path(folder)).constData(), 12345, 12345), 0);
        const CleanResult r = FileCleaner::performClean(
            {{QUuid::createUuid(), QUrl::fromLocalFile(item), QStringLiteral("junk"), 4, true}}, DeletionMethod::trash);
        EXPECT_EQ(r.deletedCount, 0) << folder;
        EXPECT_EQ(r.failed.size(), 1) << folder;
        EXPECT_TRUE(QFile::exists(item)) << folder;
        ::chown(QFile::encodeName(home.path(folder)).constData(), ::geteuid(), ::getegid());
    }
}

// A data home set to a dot-folder of home is not trusted as the base of the
// cleaning rules, yet GLib keeps the Trash there: items go where the desktop
// shows them, not to the standard place.
TEST(FreedesktopTrashTest, ItemsGoToTheTrashTheDesktopShowsWhenDataHomeIsSetApart)
{
    // Where the Trash lies is read once per process.
    if (Nimbral::Test::rerunInFreshProcess())
        return;
    TestEnvironment::reset();
    const QString home = TestEnvironment::home();
    const QByteArray dataHome = QFile::encodeName(home + "/.mydata");
    Nimbral::Test::ScopedEnv data("XDG_DATA_HOME", dataHome.constData());
    FixtureTree tree(home);
    const QString path = tree.path(".cache/app/junk");
    tree.fileWithContent(".cache/app/junk", "junk");
    const CleanResult moved = FileCleaner::performClean({{QUuid::createUuid(), QUrl::fromLocalFile(path), "junk", 1, true}},
                                                        DeletionMethod::trash);
    ASSERT_EQ(moved.deletedCount, 1);
    EXPECT_TRUE(QFile::exists(home + "/.mydata/Trash/files/junk"));
    EXPECT_TRUE(QFile::exists(home + "/.mydata/Trash/info/junk.trashinfo"));
    EXPECT_FALSE(QFile::exists(home + "/.local/share/Trash/files/junk"));
}

TEST(FreedesktopTrashTest, GioListsAndRestoresWhatWeMoved)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        GTEST_SKIP() << "gio or dbus-run-session is not installed (packages libglib2.0-bin, dbus)";
    TestEnvironment::reset();
    FixtureTree home(TestEnvironment::home());
    const QStringList names{"with space", "per%cent", "line\nbreak", QString::fromUtf8("\xC3\x91" "and\xC3\xBA \xC3\xBC"),
                            "Folder one"};
    QList<CleanableItem> items;
    for (const QString &name : names) {
        const QString relative = ".cache/app/" + name;
        const QString path = name.startsWith("Folder") ? home.dir(relative) : home.path(relative);
        if (name.startsWith("Folder")) {
            home.fileWithContent(relative + "/inner file", "inner");
            home.fileWithContent(relative + "/sub/deeper", "deeper");
        } else {
            home.fileWithContent(relative, name.toUtf8());
        }
        items.append({QUuid::createUuid(), QUrl::fromLocalFile(path), name, 1, true});
    }
    const QStringList allBefore = snapshotTree(home.path(".cache/app"));
    const CleanResult moved = FileCleaner::performClean(items, DeletionMethod::trash);
    ASSERT_EQ(moved.deletedCount, names.size());
    ASSERT_TRUE(QDir(home.path(".cache/app")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    const Gio listing = gio({QStringLiteral("--list")});
    if (listing.exitCode != 0)
        GTEST_SKIP() << "gio cannot start its trash backend here (exit " << listing.exitCode
                     << "): " << listing.err.constData();
    for (const CleanableItem &item : items) {
        const QString uri = listedUri(listing.out, item.url.toLocalFile());
        EXPECT_FALSE(uri.isEmpty()) << "gio does not list " << item.url.toLocalFile().toStdString() << " in\n"
                                    << listing.out.constData();
        // gio of this GLib restores to its escaped display form of the
        // original location, so only names that print as they are round-trip.
        const QByteArray listed = asListed(item.url.toLocalFile());
        if (uri.isEmpty() || listed != QFile::encodeName(item.url.toLocalFile()))
            continue;
        const Gio restored = gio({QStringLiteral("--restore"), uri});
        EXPECT_EQ(restored.exitCode, 0) << uri.toStdString() << ": " << restored.err.constData();
    }
    const QStringList after = snapshotTree(home.path(".cache/app"));
    for (const QString &line : allBefore) {
        if (!line.contains(QLatin1String("line")) && !line.contains(QChar(0xD1))) {
            EXPECT_TRUE(after.contains(line)) << "not restored intact: " << line.toStdString();
        }
    }
    for (const QString &name : {QStringLiteral("with space"), QStringLiteral("per%cent")}) {
        QFile f(home.path(".cache/app/" + name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(f.readAll(), name.toUtf8());
    }
}

namespace {

const QByteArray kRecord = "[Trash Info]\nPath=/x\nDeletionDate=2024-01-01T00:00:00\n";

// A home Trash holding every kind of entry the desktop shows, and what it
// may hold besides: a record whose file is gone, and files in "info" that
// are no records.
void trashOfEveryKind(FixtureTree &home)
{
    const QString keep = TestEnvironment::outside() + "/keep";
    FixtureTree(TestEnvironment::outside()).fileWithContent("keep", "a link's target");
    home.fileWithContent("Documents/keep", "the user's");
    const QString files = ".local/share/Trash/files/";
    home.fileWithContent(files + "full", "content");
    home.file(files + "empty", 0);
    home.dir(files + "empty folder");
    home.fileWithContent(files + "folder/sub/file", "deep");
    home.symlink(files + "folder/link", keep);
    home.symlink(files + "link", keep);
    home.symlink(files + "link to home", TestEnvironment::home());
    home.symlink(files + "dangling", "/nonexistent-nimbral");
    home.fileWithContent(files + ".hidden/file", "hidden");
    home.fileWithContent(files + "no record", "kept without one");
    for (const char *name : {"full", "empty", "empty folder", "folder", "link", "link to home", "dangling", ".hidden",
                             "gone"})
        home.fileWithContent(QStringLiteral(".local/share/Trash/info/%1.trashinfo").arg(name), kRecord);
    home.fileWithContent(".local/share/Trash/info/notes.txt", "not a record");
    home.dir(".local/share/Trash/info/odd.trashinfo");
}

// What the Trash holds (files without their times), gio's own bookkeeping
// folder aside.
QStringList trashLeft()
{
    const QString trash = TestEnvironment::home() + "/.local/share/Trash";
    QStringList left;
    for (const QString &line : snapshotTree(trash)) {
        if (!line.startsWith(QLatin1String("/expunged")))
            left.append(line.contains(QLatin1String(" file ")) ? line.section(QLatin1Char(' '), 0, -2) : line);
    }
    return left;
}

} // namespace

// Emptying takes every entry with its record, links as themselves (never
// followed), empty files and folders, and records whose file is gone; what
// is no record stays. GLib's own "gio trash --empty" leaves the same, but for
// the record whose file was already gone, which it never looks at.
TEST(FreedesktopTrashTest, EmptyingLeavesWhatGioLeavesAndNoRecordOfNothing)
{
    TestEnvironment::reset();
    FixtureTree home(TestEnvironment::home());
    trashOfEveryKind(home);
    const QStringList outsideBefore = snapshotTree(TestEnvironment::outside());
    const QStringList documentsBefore = snapshotTree(home.path("Documents"));
    QList<CleanableItem> items;
    for (const CleanupCategory &category : DiskScanner::performScan({CleanupKind::trash}, {}))
        items += category.items;
    QStringList names;
    for (const CleanableItem &item : items)
        names.append(item.name);
    names.sort();
    EXPECT_EQ(names, (QStringList{".hidden", "dangling", "empty", "empty folder", "folder", "full", "gone.trashinfo",
                                  "link", "link to home", "no record"}));
    const CleanResult r = FileCleaner::performClean(items, DeletionMethod::trash);
    EXPECT_EQ(r.deletedCount, items.size());
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_TRUE(r.rejected.isEmpty());
    EXPECT_EQ(r.trashedCount, 0);
    const QStringList ours = trashLeft();
    EXPECT_EQ(ours, (QStringList{" dir", "/files dir", "/info dir", "/info/notes.txt file 12",
                                 "/info/odd.trashinfo dir"}))
        << ours.join('\n').toStdString();
    EXPECT_EQ(snapshotTree(TestEnvironment::outside()), outsideBefore);
    EXPECT_EQ(snapshotTree(home.path("Documents")), documentsBefore);

    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        GTEST_SKIP() << "gio or dbus-run-session is not installed (packages libglib2.0-bin, dbus)";
    TestEnvironment::reset();
    FixtureTree again(TestEnvironment::home());
    trashOfEveryKind(again);
    // Made anew, so its times are those of this second making.
    const QStringList outsideAgain = snapshotTree(TestEnvironment::outside());
    const Gio emptied = gio({QStringLiteral("--empty")});
    if (emptied.exitCode != 0)
        GTEST_SKIP() << "gio cannot start its trash backend here (exit " << emptied.exitCode
                     << "): " << emptied.err.constData();
    QStringList theirs = trashLeft();
    EXPECT_TRUE(theirs.removeAll("/info/gone.trashinfo file " + QString::number(kRecord.size())) == 1)
        << theirs.join('\n').toStdString();
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(snapshotTree(TestEnvironment::outside()), outsideAgain);
}
