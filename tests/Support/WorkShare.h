#pragma once

#include "Platform/SetAside.h"

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

namespace Nimbral::Test {

// The share of a removal's work really done, read from the disk as it goes:
// every regular file gone from below the `forGood` folders counts one (an
// emptied Trash, a removal for good, a shred), and every `moved` entry no
// longer at its place counts one (a move to the Trash is one rename,
// whatever it holds). Below the `forGood` folders only the entries there at
// the start count, also while set aside under a private name for removal;
// what moves in meanwhile is no work done there.
class WorkShare {
public:
    WorkShare(QStringList forGood, QStringList moved) : m_forGood(std::move(forGood)), m_moved(std::move(moved))
    {
        for (const QString &root : m_forGood)
            m_present += QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        m_total = left();
    }

    qint64 total() const { return m_total; }
    double done() const { return m_total > 0 ? double(m_total - left()) / double(m_total) : 1.0; }

private:
    bool counts(const QString &root, const QString &path) const
    {
        const QString top = path.mid(root.size() + 1).section(QLatin1Char('/'), 0, 0);
        return m_present.contains(top) || top.startsWith(QLatin1String(SafeRemover::kRemovingPrefix))
            || SafeRemover::isPrivateName(QFile::encodeName(top));
    }
    qint64 left() const
    {
        qint64 count = 0;
        for (const QString &root : m_forGood) {
            QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (!it.fileInfo().isSymLink() && counts(root, path))
                    ++count;
            }
        }
        for (const QString &path : m_moved)
            count += QFileInfo(path).exists() || QFileInfo(path).isSymLink() ? 1 : 0;
        return count;
    }

    QStringList m_forGood;
    QStringList m_moved;
    QStringList m_present;
    qint64 m_total = 0;
};

// Checks a removal's reports against the work really done: on the worker,
// inside each report (the removal waits there), reads the disk; holds the
// first report between 30 % and 70 % until released, so a screen can be
// compared with the disk at that point.
class WorkShareHold {
public:
    using Report = std::function<void(double fraction, const QString &name)>;

    // Without `holds`, only checks (for a removal run on the test's own thread).
    explicit WorkShareHold(std::shared_ptr<const WorkShare> share, bool holds = true)
    {
        m_state->share = std::move(share);
        m_state->held = !holds;
    }
    ~WorkShareHold() { release(); }
    WorkShareHold(const WorkShareHold &) = delete;
    WorkShareHold &operator=(const WorkShareHold &) = delete;

    Report wrap(Report report) const
    {
        return [state = m_state, report = std::move(report)](double fraction, const QString &name) {
            if (report)
                report(fraction, name);
            if (fraction < 0.0)
                return; // a wait for another removal's turn
            const double done = state->share->done();
            {
                QMutexLocker lock(&state->mutex);
                ++state->reports;
                if (fraction > 0.05 && fraction < 0.95)
                    ++state->midway;
                if (std::abs(fraction - done) > std::abs(state->worstFraction - state->worstDone)) {
                    state->worstFraction = fraction;
                    state->worstDone = done;
                }
            }
            if (fraction >= 0.3 && fraction <= 0.7 && !state->held.exchange(true)) {
                {
                    QMutexLocker lock(&state->mutex);
                    state->heldFraction = fraction;
                    state->heldDone = done;
                }
                state->release.acquire();
            }
        };
    }
    bool isHeld() const { return m_state->held.load(); }
    void release()
    {
        if (!m_state->released.exchange(true))
            m_state->release.release();
    }
    // The figure and the share really done where the worker is held.
    double heldFraction() const { QMutexLocker lock(&m_state->mutex); return m_state->heldFraction; }
    double heldDone() const { QMutexLocker lock(&m_state->mutex); return m_state->heldDone; }
    // Of every report so far: the one furthest from the share done, as
    // "figure vs done", and how many fell well inside the run.
    double worstGap() const
    {
        QMutexLocker lock(&m_state->mutex);
        return std::abs(m_state->worstFraction - m_state->worstDone);
    }
    QString worst() const
    {
        QMutexLocker lock(&m_state->mutex);
        return QStringLiteral("%1 vs %2 done").arg(m_state->worstFraction).arg(m_state->worstDone);
    }
    int midwayReports() const { QMutexLocker lock(&m_state->mutex); return m_state->midway; }

private:
    struct State {
        std::shared_ptr<const WorkShare> share;
        std::atomic<bool> held{false};
        std::atomic<bool> released{false};
        QSemaphore release;
        mutable QMutex mutex;
        int reports = 0;
        int midway = 0;
        double worstFraction = 0.0;
        double worstDone = 0.0;
        double heldFraction = 0.0;
        double heldDone = 0.0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Follows a removal that was started with `hold` in its reports to its end:
// held midway, the figure a screen shows (0 to 1) comes to the held report
// and stands within 3 points of the work done there (`atHold` may look at
// the screen then); every report of the run is within 3 points too.
inline void expectFigureFollowsWork(WorkShareHold &hold, const std::function<double()> &figure,
                                    const std::function<bool()> &running, const std::function<bool()> &ended,
                                    const std::function<void()> &atHold = {})
{
    ASSERT_TRUE(waitUntil([&] { return hold.isHeld() || !running(); }));
    ASSERT_TRUE(hold.isHeld()) << "no report midway";
    ASSERT_TRUE(waitUntil([&] { return std::abs(figure() - hold.heldFraction()) < 0.01; })) << figure();
    EXPECT_NEAR(figure(), hold.heldDone(), 0.03);
    if (atHold)
        atHold();
    hold.release();
    ASSERT_TRUE(waitUntil(ended));
    EXPECT_LE(hold.worstGap(), 0.03) << hold.worst().toStdString();
    EXPECT_GE(hold.midwayReports(), 3);
}

} // namespace Nimbral::Test
