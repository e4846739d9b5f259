#include "FixtureTree.h"
#include "HeldRemoval.h"
#include "ShredderModel.h"
#include "SteppedTime.h"
#include "TestEnvironment.h"

#include "Platform/SafeRemover.h"
#include "Safety/PathSafety.h"
#include "Support/FS.h"
#include "Support/Localizer.h"
#include "Support/WorkerPools.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QScopeGuard>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSet>
#include <QTest>
#include <QThreadPool>

#include <iterator>
#include <optional>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;
using Failure = ShredderModel::Failure;

QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }

// Shreds `file` in a child process that dies once the file is looked at
// under its private name; `act` runs at each step first. True when it died so.
bool shredKilledWhenChecked(const QUrl &file, std::function<void(SafeRemover::AsideStep, int dirFd)> act = {})
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        SafeRemover::setAsideStepHook([&](SafeRemover::AsideStep step, int dirFd, const char *) {
            if (act)
                act(step, dirFd);
            if (step == SafeRemover::AsideStep::checked)
                ::raise(SIGKILL);
        });
        SecureEraser::performShred(QList<QUrl>{file}, &PathSafety::isUserContentDeletable);
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class ShredderModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::reset();
        Localizer::shared().set(AppLanguage::en);
        InterruptedShreds::shared().set({});
        // What an earlier case's shred left listed is that case's.
        KeptRun::shredder()->setLeftOver({});
    }
    void TearDown() override { EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000)); }

    static void waitForShred(const ShredderModel &model)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isShredding(); }, Nimbral::Test::kHangGuardMs));
    }

    static Failure failureOf(const ShredderModel &model, const QString &path)
    {
        for (const ShredderModel::Item &item : model.files()) {
            if (item.url == url(path))
                return item.failure;
        }
        return Failure::none;
    }

    FixtureTree home{TestEnvironment::home()};
    FixtureTree outside{TestEnvironment::outside()};
};

TEST_F(ShredderModelTest, PicksAreGatedDeduplicatedAndSized)
{
    ShredderModel model;
    QAbstractItemModelTester tester(model.fileList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString a = home.file(QStringLiteral("Documents/a.txt"), 10);
    const QString b = home.file(QStringLiteral("Documents/Sub/b.bin"), 20000);
    const QString folder = home.dir(QStringLiteral("Documents/Sub"));
    const QString library = home.file(QStringLiteral("Library/Preferences/x.plist"), 10);
    const QString link = home.symlink(QStringLiteral("Documents/link"), a);
    const QString out = outside.file(QStringLiteral("elsewhere.txt"), 10);

    model.addUrls({url(a), url(a), url(link), url(library), url(out), url(TestEnvironment::home())});
    model.addUrls({url(a), url(folder), url(b)});
    ASSERT_EQ(model.count(), 2); // b lies inside the listed folder
    EXPECT_EQ(model.files()[0].url, url(a));
    EXPECT_EQ(model.files()[0].title, QStringLiteral("a.txt"));
    EXPECT_EQ(model.files()[0].detail, home.path(QStringLiteral("Documents")));
    EXPECT_EQ(model.files()[1].url, url(folder));
    EXPECT_EQ(model.files()[1].size, FS::size(url(folder)));
    EXPECT_EQ(model.totalSize(), FS::size(url(a)) + FS::size(url(folder)));

    model.remove(0);
    EXPECT_EQ(model.count(), 1);
    model.clear();
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.totalSize(), 0);
    model.shred();
    EXPECT_FALSE(model.isShredding());
    EXPECT_FALSE(model.didShred());
    EXPECT_TRUE(home.exists(QStringLiteral("Documents/a.txt")));
}

// The pickers open in the home folder, never where the process started, and
// then where the last pick was made.
TEST_F(ShredderModelTest, PickersOpenAtHomeThenWhereTheLastPickWasMade)
{
    ShredderModel model;
    QSignalSpy moved(&model, &ShredderModel::pickerFolderChanged);
    EXPECT_EQ(model.pickerFolder(), url(TestEnvironment::home()));
    const QString a = home.file(QStringLiteral("Documents/Sub/a.txt"), 10);
    const QString folder = home.dir(QStringLiteral("Pictures/Trip"));
    model.addUrls({url(a)});
    EXPECT_EQ(model.pickerFolder(), url(home.path(QStringLiteral("Documents/Sub"))));
    model.addUrls({url(folder)});
    EXPECT_EQ(model.pickerFolder(), url(home.path(QStringLiteral("Pictures"))));
    model.addUrls({url(folder)}); // listed already: the folder stays, nothing is announced
    EXPECT_EQ(moved.count(), 2);
}

// Each list of paths picked in one opening of the chooser, in turn.
void addPicks(ShredderModel &model, const QList<QStringList> &picks)
{
    for (const QStringList &pick : picks) {
        QList<QUrl> urls;
        for (const QString &path : pick)
            urls.append(url(path));
        model.addUrls(urls);
    }
}

// The list never holds an item and something inside it, so the total counts
// each byte once: a pick inside a listed folder is left out with a note, a
// folder around listed items takes their place.
TEST_F(ShredderModelTest, NestedPicksCountEachByteOnce)
{
    const QString folder = home.dir(QStringLiteral("Documents/Box"));
    const QString inner = home.file(QStringLiteral("Documents/Box/inner.bin"), 25000);
    const QString deep = home.file(QStringLiteral("Documents/Box/Deep/deep.bin"), 8000);
    const QString deepFolder = home.path(QStringLiteral("Documents/Box/Deep"));
    const QString sibling = home.file(QStringLiteral("Documents/Box2/sibling.bin"), 4000);
    const QString loose = home.file(QStringLiteral("Documents/loose.bin"), 3000);
    // The same folder by a path through a link.
    const QString viaLink = home.symlink(QStringLiteral("Documents/BoxLink"), folder) + QStringLiteral("/inner.bin");

    const struct {
        const char *name;
        QList<QStringList> picks; // one list per opening of the chooser
        QStringList listed;
        const char *note; // part of the last add's note, or empty for none
    } cases[] = {
        {"file then its folder", {{inner}, {folder}}, {folder}, "takes the place of 1 item"},
        {"folder then a file inside", {{folder}, {inner}}, {folder}, "inner.bin is inside Box"},
        {"folder then a file deeper down", {{folder}, {deep}}, {folder}, "deep.bin is inside Box"},
        {"file and folder in one pick", {{inner, folder}}, {folder}, "takes the place of 1 item"},
        {"folder and file in one pick", {{folder, inner}}, {folder}, "inner.bin is inside Box"},
        {"two inside, then the folder", {{loose, inner, deepFolder}, {folder}}, {loose, folder}, "takes the place of 2 items"},
        {"a sibling whose name starts alike", {{folder, sibling}}, {folder, sibling}, ""},
        {"a file inside by a linked path", {{folder}, {viaLink}}, {folder}, "is inside Box"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShredderModel model([](const QUrl &) { return true; }, ShredderModel::Eraser{});
        addPicks(model, c.picks);
        QList<QUrl> listed;
        qint64 bytes = 0;
        for (const QString &path : c.listed) {
            listed.append(url(path));
            bytes += FS::size(url(path));
        }
        QList<QUrl> got;
        for (const ShredderModel::Item &item : model.files())
            got.append(item.url);
        EXPECT_EQ(got, listed);
        EXPECT_EQ(model.totalSize(), bytes);
        // What was left out or replaced, after the line of what was added.
        QStringList lines = model.addNote().split(QLatin1Char('\n'));
        if (lines.first().startsWith(QLatin1String("Added to the list: ")))
            lines.removeFirst();
        const QString nested = lines.join(QLatin1Char('\n'));
        if (*c.note)
            EXPECT_TRUE(nested.contains(QLatin1String(c.note))) << model.addNote().toStdString();
        else
            EXPECT_TRUE(nested.isEmpty()) << model.addNote().toStdString();
    }
}

// Each pick's note says first what it put on the list (a screen reader's
// user hears it where the keys go back): up to five names, then how many
// more, in the interface's language; a pick that adds nothing says nothing
// of it.
TEST_F(ShredderModelTest, ThePickSaysWhatItAdded)
{
    const QString folder = home.dir(QStringLiteral("Documents/Box"));
    const QString inner = home.file(QStringLiteral("Documents/Box/inner.bin"), 10);
    QStringList seven;
    for (int i = 1; i <= 7; ++i)
        seven.append(home.file(QStringLiteral("Documents/f%1.txt").arg(i), 10));
    const QString gone = home.path(QStringLiteral("Documents/gone.txt"));
    const struct {
        const char *name;
        AppLanguage language;
        QList<QStringList> picks; // one list per opening of the chooser
        QString note;             // the last pick's note
    } cases[] = {
        {"one", AppLanguage::en, {{seven[0]}}, QStringLiteral("Added to the list: f1.txt")},
        {"one in Spanish", AppLanguage::es, {{seven[0]}}, QStringLiteral("Añadido a la lista: f1.txt")},
        {"seven", AppLanguage::en, {seven},
         QStringLiteral("Added to the list: f1.txt, f2.txt, f3.txt, f4.txt, f5.txt and 2 more")},
        {"seven in Spanish", AppLanguage::es, {seven},
         QStringLiteral("Añadidos a la lista: f1.txt, f2.txt, f3.txt, f4.txt, f5.txt y 2 más")},
        {"only the new ones", AppLanguage::en, {{seven[0]}, {seven[0], seven[1]}},
         QStringLiteral("Added to the list: f2.txt")},
        {"nothing new", AppLanguage::en, {{seven[0]}, {seven[0]}}, QString()},
        {"a folder in place of a file", AppLanguage::en, {{inner}, {folder}},
         QStringLiteral("Added to the list: Box\nBox takes the place of 1 item inside it that was on the list.")},
        {"a file inside a listed folder", AppLanguage::en, {{folder}, {inner, seven[0]}},
         QStringLiteral("Added to the list: f1.txt\nNot added: inner.bin is inside Box, which is already on the list.")},
        // A chooser's answer that has gone since it was shown there, a file
        // or a folder: not listed, and said gone.
        {"a gone file", AppLanguage::en, {{gone, seven[0]}},
         QStringLiteral("Added to the list: f1.txt\nNot added: gone.txt is no longer there.")},
        {"a gone file in Spanish", AppLanguage::es, {{gone}}, QStringLiteral("No se ha añadido: gone.txt ya no existe.")},
        {"a gone folder", AppLanguage::en, {{seven[0]}, {home.path(QStringLiteral("Documents/Old"))}},
         QStringLiteral("Not added: Old is no longer there.")},
    };
    const auto restore = qScopeGuard([] { Localizer::shared().set(AppLanguage::en); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Localizer::shared().set(c.language);
        ShredderModel model([](const QUrl &) { return true; }, ShredderModel::Eraser{});
        addPicks(model, c.picks);
        EXPECT_EQ(model.addNote(), c.note);
        for (const ShredderModel::Item &item : model.files())
            EXPECT_TRUE(QFileInfo::exists(item.url.toLocalFile())) << item.url.toString().toStdString() << " is listed";
    }
}

// The confirmation names what a shred destroys: up to five names, then how
// many more; a line break in a name cannot pass for another name.
TEST_F(ShredderModelTest, TheConfirmationNamesWhatItDestroys)
{
    ShredderModel model([](const QUrl &) { return true; }, ShredderModel::Eraser{});
    const QStringList names{QStringLiteral("one"), QStringLiteral("two\nsix.txt"), QStringLiteral("three"),
                            QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six"),
                            QStringLiteral("seven")};
    const QStringList shown{QStringLiteral("one"), QStringLiteral("two\uFFFDsix.txt"), QStringLiteral("three"),
                            QStringLiteral("four"), QStringLiteral("five")};
    QList<QUrl> urls;
    for (const QString &name : names)
        urls.append(url(home.file(QStringLiteral("Documents/") + name, 10)));
    model.addUrls(urls.first(3));
    EXPECT_EQ(model.shredNames(), shown.first(3));
    EXPECT_EQ(model.shredMore(), QString());
    model.addUrls(urls);
    EXPECT_EQ(model.shredNames(), shown);
    EXPECT_EQ(model.shredMore(), QStringLiteral("and 2 more"));
    Localizer::shared().set(AppLanguage::es);
    EXPECT_EQ(model.shredMore(), QStringLiteral("y 2 más"));
    Localizer::shared().set(AppLanguage::en);
}

TEST_F(ShredderModelTest, OnlyCompleteOverwritesCountAndTheRestStaysListed)
{
    ShredderModel model;
    QAbstractItemModelTester tester(model.fileList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QByteArray secret = randomBytes(300000, 7);
    const QString plain = home.fileWithContent(QStringLiteral("Documents/plain.txt"), secret);
    const QString odd = home.fileWithContent(QStringLiteral("Documents/-n \u00f1and\u00fa\nline ..txt"), secret);
    const QString folder = home.dir(QStringLiteral("Documents/Folder"));
    home.fileWithContent(QStringLiteral("Documents/Folder/deep/one.bin"), secret);
    home.fileWithContent(QStringLiteral("Documents/Folder/.hidden"), secret);
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.path(QStringLiteral("Documents/Folder/pipe"))).constData(), 0600), 0);
    // A link inside a picked folder leads elsewhere; it must be removed as a link only.
    const QString outsideFile = outside.fileWithContent(QStringLiteral("kept/data.bin"), secret);
    home.symlink(QStringLiteral("Documents/Folder/escape"), outside.path(QStringLiteral("kept")));
    // A file with a second name outside the pick.
    const QString linked = home.fileWithContent(QStringLiteral("Documents/linked.bin"), secret);
    const QString otherName = outside.path(QStringLiteral("other-name.bin"));
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(otherName).constData()), 0);
    // A read-only file: it cannot be opened for writing.
    const QString readOnly = home.fileWithContent(QStringLiteral("Documents/read-only.txt"), secret);
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0400), 0);
    // A pick that vanishes before the shred.
    const QString vanishing = home.file(QStringLiteral("Documents/vanishing.txt"), 100);

    model.addUrls({url(plain), url(odd), url(folder), url(linked), url(readOnly), url(vanishing)});
    ASSERT_EQ(model.count(), 6);
    const qint64 shreddable = model.files()[0].size + model.files()[1].size + model.files()[2].size;
    ASSERT_TRUE(QFile::remove(vanishing));

    model.shred();
    EXPECT_TRUE(model.isShredding());
    waitForShred(model);

    EXPECT_TRUE(model.didShred());
    EXPECT_FALSE(home.exists(QStringLiteral("Documents/plain.txt")));
    EXPECT_FALSE(QFile::exists(odd));
    EXPECT_FALSE(home.exists(QStringLiteral("Documents/Folder")));
    // Nothing outside the pick was touched.
    QFile keptFile(outsideFile);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), secret);
    QFile otherFile(otherName);
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(otherFile.readAll(), secret) << "a second name's content was overwritten";

    // The file with two names and the vanished pick stay listed, with reasons.
    EXPECT_NE(failureOf(model, linked), Failure::none);
    EXPECT_EQ(failureOf(model, vanishing), Failure::missing);
    if (TestEnvironment::permissionsEnforced()) {
        EXPECT_NE(failureOf(model, readOnly), Failure::none);
        EXPECT_EQ(model.lastFailedCount(), 3);
        EXPECT_EQ(model.lastShredded(), shreddable);
    }
    EXPECT_EQ(model.lastItemCount(), 6);
    EXPECT_EQ(model.count(), model.lastFailedCount());
    EXPECT_EQ(model.progress(), 1.0);
    EXPECT_TRUE(model.statusText().isEmpty());
    for (int row = 0; row < model.count(); ++row)
        EXPECT_FALSE(model.fileList()->index(row).data(ShredderFileList::FailureTextRole).toString().isEmpty());
}

TEST_F(ShredderModelTest, AFolderSwappedForALinkBeforeTheShredIsRefused)
{
    ShredderModel model;
    const QByteArray secret = randomBytes(5000, 3);
    const QString folder = home.dir(QStringLiteral("Documents/Swapped"));
    home.fileWithContent(QStringLiteral("Documents/Swapped/a.txt"), secret);
    const QString target = outside.fileWithContent(QStringLiteral("target/a.txt"), secret);
    model.addUrls({url(folder)});
    ASSERT_EQ(model.count(), 1);

    removeTree(folder);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path(QStringLiteral("target"))).constData(),
                        QFile::encodeName(folder).constData()), 0);
    model.shred();
    waitForShred(model);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), secret);
    EXPECT_EQ(model.lastShredded(), 0);
    EXPECT_EQ(failureOf(model, folder), Failure::kept);
}

// A file is picked; before the shred its folder is renamed and a link to
// another folder put in its place. The shred acts on nothing reached through
// the link: the file there, never picked, is intact, and the pick stays
// listed saying why it was left, with its own size, not the other file's.
TEST_F(ShredderModelTest, APickWhoseFolderBecameALinkIsLeftAndSaysWhy)
{
    ShredderModel model;
    const QByteArray mine = randomBytes(5000, 4);
    const QByteArray theirs = randomBytes(90000, 5);
    const QString picked = home.fileWithContent(QStringLiteral("Documents/Project/notes.txt"), mine);
    const QString shared = home.fileWithContent(QStringLiteral("Documents/Shared/notes.txt"), theirs);
    model.addUrls({url(picked)});
    ASSERT_EQ(model.count(), 1);
    const qint64 pickedSize = model.totalSize();

    ASSERT_EQ(::rename(QFile::encodeName(home.path(QStringLiteral("Documents/Project"))).constData(),
                       QFile::encodeName(home.path(QStringLiteral("Documents/Project-old"))).constData()),
              0);
    home.symlink(QStringLiteral("Documents/Project"), home.path(QStringLiteral("Documents/Shared")));
    model.shred();
    waitForShred(model);

    QFile file(shared);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), theirs);
    QFile own(home.path(QStringLiteral("Documents/Project-old/notes.txt")));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), mine);
    EXPECT_EQ(model.lastShredded(), 0);
    EXPECT_EQ(model.lastShreddedFiles(), 0);
    EXPECT_EQ(model.lastUntouchedFiles(), 1);
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(model.files()[0].failure, Failure::kept);
    EXPECT_EQ(model.fileList()->index(0).data(ShredderFileList::FailureTextRole).toString(),
              QStringLiteral("Not shredded, untouched: it changed since it was picked"));
    EXPECT_EQ(model.totalSize(), pickedSize);
}

// A file overwritten but kept (its folder did not let it go) is still the
// file picked, though its content changed: once the folder lets it go, the
// next shred removes it instead of calling it changed.
TEST_F(ShredderModelTest, AFileOverwrittenButKeptIsShreddedOnTheNextTry)
{
    if (!TestEnvironment::permissionsEnforced())
        GTEST_SKIP() << "file permissions are not enforced for this user";
    ShredderModel model;
    const QString file = home.fileWithContent(QStringLiteral("Documents/locked/notes.txt"), randomBytes(9000, 6));
    const QByteArray folder = QFile::encodeName(home.path(QStringLiteral("Documents/locked")));
    model.addUrls({url(file)});
    ::chmod(folder.constData(), 0500);
    model.shred();
    waitForShred(model);
    ::chmod(folder.constData(), 0700);
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(model.files()[0].failure, Failure::overwritten);

    model.shred();
    waitForShred(model);
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.lastShreddedFiles(), 1);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ShredderModelTest, ProgressIsReportedBeforeTheOutcome)
{
    // An eraser that refuses everything, reporting each item.
    QList<QUrl> seen;
    const auto eraser = [&seen](const QList<QUrl> &items, const SecureEraser::Gate &,
                                const SecureEraser::Progress &progress) {
        SecureEraser::Result result;
        for (int i = 0; i < items.size(); ++i) {
            seen.append(items[i]);
            result.failed.append(items[i]);
            progress(double(i + 1) / items.size(), items[i].fileName());
        }
        return result;
    };
    ShredderModel model([](const QUrl &) { return true; }, eraser);
    const QString a = home.file(QStringLiteral("Documents/a.txt"), 10);
    const QString b = home.file(QStringLiteral("Documents/b.txt"), 20);
    model.addUrls({url(a), url(b)});
    QList<double> fractions;
    QObject::connect(&model, &ShredderModel::progressChanged, [&] { fractions.append(model.progress()); });
    model.shred();
    waitForShred(model);

    EXPECT_EQ(seen, (QList<QUrl>{url(a), url(b)}));
    EXPECT_EQ(model.progress(), 1.0);
    EXPECT_TRUE(model.statusText().isEmpty());
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_EQ(fractions.first(), 0.0);
    EXPECT_EQ(fractions.last(), 1.0);
    // Every item failed: both stay listed, nothing counts as shredded.
    EXPECT_TRUE(model.didShred());
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(model.lastShredded(), 0);
    EXPECT_EQ(model.lastFailedCount(), 2);
    EXPECT_EQ(failureOf(model, a), Failure::kept);
}

// The eraser's three ends of a file reach the rows, the totals and the
// banner's counts exactly: nothing overwritten is called untouched, nothing
// untouched is called overwritten, and a folder says how its files ended.
TEST_F(ShredderModelTest, RowsAndTotalsSayWhatBecameOfEachFile)
{
    using U = SecureEraser::Untouched;
    struct Scripted {
        const char *name;
        bool folder;
        int shredded, overwritten, untouched;
        bool removed;
        U reason;
        const char *keptAt;
        Failure failure;
        const char *row; // in English
        const char *untouchedAt = "";
        const char *appearedAt = nullptr; // a name made while it was overwritten
        SecureEraser::KeptBecause keptBecause = SecureEraser::KeptBecause::none;
    };
    const Scripted script[] = {
        {"gone.txt", false, 1, 0, 0, true, U::none, "", Failure::none, ""},
        {"locked.txt", false, 0, 1, 0, false, U::none, "/x/locked.txt", Failure::overwritten,
         "Overwritten but not removed: its content is destroyed, but the file is still at /x/locked.txt"},
        {"mounted.txt", false, 0, 0, 1, false, U::otherMount, "", Failure::kept,
         "Not shredded, untouched: it is mounted from another place"},
        {"Mixed", true, 2, 1, 1, false, U::otherNames, "/x/Mixed/c", Failure::partly,
         "Of its files: 2 shredded, 1 overwritten but not removed, 1 untouched\n"
         "Left untouched: /x/Mixed/b, because it has other names; shredding would destroy them too\n"
         "Overwritten but not removed: its content is destroyed, but the file is still at /x/Mixed/c",
         "/x/Mixed/b"},
        {"Stays", true, 3, 0, 0, false, U::none, "", Failure::partly,
         "Of its files: 3 shredded, 0 overwritten but not removed, 0 untouched\n"
         "Its files were shredded, but the folder itself could not be removed"},
        {"Refused", true, 0, 0, 0, false, U::unreadable, "", Failure::kept,
         "Not shredded, untouched: part of it could not be read"},
        {"linked.txt", false, 0, 1, 0, false, U::none, "/x/linked.txt", Failure::overwritten,
         "Overwritten but not removed: its content is destroyed, but the file is still at /x/linked.txt\n"
         "Another name for it was made while it was overwritten, at /x/second: the content there is destroyed too",
         "", "/x/second"},
        {"Moved", true, 0, 0, 0, false, U::changedSincePicked, "", Failure::kept,
         "Not shredded, untouched: it changed since it was picked"},
        {"full.txt", false, 0, 1, 0, false, U::none, "/x/full.txt", Failure::overwritten,
         "Overwritten but not removed: its content is destroyed, but the file is still at /x/full.txt, because the "
         "disk is full: a file is first moved aside to be removed safely, and that needs a little free space",
         "", nullptr, SecureEraser::KeptBecause::noSpace},
        {"Locked", true, 1, 1, 0, false, U::none, "/x/Locked/b", Failure::partly,
         "Of its files: 1 shredded, 1 overwritten but not removed, 0 untouched\n"
         "Overwritten but not removed: its content is destroyed, but the file is still at /x/Locked/b, because its "
         "folder does not allow it to be moved aside, which removing it safely needs",
         "", nullptr, SecureEraser::KeptBecause::notAllowed},
    };
    const auto eraser = [&script](const QList<QUrl> &items, const SecureEraser::Gate &,
                                  const SecureEraser::Progress &progress) {
        SecureEraser::Result result;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Scripted &s = script[i];
            SecureEraser::ItemReport report;
            report.url = items[i];
            report.shreddedFiles = s.shredded;
            report.overwrittenFiles = s.overwritten;
            report.untouchedFiles = s.untouched;
            report.removed = s.removed;
            report.reason = s.reason;
            report.keptPath = QString::fromUtf8(s.keptAt);
            report.untouchedPath = QString::fromUtf8(s.untouchedAt);
            report.nameAppeared = s.appearedAt != nullptr;
            report.appearedPath = QString::fromUtf8(s.appearedAt);
            report.keptBecause = s.keptBecause;
            if (report.isShredded()) {
                ++result.shredded;
                result.freedBytes += 1000;
            } else {
                result.failed.append(items[i]);
            }
            result.items.append(report);
            progress(double(i + 1) / double(items.size()), items[i].fileName());
        }
        return result;
    };
    ShredderModel model([](const QUrl &) { return true; }, eraser);
    QList<QUrl> picks;
    for (const Scripted &s : script) {
        const QString relative = QStringLiteral("Documents/") + QString::fromUtf8(s.name);
        picks.append(url(s.folder ? home.dir(relative) : home.file(relative, 10)));
    }
    model.addUrls(picks);
    ASSERT_EQ(model.count(), int(std::size(script)));
    model.shred();
    waitForShred(model);

    EXPECT_EQ(model.lastItemCount(), 10);
    EXPECT_EQ(model.lastFailedCount(), 9);
    EXPECT_EQ(model.lastShredded(), 1000);
    EXPECT_EQ(model.lastShreddedFiles(), 7);
    EXPECT_EQ(model.lastOverwrittenFiles(), 5);
    EXPECT_EQ(model.lastUntouchedFiles(), 2);
    ASSERT_EQ(model.count(), 9);
    for (const Scripted &s : script) {
        const QString path = home.path(QStringLiteral("Documents/") + QString::fromUtf8(s.name));
        EXPECT_EQ(failureOf(model, path), s.failure) << s.name;
        for (int row = 0; row < model.count(); ++row) {
            if (model.files()[row].url == url(path)) {
                EXPECT_EQ(model.fileList()->index(row).data(ShredderFileList::FailureTextRole).toString(),
                          QString::fromUtf8(s.row))
                    << s.name;
            }
        }
    }
    // The rows follow the language.
    Localizer::shared().set(AppLanguage::es);
    EXPECT_EQ(model.fileList()->index(1).data(ShredderFileList::FailureTextRole).toString(),
              QStringLiteral("No triturado, intacto: está montado desde otro lugar"));
    EXPECT_EQ(model.fileList()->index(7).data(ShredderFileList::FailureTextRole).toString(),
              QStringLiteral("Sobrescrito pero no eliminado: su contenido está destruido, pero el archivo sigue en "
                             "/x/full.txt, porque el disco está lleno: para eliminar un archivo de forma segura "
                             "primero se aparta, y eso necesita un poco de espacio libre"));
}

// A folder of which some files went: its row says how many went which way
// and shows the size of what is left, not the size it had.
TEST_F(ShredderModelTest, APartlyShreddedFolderShowsWhatIsLeft)
{
    ShredderModel model;
    const QString folder = home.dir(QStringLiteral("Documents/Mixed"));
    home.fileWithContent(QStringLiteral("Documents/Mixed/big.bin"), randomBytes(300000, 8));
    const QString other = outside.fileWithContent(QStringLiteral("other-name.bin"), randomBytes(9000, 9));
    ASSERT_EQ(::link(QFile::encodeName(other).constData(),
                     QFile::encodeName(home.path(QStringLiteral("Documents/Mixed/two-names.bin"))).constData()),
              0);
    model.addUrls({url(folder)});
    const qint64 before = model.totalSize();
    model.shred();
    waitForShred(model);
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(model.files()[0].failure, Failure::partly);
    EXPECT_EQ(model.totalSize(), FS::size(url(folder)));
    EXPECT_LT(model.totalSize(), before);
    EXPECT_EQ(model.lastShreddedFiles(), 1);
    EXPECT_EQ(model.lastUntouchedFiles(), 1);
    EXPECT_TRUE(model.fileList()->index(0).data(ShredderFileList::FailureTextRole).toString().startsWith(
        QStringLiteral("Of its files: 1 shredded, 0 overwritten but not removed, 1 untouched")));
}

// Each file a folder's shred left untouched is named with its own reason,
// in both languages, not only the first one met.
TEST_F(ShredderModelTest, EveryFileLeftUntouchedInAFolderIsNamedWithWhy)
{
    const QString folder = home.dir(QStringLiteral("Documents/Mixed"));
    home.fileWithContent(QStringLiteral("Documents/Mixed/big.bin"), randomBytes(300000, 8));
    QStringList untouched;
    for (const char *name : {"a-two-names.bin", "b-two-names.bin"}) {
        const QString other = outside.fileWithContent(QStringLiteral("other-") + QLatin1String(name), randomBytes(9000, 9));
        untouched.append(home.path(QStringLiteral("Documents/Mixed/") + QLatin1String(name)));
        ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(untouched.last()).constData()), 0);
    }
    ShredderModel model;
    model.addUrls({url(folder)});
    model.shred();
    waitForShred(model);
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(model.lastUntouchedFiles(), 2);
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::es}) {
        Localizer::shared().set(language);
        const bool spanish = language == AppLanguage::es;
        const QStringList lines =
            model.fileList()->index(0).data(ShredderFileList::FailureTextRole).toString().split(u'\n');
        EXPECT_EQ(lines.value(0), spanish ? QStringLiteral("De sus archivos: 1 triturado, 0 sobrescritos pero no eliminados, 2 intactos")
                                          : QStringLiteral("Of its files: 1 shredded, 0 overwritten but not removed, 2 untouched"));
        for (const QString &path : untouched) {
            const QString line = spanish ? QStringLiteral("Quedó intacto: %1, porque tiene otros nombres; triturarlo también los destruiría").arg(path)
                                         : QStringLiteral("Left untouched: %1, because it has other names; shredding would destroy them too").arg(path);
            EXPECT_TRUE(lines.contains(line)) << lines.join(" | ").toStdString();
        }
    }
    Localizer::shared().set(AppLanguage::en);
}

// A picked folder the eraser could not take whole names, on its row, the file
// it left untouched and why, whatever kept that file: another name of its
// data, a file mounted there from elsewhere.
TEST_F(ShredderModelTest, AFoldersRowNamesTheFileLeftUntouched)
{
    const bool canMount
        = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const QString elsewhere = outside.path(QStringLiteral("elsewhere.bin"));
    const struct {
        const char *label;
        const char *kept; // relative to the picked folder
        std::function<bool(const QString &)> keep; // makes the file at that path one the eraser leaves
        const char *why;
    } cases[] = {
        {"another name of its data", "deep/two-names.bin",
         [&](const QString &at) {
             return ::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(at).constData()) == 0;
         },
         "it has other names; shredding would destroy them too"},
        {"a file mounted from elsewhere", "deep/mounted.bin",
         [&](const QString &at) {
             home.fileWithContent(QDir(home.path(QString())).relativeFilePath(at), "a mount point");
             return canMount
                 && ::mount(QFile::encodeName(elsewhere).constData(), QFile::encodeName(at).constData(), nullptr,
                            MS_BIND, nullptr)
                 == 0;
         },
         "it is mounted from another place"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        TestEnvironment::reset();
        // The last case's folder, left listed, and its outcome are not this one's.
        KeptRun::shredder()->setLeftOver({});
        KeptRun::shredder()->dismiss();
        ShredderModel model;
        outside.fileWithContent(QStringLiteral("elsewhere.bin"), randomBytes(3000, 11));
        const QString folder = home.dir(QStringLiteral("Documents/Mixed"));
        home.fileWithContent(QStringLiteral("Documents/Mixed/plain.bin"), randomBytes(4000, 12));
        home.dir(QStringLiteral("Documents/Mixed/deep"));
        const QString kept = folder + QLatin1Char('/') + QString::fromUtf8(c.kept);
        if (!c.keep(kept)) {
            if (!canMount)
                continue; // no mounts here: the other cases still ran
            FAIL() << std::strerror(errno);
        }
        model.addUrls({url(folder)});
        model.shred();
        waitForShred(model);
        ::umount2(QFile::encodeName(kept).constData(), MNT_DETACH);
        ASSERT_EQ(model.count(), 1);
        EXPECT_EQ(model.files()[0].failure, Failure::partly);
        EXPECT_EQ(model.fileList()->index(0).data(ShredderFileList::FailureTextRole).toString(),
                  QStringLiteral("Of its files: 1 shredded, 0 overwritten but not removed, 1 untouched\n")
                      + QStringLiteral("Left untouched: %1, because %2").arg(kept, QString::fromUtf8(c.why)))
            << model.fileList()->index(0).data(ShredderFileList::FailureTextRole).toString().toStdString();
    }
}

TEST_F(ShredderModelTest, AModelGoneMidShredIsLeftAlone)
{
    auto model = std::make_unique<ShredderModel>();
    const QString big = home.file(QStringLiteral("Documents/big.bin"), 8 << 20);
    model->addUrls({url(big)});
    model->shred();
    model.reset();
    EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(big));
}

} // namespace

// A row says when another program wrote to a file while it was shredded, and
// names a file that could not be given its name back; what an earlier shred
// left that could not be put right is named after the shred.
TEST_F(ShredderModelTest, RowsNameWhatWasWrittenMeanwhileAndWhatHasNoNameBack)
{
    const QString written = home.fileWithContent(QStringLiteral("Documents/log.txt"), "log");
    const QString folder = home.dir(QStringLiteral("Documents/box"));
    const QString aside = folder + QStringLiteral("/.shredding-00112233445566778899aabb");
    const QString before = home.path(QStringLiteral("Pictures/.shredding-0123456789abcdef01234567"));
    ShredderModel model(&PathSafety::isUserContentDeletable,
                        ShredderModel::PickEraser([&](const QList<SecureEraser::Pick> &picks,
                                                      const SecureEraser::Gate &, const SecureEraser::Progress &) {
                            SecureEraser::Result r;
                            SecureEraser::ItemReport file;
                            file.url = picks[0].url;
                            file.removed = true;
                            file.partlyErasedFiles = 1;
                            file.partlyErasedPath = written;
                            SecureEraser::ItemReport box;
                            box.url = picks[1].url;
                            box.shreddedFiles = 1;
                            box.overwrittenFiles = 1;
                            box.keptPath = aside;
                            box.leftAside = {{aside, QStringLiteral("notes.txt")}};
                            r.items = {file, box};
                            r.failed = {picks[0].url, picks[1].url};
                            r.leftBefore = {{before, QStringLiteral("old.txt")}};
                            return r;
                        }));
    model.addUrls({url(written), url(folder)});
    ASSERT_EQ(model.count(), 2);
    model.shred();
    waitForShred(model);
    ASSERT_EQ(model.count(), 2);
    EXPECT_EQ(model.files()[0].failure, Failure::written);
    const auto text = [&](int row) {
        return model.fileList()->index(row).data(ShredderFileList::FailureTextRole).toString();
    };
    EXPECT_EQ(text(0), QStringLiteral("Removed, but another program wrote to it while it was shredded, and what it "
                                      "wrote may remain on the disk: ")
                           + written);
    EXPECT_TRUE(text(1).endsWith(QStringLiteral("\nIt could not be given back its name notes.txt and is still at ")
                                 + aside))
        << text(1).toStdString();
    EXPECT_EQ(model.leftBeforeNote(), QStringLiteral("An earlier shred left a file at ") + before
                                          + QStringLiteral("; it could not be given back its name old.txt yet"));
}

// A shred the app was killed in, with a file under the private name: the
// next start removes it, as it was overwritten whole, and a sibling that had
// traded names with it in a second folder gets its name back.
TEST_F(ShredderModelTest, WhatAShredKilledMidStepLeftIsFinishedAtTheNextStart)
{
    for (const bool traded : {false, true}) {
        TestEnvironment::reset();
        const QString box = home.dir(QStringLiteral("Documents/box"));
        const QString mine = home.fileWithContent(QStringLiteral("Documents/box/a.txt"), randomBytes(9000, 30));
        const QByteArray theirs = randomBytes(7000, 31);
        home.fileWithContent(QStringLiteral("Documents/box/b.txt"), theirs);
        ASSERT_TRUE(shredKilledWhenChecked(url(mine), [&](SafeRemover::AsideStep step, int dirFd) {
            if (traded && step == SafeRemover::AsideStep::recorded) {
                ::renameat(dirFd, "a.txt", dirFd, "a-old.txt");
                ::renameat(dirFd, "b.txt", dirFd, "a.txt");
            }
        }));
        const QStringList privateNames{QStringLiteral(".shredding-*")};
        ASSERT_EQ(QDir(box).entryList(privateNames, QDir::Files | QDir::Hidden).size(), 1) << traded;

        QFuture<QList<SecureEraser::LeftAside>> finished = ShredderModel::finishInterrupted();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.isFinished(); }, Nimbral::Test::kHangGuardMs));
        EXPECT_TRUE(finished.result().isEmpty()) << traded;
        EXPECT_TRUE(QDir(box).entryList(privateNames, QDir::Files | QDir::Hidden).isEmpty()) << traded;
        QFile sibling(box + (traded ? "/a.txt" : "/b.txt"));
        ASSERT_TRUE(sibling.open(QIODevice::ReadOnly)) << traded;
        EXPECT_EQ(sibling.readAll(), theirs) << traded;
        EXPECT_EQ(QFile::exists(mine), traded) << traded;
    }
}

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// What the start could not put right is named on the shredder's screen, made
// before the start's look ended or after it, and goes once a look finds it
// put right.
TEST_F(ShredderModelTest, WhatTheStartCouldNotPutRightIsShownOnTheShredderScreen)
{
    const QString box = home.dir(QStringLiteral("Documents/box"));
    const QString mine = home.fileWithContent(QStringLiteral("Documents/box/a.txt"), randomBytes(9000, 32));
    ASSERT_TRUE(shredKilledWhenChecked(url(mine)));
    const QStringList privateNames{QStringLiteral(".shredding-*")};
    const QStringList aside = QDir(box).entryList(privateNames, QDir::Files | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1);
    // Its folder is away (a disk not attached) at this start.
    const QString away = TestEnvironment::outside() + QStringLiteral("/box");
    ASSERT_TRUE(QDir().rename(box, away));

    ShredderModel before;
    QSignalSpy told(&before, &ShredderModel::leftBeforeChanged);
    ShredderModel::finishInterrupted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, Nimbral::Test::kHangGuardMs));
    const QString expected = QStringLiteral("An earlier shred left a file at ") + box + QLatin1Char('/') + aside[0]
        + QStringLiteral(" (its name was a.txt), but that folder is not there now: a disk not connected, or the "
                         "folder moved or renamed. Nimbral looks for it again at every start and shred.");
    EXPECT_EQ(before.leftBeforeNote(), expected);
    ShredderModel after;
    EXPECT_EQ(after.leftBeforeNote(), expected);
    Localizer::shared().set(AppLanguage::es);
    EXPECT_TRUE(after.leftBeforeNote().startsWith(QStringLiteral("Una trituración anterior dejó un archivo en ")))
        << after.leftBeforeNote().toStdString();
    Localizer::shared().set(AppLanguage::en);

    ASSERT_TRUE(QDir().rename(away, box));
    ShredderModel::finishInterrupted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return after.leftBeforeNote().isEmpty(); }, Nimbral::Test::kHangGuardMs));
    EXPECT_TRUE(before.leftBeforeNote().isEmpty());
    EXPECT_TRUE(QDir(box).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A shred whose record of files moved aside cannot be written is not
// started, and the screen says why, in the user's language.
TEST_F(ShredderModelTest, AShredWhoseRecordCannotBeWrittenIsNotStartedAndSaysWhy)
{
    const QString record = SecureEraser::standardRecordPath();
    ASSERT_TRUE(QDir().mkpath(record));
    const QString file = home.fileWithContent(QStringLiteral("Documents/secret.txt"), "secret");
    ShredderModel model;
    model.addUrls({url(file)});
    ASSERT_EQ(model.count(), 1);
    model.shred();
    waitForShred(model);
    EXPECT_EQ(contentOf(file), "secret");
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(model.lastFailedText(),
              QStringLiteral("Nothing was shredded: Nimbral could not write its note of the files a shred moves aside, "
                             "at ")
                  + record
                  + QStringLiteral(", because a folder is in its place. Without that note a shred ended midway could "
                                   "leave a file hidden. Make that place writable and shred again."));
    EXPECT_EQ(model.fileList()->index(0).data(ShredderFileList::FailureTextRole).toString(),
              QStringLiteral("Not shredded, untouched: the shred did not start (see above)"));
    Localizer::shared().set(AppLanguage::es);
    EXPECT_TRUE(model.lastFailedText().startsWith(QStringLiteral("No se trituró nada: ")))
        << model.lastFailedText().toStdString();
    EXPECT_TRUE(model.lastFailedText().contains(QStringLiteral("hay una carpeta en su lugar")));
    Localizer::shared().set(AppLanguage::en);
}

// A shred queued behind a long removal says what it waits for, and goes on
// when the user leaves the section: a screen made again while it waits
// shows it waiting, and one made after it ended shows what it shredded.
TEST_F(ShredderModelTest, AWaitingShredSaysSoAndOutlivesItsScreen)
{
    SteppedOutcomeClock clock;
    for (const bool backAfterTheEnd : {false, true}) {
        TestEnvironment::reset();
        const QString file = home.file(QStringLiteral("Documents/box/a.txt"), 9000);
        const QString waiting = QStringLiteral("Waiting for the clean to finish…");

        auto model = std::make_unique<ShredderModel>();
        model->addUrls({url(file)});
        ASSERT_EQ(model->count(), 1);

        HeldRemoval clean(WorkerPools::Removal::clean);
        model->shred();
        // Bounded only to guard a hang: the wait lasts as long as the clean.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->statusText() == waiting; }, 60'000))
            << model->statusText().toStdString();
        EXPECT_TRUE(model->isShredding());
        EXPECT_EQ(model->progress(), 0);

        // The user leaves the section and comes back.
        model.reset();
        model = std::make_unique<ShredderModel>();
        EXPECT_TRUE(model->isShredding()) << backAfterTheEnd;
        EXPECT_EQ(model->statusText(), waiting);
        EXPECT_EQ(model->count(), 1);

        if (backAfterTheEnd)
            model.reset();
        clean.release();
        if (backAfterTheEnd) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(file); }, 60'000));
            // Until the outcome has landed where screens find it.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    if (!model)
                        model = std::make_unique<ShredderModel>();
                    if (model->didShred())
                        return true;
                    model.reset();
                    return false;
                },
                60'000));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->didShred(); }, 60'000));
        EXPECT_FALSE(model->isShredding()) << backAfterTheEnd;
        EXPECT_GT(model->lastShredded(), 0);
        EXPECT_EQ(model->count(), 0);
        EXPECT_EQ(model->lastFailedCount(), 0);
        EXPECT_TRUE(model->statusText().isEmpty());
        EXPECT_FALSE(QFile::exists(file));

        // Seen once (shown long enough): the next screen starts afresh.
        clock.step(KeptRun::seenAfterMs);
        model.reset();
        model = std::make_unique<ShredderModel>();
        EXPECT_FALSE(model->didShred()) << backAfterTheEnd;
        EXPECT_FALSE(model->isShredding());
    }
}

// The screen of a section left a moment ago can still be there, told of the
// shred's end before the screen shown: it takes nothing from the shown one,
// and when it followed the shred too, both show the outcome.
TEST_F(ShredderModelTest, AScreenLeftAMomentAgoTakesNothingFromTheShownOne)
{
    SteppedOutcomeClock clock;
    for (const bool leftFollows : {false, true}) {
        TestEnvironment::reset();
        const QString file = home.file(QStringLiteral("Documents/box/a.txt"), 9000);

        // Held so a followed shred cannot end before the shown screen is made:
        // a screen made after the end rightly finds nothing.
        std::optional<HeldRemoval> clean;
        auto left = std::make_unique<ShredderModel>();
        if (leftFollows) {
            left->addUrls({url(file)});
            clean.emplace(WorkerPools::Removal::clean);
            left->shred();
        }
        auto shown = std::make_unique<ShredderModel>();
        if (leftFollows) {
            EXPECT_TRUE(shown->isShredding());
            clean.reset();
        } else {
            shown->addUrls({url(file)});
            shown->shred();
        }
        // A shred that ends at once may already be shown.
        ASSERT_TRUE(shown->isShredding() || shown->didShred()) << leftFollows;
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->didShred(); }, 60'000))
            << leftFollows << " " << shown->statusText().toStdString();
        EXPECT_EQ(shown->count(), 0);
        EXPECT_EQ(left->didShred(), leftFollows);
        EXPECT_FALSE(QFile::exists(file));

        // Shown where it was followed, and, once seen, by no screen made later.
        clock.step(KeptRun::seenAfterMs);
        left.reset();
        shown.reset();
        shown = std::make_unique<ShredderModel>();
        EXPECT_FALSE(shown->didShred()) << leftFollows;
    }
}

// A file another program has open while it is shredded is removed, but its
// row says it was not fully erased and names that program, in each language.
TEST_F(ShredderModelTest, AFileAnotherProgramHadOpenIsNotCalledErasedAndNamesIt)
{
    const QString letter = home.fileWithContent(QStringLiteral("Documents/letter.txt"), randomBytes(20'000, 40));
    QProcess reader;
    reader.setStandardInputFile(letter);
    reader.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(reader.waitForStarted(60'000));
    ShredderModel model;
    model.addUrls({url(letter)});
    model.shred();
    waitForShred(model);
    reader.kill();
    reader.waitForFinished(60'000);
    EXPECT_FALSE(QFile::exists(letter));
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(model.files()[0].failure, Failure::written);
    const auto text = [&] { return model.fileList()->index(0).data(ShredderFileList::FailureTextRole).toString(); };
    EXPECT_EQ(text(), QStringLiteral("Removed, but another program (sleep) had it open while it was shredded, so what "
                                     "it held may remain on the disk: ")
                          + letter);
    const auto restore = qScopeGuard([] { Localizer::shared().set(AppLanguage::en); });
    Localizer::shared().set(AppLanguage::es);
    EXPECT_EQ(text(), QStringLiteral("Eliminado, pero otro programa (sleep) lo tenía abierto mientras se trituraba, así "
                                     "que lo que contenía puede quedar en el disco: ")
                          + letter);
}

// Every file of a shred is counted in its summary and in a folder's row: a
// file removed but not fully erased (another program had it open or wrote to
// it) is counted as such, in both languages.
TEST_F(ShredderModelTest, EveryFileOfAShredIsCountedInItsSummary)
{
    struct Report {
        bool folder;
        int shredded, overwritten, untouched, partly;
    };
    const struct {
        const char *name;
        QList<Report> reports;
        const char *summary;
        const char *summaryEs;
        const char *folderLine; // the first line of the folder's row, when one is left
    } cases[] = {
        {"one file removed but not fully erased", {{false, 0, 0, 0, 1}},
         "Files: 0 shredded, 1 removed but not fully erased, 0 overwritten but not removed, 0 untouched.",
         "Archivos: 0 triturados, 1 eliminado pero no borrado del todo, 0 sobrescritos pero no eliminados, 0 intactos.",
         nullptr},
        {"a folder with files of every end", {{true, 3, 1, 1, 2}},
         "Files: 3 shredded, 2 removed but not fully erased, 1 overwritten but not removed, 1 untouched.",
         "Archivos: 3 triturados, 2 eliminados pero no borrados del todo, 1 sobrescrito pero no eliminado, 1 intacto.",
         "Of its files: 3 shredded, 2 removed but not fully erased, 1 overwritten but not removed, 1 untouched"},
        {"files and a folder, none partly erased", {{false, 1, 0, 0, 0}, {true, 4, 0, 2, 0}},
         "Files: 5 shredded, 0 overwritten but not removed, 2 untouched.",
         "Archivos: 5 triturados, 0 sobrescritos pero no eliminados, 2 intactos.",
         "Of its files: 4 shredded, 0 overwritten but not removed, 2 untouched"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Report> &reports = c.reports;
        ShredderModel model([](const QUrl &) { return true; },
                            ShredderModel::Eraser([&reports](const QList<QUrl> &items, const SecureEraser::Gate &,
                                                             const SecureEraser::Progress &) {
                                SecureEraser::Result result;
                                for (qsizetype i = 0; i < items.size(); ++i) {
                                    SecureEraser::ItemReport report;
                                    report.url = items[i];
                                    report.shreddedFiles = reports[i].shredded;
                                    report.overwrittenFiles = reports[i].overwritten;
                                    report.untouchedFiles = reports[i].untouched;
                                    report.partlyErasedFiles = reports[i].partly;
                                    report.removed = reports[i].overwritten + reports[i].untouched == 0;
                                    if (report.isShredded())
                                        ++result.shredded;
                                    else
                                        result.failed.append(items[i]);
                                    result.items.append(report);
                                }
                                return result;
                            }));
        QList<QUrl> picks;
        for (qsizetype i = 0; i < reports.size(); ++i) {
            const QString relative = QStringLiteral("Documents/%1/item%2").arg(QLatin1String(c.name)).arg(i);
            picks.append(url(reports[i].folder ? home.dir(relative) : home.file(relative, 10)));
        }
        model.addUrls(picks);
        ASSERT_EQ(model.count(), int(reports.size()));
        model.shred();
        waitForShred(model);
        EXPECT_EQ(model.lastFilesText(), QString::fromUtf8(c.summary));
        if (c.folderLine) {
            bool seen = false;
            for (int row = 0; row < model.count(); ++row) {
                if (!model.files()[row].isFolder)
                    continue;
                seen = true;
                const QString text = model.fileList()->index(row).data(ShredderFileList::FailureTextRole).toString();
                EXPECT_EQ(text.section(u'\n', 0, 0), QString::fromUtf8(c.folderLine));
            }
            EXPECT_TRUE(seen) << "the folder is still listed";
        }
        Localizer::shared().set(AppLanguage::es);
        EXPECT_EQ(model.lastFilesText(), QString::fromUtf8(c.summaryEs));
        Localizer::shared().set(AppLanguage::en);
    }
}

// The confirmation names a picked folder as a folder, with how many files go
// with it, counted in the folder as it was picked (hidden ones and those of
// sub-folders too, never through a link), in both languages.
TEST_F(ShredderModelTest, TheConfirmationNamesAFolderAndItsFiles)
{
    ShredderModel model([](const QUrl &) { return true; }, ShredderModel::Eraser{});
    const QString loose = home.file(QStringLiteral("Documents/loose.txt"), 10);
    for (int i = 0; i < 20; ++i)
        home.file(QStringLiteral("Documents/shredme/part %1/f%2.bin").arg(i % 3).arg(i), 10);
    home.file(QStringLiteral("Documents/shredme/.hidden"), 10);
    const QString elsewhere = home.dir(QStringLiteral("Elsewhere"));
    for (int i = 0; i < 5; ++i)
        home.file(QStringLiteral("Elsewhere/x%1").arg(i), 10);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(home.path(QStringLiteral("Documents/shredme/link"))).constData()),
              0);
    const QString one = home.dir(QStringLiteral("Documents/one"));
    home.file(QStringLiteral("Documents/one/only.txt"), 10);
    const QString empty = home.dir(QStringLiteral("Documents/empty"));
    model.addUrls({url(home.path(QStringLiteral("Documents/shredme"))), url(loose), url(one), url(empty)});
    ASSERT_EQ(model.count(), 4);
    const QStringList names = model.shredNames();
    const QStringList wanted{QStringLiteral("shredme \u2014 folder with 21 files"), QStringLiteral("loose.txt"),
                             QStringLiteral("one \u2014 folder with 1 file"), QStringLiteral("empty \u2014 folder with 0 files")};
    EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()), QSet<QString>(wanted.cbegin(), wanted.cend()))
        << names.join(u'|').toStdString();
    Localizer::shared().set(AppLanguage::es);
    const QStringList namesEs = model.shredNames();
    const QStringList wantedEs{QStringLiteral("shredme: carpeta con 21 archivos"), QStringLiteral("loose.txt"),
                               QStringLiteral("one: carpeta con 1 archivo"), QStringLiteral("empty: carpeta con 0 archivos")};
    EXPECT_EQ(QSet<QString>(namesEs.cbegin(), namesEs.cend()), QSet<QString>(wantedEs.cbegin(), wantedEs.cend()))
        << namesEs.join(u'|').toStdString();
    Localizer::shared().set(AppLanguage::en);
    for (int row = 0; row < model.count(); ++row)
        EXPECT_EQ(model.fileList()->index(row).data(ShredderFileList::IsFolderRole).toBool(),
                  model.files()[row].title != QStringLiteral("loose.txt"));
}

} // namespace Nimbral

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

// A shred that leaves a summary: one file shredded, one left untouched (it
// has another name outside), which stays listed as a pick.
struct SummaryLeft {
    explicit SummaryLeft(ShredderModel &model)
    {
        FixtureTree home(TestEnvironment::home());
        FixtureTree outside(TestEnvironment::outside());
        const QString gone = home.fileWithContent(QStringLiteral("Documents/gone.bin"), randomBytes(4000, 21));
        kept = home.fileWithContent(QStringLiteral("Documents/kept.bin"), randomBytes(4000, 22));
        ::link(QFile::encodeName(kept).constData(),
               QFile::encodeName(outside.path(QStringLiteral("kept-too.bin"))).constData());
        model.addUrls({QUrl::fromLocalFile(gone), QUrl::fromLocalFile(kept)});
        model.shred();
    }
    QString kept;
};

// A shred's summary speaks of the picks it took: once a later shred of
// them is cancelled, the list is cleared or a pick is added, it is gone,
// and nothing says that bytes were erased above picks left untouched.
TEST_F(ShredderModelTest, AShredSummaryNeverStandsAbovePicksItDidNotTake)
{
    const struct {
        const char *moment;
        std::function<void(ShredderModel &)> act;
        int listed; // rows after it
    } cases[] = {
        {"a later shred cancelled while it waited",
         [](ShredderModel &model) {
             // The state folder a link: the shred waits for it, and the user cancels.
             const QString state = TestEnvironment::home() + QStringLiteral("/.local/state/Nimbral");
             removeTree(state);
             ASSERT_TRUE(QFile::link(TestEnvironment::outside(), state));
             std::atomic<quint64> wait{0};
             WorkerPools::setPlaceWaitWatcher([&](std::optional<WorkerPools::Removal> why, quint64 id) {
                 if (why)
                     wait = id;
             });
             const auto unwatch = qScopeGuard([] { WorkerPools::setPlaceWaitWatcher({}); });
             model.shred();
             ASSERT_TRUE(QTest::qWaitFor([&] { return wait != 0; }, kHangGuardMs));
             // Before its end: still the earlier shred's summary, kept while it waits.
             EXPECT_TRUE(WorkerPools::cancelWaiting(wait));
             ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isShredding(); }, kHangGuardMs));
             QFile::remove(state);
         },
         1},
        {"the list cleared", [](ShredderModel &model) { model.clear(); }, 0},
        {"a pick added",
         [](ShredderModel &model) {
             FixtureTree home(TestEnvironment::home());
             model.addUrls({QUrl::fromLocalFile(home.fileWithContent(QStringLiteral("Documents/new.bin"),
                                                                     randomBytes(4000, 23)))});
         },
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.moment);
        TestEnvironment::reset();
        KeptRun::shredder()->setLeftOver({});
        ShredderModel model;
        const SummaryLeft first(model);
        waitForShred(model);
        ASSERT_TRUE(model.didShred());
        ASSERT_GT(model.lastShredded(), 0);
        ASSERT_EQ(model.lastFailedCount(), 1);
        ASSERT_EQ(model.pickCount(), 1);

        QSignalSpy told(&model, &ShredderModel::outcomeChanged);
        c.act(model);
        EXPECT_EQ(model.count(), c.listed);
        EXPECT_FALSE(model.didShred());
        EXPECT_EQ(model.lastShredded(), 0);
        EXPECT_EQ(model.lastFailedCount(), 0);
        EXPECT_TRUE(model.lastFailedText().isEmpty());
        EXPECT_EQ(model.lastShreddedFiles() + model.lastUntouchedFiles() + model.lastOverwrittenFiles(), 0);
        EXPECT_FALSE(told.isEmpty());
        // The untouched pick is as it was.
        EXPECT_TRUE(QFile::exists(first.kept));
    }
}

// What a shred says it erased counts every file it shredded, those inside
// a folder it could do only in part too, at what they held on the disk.
TEST_F(ShredderModelTest, TheBytesErasedCountEveryFileShreddedInAFolderDoneInPart)
{
    const struct {
        const char *name;
        QStringList shredded; // files that go
        QString untouched;    // a file of the folder with another name outside
    } cases[] = {
        {"a file beside one with another name", {QStringLiteral("a.bin")}, QStringLiteral("two-names.bin")},
        {"a sparse file", {QStringLiteral("sparse.bin")}, QStringLiteral("two-names.bin")},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in a folder of its own: nothing of an earlier case is picked.
        const QString in = QStringLiteral("Documents/Mixed%1/").arg(++round);
        TestEnvironment::reset();
        KeptRun::shredder()->setLeftOver({});
        const QString folder = home.dir(in.chopped(1));
        qint64 expected = 0;
        quint32 seed = 30;
        for (const QString &name : c.shredded) {
            const QString path = home.fileWithContent(in + name,
                                                      randomBytes(5000 + 1000 * (seed - 30), seed));
            ++seed;
            if (name == QLatin1String("sparse.bin")) {
                // A megabyte long, a few blocks on the disk.
                QFile sparse(path);
                ASSERT_TRUE(sparse.open(QIODevice::ReadWrite));
                ASSERT_TRUE(sparse.resize(1'000'000));
            }
            struct stat st;
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
            expected += qint64(st.st_blocks) * 512;
        }
        const QString other = outside.fileWithContent(QStringLiteral("other-name%1.bin").arg(round), randomBytes(9000, 9));
        ASSERT_EQ(::link(QFile::encodeName(other).constData(),
                         QFile::encodeName(home.path(in + c.untouched)).constData()),
                  0);
        // And a file shredded whole beside the folder.
        const QString whole = home.fileWithContent(QStringLiteral("Documents/whole%1.bin").arg(round), randomBytes(7000, 40));
        expected += FS::size(url(whole));

        ShredderModel model;
        model.addUrls({url(folder), url(whole)});
        model.shred();
        waitForShred(model);
        ASSERT_EQ(model.lastShreddedFiles(), c.shredded.size() + 1);
        EXPECT_EQ(model.lastUntouchedFiles(), 1);
        EXPECT_EQ(model.lastShredded(), expected);
    }
}

} // namespace
} // namespace Nimbral

namespace Nimbral {
namespace {

using namespace Nimbral::Test;

qint64 freeBytesAt(const QString &path)
{
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(path).constData(), &vfs) != 0)
        return -1;
    return qint64(vfs.f_bfree) * qint64(vfs.f_frsize);
}

// What the Shredder shows before a shred (its total, each row, each
// folder's count of files) is what the shred then takes, on a home that is
// a file system of its own: its free space tells what left the disk. The
// eraser never overwrites a file of several names, whichever of its names
// are picked, and never goes behind a mount.
TEST_F(ShredderModelTest, EveryFigureBeforeAShredIsWhatItTakes)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "cannot make a private mount namespace here (" << std::strerror(errno)
                     << "): a home of its own needs root or CAP_SYS_ADMIN";
    // The shred's workers are made from here on, where the mounts are seen.
    ASSERT_TRUE(WorkerPools::cleans()->waitForDone(Nimbral::Test::kHangGuardMs));
    const QByteArray homePath = QFile::encodeName(TestEnvironment::home());
    QStringList mounts;
    const auto unmount = qScopeGuard([&] {
        for (auto it = mounts.crbegin(); it != mounts.crend(); ++it)
            ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
        TestEnvironment::reset();
    });
    const auto bind = [&](const QString &source, const QString &at) {
        const bool bound = ::mount(QFile::encodeName(source).constData(), QFile::encodeName(at).constData(), nullptr,
                                   MS_BIND, nullptr)
                           == 0;
        if (bound)
            mounts << at;
        return bound;
    };
    const auto link = [&](const QString &from, const QString &to) {
        return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    constexpr qint64 kMB = 1024 * 1024;
    const struct Case {
        const char *name;
        // Makes the fixture under the home; true when it could.
        std::function<bool(FixtureTree &)> build;
        QStringList picks;
        bool keptByOtherNames; // every row says another name keeps it
    } cases[] = {
        {"both names of one file picked",
         [&](FixtureTree &t) { return link(t.file("Documents/one", 3 * kMB), t.path("Documents/two")); },
         {"Documents/one", "Documents/two"}, true},
        {"a folder holding both names of a file",
         [&](FixtureTree &t) {
             t.file("Documents/box/plain", kMB);
             t.dir("Documents/box/sub");
             return link(t.file("Documents/box/one", 3 * kMB), t.path("Documents/box/sub/two"));
         },
         {"Documents/box"}, false},
        {"a file whose other name stays outside the picks",
         [&](FixtureTree &t) {
             t.dir("Documents/pick");
             return link(t.file("Documents/kept", 3 * kMB), t.path("Documents/pick/alias"));
         },
         {"Documents/pick/alias"}, true},
        {"a folder and a file inside it",
         [&](FixtureTree &t) { t.file("Documents/box/a", kMB); t.file("Documents/box/b", kMB); return true; },
         {"Documents/box", "Documents/box/a"}, false},
        {"a sparse file",
         [&](FixtureTree &t) {
             QFile hollow(t.file("Documents/hollow"));
             return hollow.open(QIODevice::WriteOnly) && hollow.resize(3 * kMB) && hollow.seek(3 * kMB - 1)
                 && hollow.write("x", 1) == 1;
         },
         {"Documents/hollow"}, false},
        {"a bind mount of a folder inside a picked folder",
         [&](FixtureTree &t) {
             t.file("Documents/box/own", kMB);
             t.file("Documents/mounted/inner", 3 * kMB);
             return bind(t.path("Documents/mounted"), t.dir("Documents/box/bound"));
         },
         {"Documents/box"}, false},
        {"a file bound over a name inside a picked folder",
         [&](FixtureTree &t) {
             t.file("Documents/box/own", kMB);
             return bind(t.file("Documents/mounted/inner", 3 * kMB), t.file("Documents/box/deep/file-bound"));
         },
         {"Documents/box"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (auto it = mounts.crbegin(); it != mounts.crend(); ++it)
            ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
        mounts.clear();
        ASSERT_EQ(::mount("tmpfs", homePath.constData(), "tmpfs", 0, "size=64m"), 0) << std::strerror(errno);
        mounts << TestEnvironment::home();
        TestEnvironment::reset();
        KeptRun::shredder()->setLeftOver({});
        KeptRun::shredder()->dismiss();
        FixtureTree tree(TestEnvironment::home());
        ASSERT_TRUE(c.build(tree)) << std::strerror(errno);
        {
            // A first shred keeps its own small record: made before the count.
            ShredderModel warm;
            warm.addUrls({url(tree.file("Documents/warm", 1))});
            warm.shred();
            waitForShred(warm);
            ASSERT_FALSE(tree.exists("Documents/warm"));
        }

        ShredderModel model;
        QList<QUrl> picks;
        for (const QString &pick : c.picks)
            picks << url(tree.path(pick));
        model.addUrls(picks);
        ASSERT_GT(model.pickCount(), 0);
        const qint64 offered = model.totalSize();
        // Each file the confirmation counts is one the summary then accounts for.
        qint64 counted = 0;
        for (const ShredderModel::Item &item : model.files())
            counted += item.isFolder ? item.files : 1;
        for (int row = 0; row < model.count(); ++row) {
            const QString shown = model.fileList()->index(row).data(ShredderFileList::SizeTextRole).toString();
            EXPECT_EQ(shown == QStringLiteral("Kept by another name"), c.keptByOtherNames) << shown.toStdString();
        }
        const qint64 before = freeBytesAt(TestEnvironment::home());
        model.shred();
        waitForShred(model);
        const qint64 gained = freeBytesAt(TestEnvironment::home()) - before;
        EXPECT_EQ(offered, gained);
        EXPECT_EQ(model.lastShredded(), gained);
        EXPECT_EQ(counted, qint64(model.lastShreddedFiles()) + model.lastOverwrittenFiles() + model.lastUntouchedFiles());
        // What lies behind a mount is all still there.
        EXPECT_TRUE(!tree.exists("Documents/mounted") || tree.exists("Documents/mounted/inner"));
    }
}

} // namespace
} // namespace Nimbral
