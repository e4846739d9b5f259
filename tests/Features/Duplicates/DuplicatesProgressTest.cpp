#include "DuplicatesViewModel.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WorkShare.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Nimbral;
using namespace Nimbral::Test;

// A removal of many groups, one of them of large copies: every copy goes to
// the Trash by one rename whatever its size, so the figure is the share of
// the copies moved, held midway and compared with the disk, and so at
// every report.
TEST(DuplicatesProgressTest, TheFigureIsTheShareOfTheWorkDone)
{
    TestEnvironment::reset();
    FixtureTree home(TestEnvironment::home());
    const QByteArray large(8 << 20, 'L');
    home.fileWithContent(QStringLiteral("Dups/large-a.bin"), large);
    home.fileWithContent(QStringLiteral("Dups/large-b.bin"), large);
    for (int k = 1; k <= 60; ++k) {
        const QByteArray content(100 + k, char('a' + k % 26));
        home.fileWithContent(QStringLiteral("Dups/a%1.bin").arg(k), content);
        home.fileWithContent(QStringLiteral("Dups/b%1.bin").arg(k), content);
    }
    std::unique_ptr<WorkShareHold> hold;
    DuplicatesViewModel::Services services = DuplicatesViewModel::defaultServices();
    services.clean = [&hold, clean = services.clean](const QList<CleanableItem> &items, CleanProgressCallback progress) {
        return clean(items, hold->wrap(std::move(progress)));
    };
    services.pickUpMs = 5;
    DuplicatesViewModel vm(services);
    vm.setScanRoot(QUrl::fromLocalFile(home.path(QStringLiteral("Dups"))));
    vm.setMinSizeMB(0);
    vm.scan();
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == DuplicatesViewModel::Phase::results; }));
    QStringList selected;
    for (const DuplicateGroup &group : vm.groups()) {
        for (const DuplicateFile &file : group.files) {
            if (file.isSelected)
                selected.append(file.url.toLocalFile());
        }
    }
    ASSERT_EQ(selected.size(), 61);
    hold = std::make_unique<WorkShareHold>(std::make_shared<const WorkShare>(QStringList{}, selected));
    vm.clean();
    expectFigureFollowsWork(
        *hold, [&] { return vm.progress(); }, [&] { return vm.phase() == DuplicatesViewModel::Phase::cleaning; },
        [&] { return vm.phase() == DuplicatesViewModel::Phase::done; });
}
