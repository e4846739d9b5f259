#pragma once

#include "FixtureTree.h"
#include "WorkShare.h"

#include <QStringList>

#include <memory>

namespace Nimbral::Test {

// A home whose default clean-up selection mixes small and large work: six
// small cache folders that move to the Trash (one rename each), and a Trash
// holding a folder of thousands of files among four small entries, which
// are emptied for good (a file each).
struct MixedHome {
    static constexpr int kLargeFiles = 3000;

    explicit MixedHome(FixtureTree &home)
    {
        for (int i = 0; i < 6; ++i) {
            for (int f = 0; f < 3; ++f)
                home.file(QStringLiteral(".cache/junk-%1/entry-%2").arg(i).arg(f), 2000);
            moved.append(home.path(QStringLiteral(".cache/junk-%1").arg(i)));
        }
        for (int i = 0; i < kLargeFiles; ++i)
            home.file(QStringLiteral(".local/share/Trash/files/old-photos/roll-%1/IMG_%2.jpg").arg(i % 12).arg(i, 4, 10, QLatin1Char('0')), 100);
        home.file(QStringLiteral(".local/share/Trash/info/old-photos.trashinfo"), 60);
        for (int i = 0; i < 4; ++i) {
            home.file(QStringLiteral(".local/share/Trash/files/note-%1.txt").arg(i), 300);
            home.file(QStringLiteral(".local/share/Trash/info/note-%1.txt.trashinfo").arg(i), 60);
        }
        trash = home.path(QStringLiteral(".local/share/Trash/files"));
    }

    // The work as it stands now (taken before the clean starts).
    std::shared_ptr<const WorkShare> share() const { return std::make_shared<const WorkShare>(QStringList{trash}, moved); }

    QStringList moved;
    QString trash;
};

} // namespace Nimbral::Test
