#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace Nimbral {

// The progress of a removal over items, told as the files inside each go:
// items done plus the share of the current item's files done. After every
// item, and inside one as its files are taken on: the first, then whenever
// another 1/200 of its files went or 50 ms passed, so a folder of any size
// moves the fraction from its first file on without a report per file.
class ItemFilesProgress {
public:
    // Fraction done (0 to 1) and the name of the item just done, or of the
    // file of an item taken on now.
    using Report = std::function<void(double fraction, const QString &name)>;

    // `report` may be empty: then nothing is counted or told.
    ItemFilesProgress(Report report, qsizetype items);

    bool isTold() const { return bool(m_report); }
    // Item `index` starts.
    void startItem(qsizetype index);
    // The current item holds `files` regular files (a folder, counted before it goes).
    void setFiles(qint64 files);
    // The current item's next file is taken on; those before it are done.
    void fileStarts(const char *name);
    // The current item is done.
    void itemDone(const QString &name);

private:
    double fraction(double ofItem) const;

    Report m_report;
    double m_items;
    qsizetype m_index = 0;
    qint64 m_files = 0;
    qint64 m_started = 0;
    qint64 m_toldDone = 0;
    std::chrono::steady_clock::time_point m_toldAt;
};

} // namespace Nimbral
