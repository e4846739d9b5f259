/*
 * Checks that the Shredder's progress figure tracks the real work done. Nine 100-byte notes and a
 * folder of 1500 photos are picked, and a real shred runs with its progress callback wrapped by a
 * WorkShareHold built over the shredme folder. expectFigureFollowsWork then compares the model's
 * progress, shredding and done flags against that hold.
 */
#include "ShredderModel.h"
#include "Safety/PathSafety.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WorkShare.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>

using namespace Nimbral;
using namespace Nimbral::Test;

// Nine small files and a folder of many among them: the Shredder's figure
// is the share of the files shredded (their bytes alike here), held midway
// and compared with the disk, and so at every report.
TEST(ShredderProgressTest, TheFigureIsTheShareOfTheWorkDone)
{
    TestEnvironment::reset();
    FixtureTree home(TestEnvironment::home());
    QList<QUrl> picked;
    for (int i = 0; i < 4; ++i)
        picked.append(QUrl::fromLocalFile(home.file(QStringLiteral("Documents/shredme/note-%1.txt").arg(i), 100)));
    // 1500 photos spread over six roll folders by i % 6; for example, i = 7 lands in roll-1 as
    // IMG_0007.jpg.
    for (int i = 0; i < 1500; ++i)
        home.file(QStringLiteral("Documents/shredme/Photos/roll-%1/IMG_%2.jpg").arg(i % 6).arg(i, 4, 10, QLatin1Char('0')), 100);
    picked.append(QUrl::fromLocalFile(home.path(QStringLiteral("Documents/shredme/Photos"))));
    for (int i = 4; i < 9; ++i)
        picked.append(QUrl::fromLocalFile(home.file(QStringLiteral("Documents/shredme/note-%1.txt").arg(i), 100)));
    // Stays null until after addUrls. The eraser lambda dereferences it only once shred runs, so
    // it must be set before model.shred().
    std::unique_ptr<WorkShareHold> hold;
    ShredderModel model(&PathSafety::isUserContentDeletable,
                        ShredderModel::PickEraser([&hold](const QList<SecureEraser::Pick> &picks,
                                                          const SecureEraser::Gate &gate,
                                                          const SecureEraser::Progress &progress) {
                            return SecureEraser::performShred(picks, gate, hold->wrap(progress));
                        }));
    model.addUrls(picked);
    // Four notes, the Photos folder, then five notes make 10 rows.
    ASSERT_EQ(model.count(), 10);
    hold = std::make_unique<WorkShareHold>(std::make_shared<const WorkShare>(
        QStringList{home.path(QStringLiteral("Documents/shredme"))}, QStringList{}));
    model.shred();
    expectFigureFollowsWork(
        *hold, [&] { return model.progress(); }, [&] { return model.isShredding(); },
        [&] { return model.didShred(); });
    EXPECT_EQ(model.count(), 0);
}
