#include "FixtureTree.h"
#include "ShredderModel.h"
#include "TestEnvironment.h"

#include "Support/FS.h"
#include "Support/Localizer.h"
#include "Support/WorkerPools.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTest>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral {
namespace {

using namespace Nimbral::Test;
using Failure = ShredderModel::Failure;

QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }

class ShredderModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::reset();
        Localizer::shared().set(AppLanguage::en);
    }
    void TearDown() override { EXPECT_TRUE(WorkerPools::cleans()->waitForDone(60'000)); }

    static void waitForShred(const ShredderModel &model)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isShredding(); }, 20000));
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
    ASSERT_EQ(model.count(), 3);
    EXPECT_EQ(model.files()[0].url, url(a));
    EXPECT_EQ(model.files()[0].title, QStringLiteral("a.txt"));
    EXPECT_EQ(model.files()[0].detail, home.path(QStringLiteral("Documents")));
    EXPECT_EQ(model.files()[1].url, url(folder));
    EXPECT_EQ(model.files()[1].size, FS::size(url(folder)));
    EXPECT_EQ(model.totalSize(), FS::size(url(a)) + FS::size(url(folder)) + FS::size(url(b)));

    model.remove(0);
    EXPECT_EQ(model.count(), 2);
    model.clear();
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.totalSize(), 0);
    model.shred();
    EXPECT_FALSE(model.isShredding());
    EXPECT_FALSE(model.didShred());
    EXPECT_TRUE(home.exists(QStringLiteral("Documents/a.txt")));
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
        EXPECT_FALSE(model.fileList()->index(row).data(ShredderFileList::FailureKeyRole).toString().isEmpty());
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
} // namespace Nimbral
