#include "Scanning/ItemFilesProgress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace Nimbral {
namespace {

// A listener slower than the pause between reports (a check that reads the
// disk, a loaded machine) is not told of every file from then on: the pause
// counts the removal's own work, not the listener's.
TEST(ItemFilesProgress, ASlowListenerIsNotToldOfEveryFile)
{
    using Clock = std::chrono::steady_clock;
    constexpr qint64 kFiles = 100'000;
    std::vector<qint64> told;
    Clock::time_point lastReportEnded;
    ItemFilesProgress progress(
        [&](double fraction, const QString &) {
            told.push_back(qint64(fraction * double(kFiles) + 0.5));
            // Slower than the pause, the first time only.
            if (told.size() == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
            lastReportEnded = Clock::now();
        },
        std::vector<ItemFilesProgress::Work>{{1.0, kFiles}});
    progress.startItem(0);
    progress.fileStarts("f0");
    ASSERT_EQ(told.size(), 1u);
    // Ten more files, far fewer than a step of the figure, taken on at once.
    for (int i = 1; i <= 10; ++i)
        progress.fileStarts("f");
    // A thread held off the processor for the whole pause (a very loaded
    // machine) has really worked that long: a report is then due.
    if (Clock::now() - lastReportEnded >= std::chrono::milliseconds(50))
        GTEST_SKIP() << "the test thread stood still for a whole pause";
    EXPECT_EQ(told.size(), 1u) << "told again at file " << told.back();
}

} // namespace
} // namespace Nimbral
