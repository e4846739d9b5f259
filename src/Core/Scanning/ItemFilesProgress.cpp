#include "Scanning/ItemFilesProgress.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace Nimbral {

namespace {

constexpr auto kPause = std::chrono::milliseconds(50);
constexpr qint64 kSteps = 200;

} // namespace

ItemFilesProgress::ItemFilesProgress(Report report, qsizetype items)
    : ItemFilesProgress(std::move(report), std::vector<Work>(size_t(std::max<qsizetype>(items, 0))))
{
}

ItemFilesProgress::ItemFilesProgress(Report report, std::vector<Work> work)
    : m_report(std::move(report)), m_work(std::move(work))
{
    m_before.reserve(m_work.size() + 1);
    double sum = 0.0;
    for (Work &item : m_work) {
        // A weight that is not a positive number would stall or reverse the figure.
        if (!std::isfinite(item.weight) || item.weight <= 0.0)
            item.weight = 1.0;
        m_before.push_back(sum);
        sum += item.weight;
    }
    m_before.push_back(sum);
}

double ItemFilesProgress::fraction(double ofItem) const
{
    const double whole = m_before.back();
    if (whole <= 0.0 || size_t(m_index) >= m_work.size())
        return 1.0;
    const double done = m_before[size_t(m_index)] + m_work[size_t(m_index)].weight * std::clamp(ofItem, 0.0, 1.0);
    return std::min(1.0, done / whole);
}

void ItemFilesProgress::startItem(qsizetype index)
{
    m_index = index;
    m_files = index >= 0 && size_t(index) < m_work.size() ? m_work[size_t(index)].files : 0;
    m_started = 0;
    m_toldDone = 0;
}

void ItemFilesProgress::setFiles(qint64 files) { m_files = files; }

void ItemFilesProgress::fileStarts(const char *name)
{
    if (!m_report || m_files <= 0)
        return;
    const qint64 done = m_started++;
    const auto now = std::chrono::steady_clock::now();
    if (done > 0 && (done - m_toldDone) * kSteps < m_files && now - m_toldAt < kPause)
        return;
    m_toldDone = done;
    m_report(fraction(double(done) / double(m_files)), QFile::decodeName(name));
    // Timed from the end of the report: a listener slower than the pause
    // would otherwise be told of every file, and the removal would go at
    // its pace.
    m_toldAt = std::chrono::steady_clock::now();
}

void ItemFilesProgress::itemDone(const QString &name)
{
    if (m_report)
        m_report(fraction(1.0), name);
}

} // namespace Nimbral
