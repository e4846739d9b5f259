#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace Nimbral {

// The progress of a removal over items, told as the work goes: every item
// weighs what its removal costs (a folder of thousands of files far more
// than a file), and inside an item the share of its files done counts. After
// every item, and inside one as its files are taken on: the first, then
// whenever another 1/200 of its files went or 50 ms of its work passed since
// the last report, so a folder of any size moves the fraction from its first
// file on without a report per file, however slow the listener.
class ItemFilesProgress {
public:
    // Fraction done (0 to 1) and the name of the item just done, or of the
    // file of an item taken on now.
    using Report = std::function<void(double fraction, const QString &name)>;

    // What one item's removal costs, in any one unit shared by all items,
    // and the regular files below it when it is a folder counted beforehand
    // (0 when not counted: the remover then tells them with setFiles).
    struct Work {
        double weight = 1.0;
        qint64 files = 0;
    };

    // `report` may be empty: then nothing is counted or told. Every item
    // weighs the same.
    ItemFilesProgress(Report report, qsizetype items);
    // Item i weighs `work[i]`.
    ItemFilesProgress(Report report, std::vector<Work> work);

    bool isTold() const { return bool(m_report); }
    // Item `index` starts.
    void startItem(qsizetype index);
    // Whether the current item's files are known (counted beforehand or set).
    bool knowsFiles() const { return m_files > 0; }
    // The current item holds `files` regular files (a folder, counted before it goes).
    void setFiles(qint64 files);
    // The current item's next file is taken on; those before it are done.
    void fileStarts(const char *name);
    // The current item is done.
    void itemDone(const QString &name);

private:
    double fraction(double ofItem) const;

    Report m_report;
    std::vector<Work> m_work;
    // Weight of the items before each one; the last entry is the whole.
    std::vector<double> m_before;
    qsizetype m_index = 0;
    qint64 m_files = 0;
    qint64 m_started = 0;
    qint64 m_toldDone = 0;
    std::chrono::steady_clock::time_point m_toldAt;
};

} // namespace Nimbral
