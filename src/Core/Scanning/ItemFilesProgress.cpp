#include "Scanning/ItemFilesProgress.h"

#include <QFile>

#include <algorithm>

namespace Nimbral {

namespace {

constexpr auto kPause = std::chrono::milliseconds(50);
constexpr qint64 kSteps = 200;

} // namespace

ItemFilesProgress::ItemFilesProgress(Report report, qsizetype items)
    : m_report(std::move(report)), m_items(double(std::max<qsizetype>(items, 1)))
{
}

double ItemFilesProgress::fraction(double ofItem) const
{
    return std::min(1.0, (double(m_index) + std::clamp(ofItem, 0.0, 1.0)) / m_items);
}

void ItemFilesProgress::startItem(qsizetype index)
{
    m_index = index;
    m_files = 0;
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
    m_toldAt = now;
    m_report(fraction(double(done) / double(m_files)), QFile::decodeName(name));
}

void ItemFilesProgress::itemDone(const QString &name)
{
    if (m_report)
        m_report(fraction(1.0), name);
}

} // namespace Nimbral
