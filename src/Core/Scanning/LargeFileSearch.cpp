/*
 * Walks a folder tree for large regular files that a gate accepts, sorted by allocated size,
 * largest first, and capped. For each entry the walk reports, the callback counts it and hands the
 * current name to a sampling thread when asked. It then drops small files, names that are not
 * exact text, repeat names of a hard-linked file and entries the gate refuses. The list is trimmed
 * whenever it grows past twice the cap.
 */
#include "Scanning/LargeFileSearch.h"

#include "Platform/CanonicalPath.h"
#include "Platform/FoundObjectReader.h"
#include "Scanning/TreeWalk.h"

#include <QFile>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <set>
#include <strings.h>
#include <utility>

namespace Nimbral::LargeFileSearch {

namespace {

bool endsWithNoCase(const char *name, size_t length, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return length >= n && ::strcasecmp(name + length - n, suffix) == 0;
}

} // namespace

bool skipsFolder(const char *name)
{
    // Matched case-sensitively and whole, unlike the package suffixes below.
    if (std::strcmp(name, "Library") == 0)
        return true;
    const size_t length = std::strlen(name);
    return endsWithNoCase(name, length, ".app") || endsWithNoCase(name, length, ".photoslibrary")
        || endsWithNoCase(name, length, ".bundle") || endsWithNoCase(name, length, ".framework");
}

// What the file holds on the disk, under whichever names.
qint64 heldBytes(const CleanableItem &item)
{
    // A hard-linked item carries size 0, so its bytes come from the shared record.
    return item.shared.isEmpty() ? item.size : item.shared.first().bytes;
}

void sortAndCap(QList<CleanableItem> &items, int cap)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const CleanableItem &a, const CleanableItem &b) { return heldBytes(a) > heldBytes(b); });
    // A negative cap leaves the list uncut.
    if (cap >= 0 && items.size() > cap)
        items.resize(cap);
}

QList<CleanableItem> run(const Request &request, Counters &counters, const std::atomic<bool> &stop)
{
    QList<CleanableItem> kept;
    std::set<std::pair<dev_t, ino_t>> linked;
    // A negative request cap becomes 0, so run never returns an uncut list.
    const int cap = std::max(request.cap, 0);

    TreeWalkRules rules;
    rules.skipsHidden = true;
    rules.entersFolder = [](const char *name) { return !skipsFolder(name); };
    rules.stop = &stop;

    const bool finished = walkTree(request.root, rules, [&](const std::string &folder, const char *name,
                                                            const struct stat &st) {
        counters.visited.fetch_add(1, std::memory_order_relaxed);
        // Only a pending request is answered; the mutex guards lastName against takeName on the
        // sampling thread.
        if (counters.wantsName.load(std::memory_order_relaxed)) {
            QMutexLocker lock(&counters.mutex);
            counters.lastName = QFile::decodeName(name);
            counters.wantsName.store(false, std::memory_order_relaxed);
        }
        // Allocated bytes in 512-byte blocks, so a sparse file counts only its data: 8 blocks give
        // 4096.
        const qint64 size = qint64(st.st_blocks) * 512;
        if (size < request.minBytes)
            return;
        const QByteArray rawName(name);
        if (!isExactText(rawName))
            return;
        // Only the first name met of a multiply-linked file is kept; only such files enter the
        // set.
        if (st.st_nlink > 1 && !linked.insert({st.st_dev, st.st_ino}).second)
            return;
        std::string full = folder;
        // Avoids a double slash when the folder is "/".
        if (full.empty() || full.back() != '/')
            full.push_back('/');
        full.append(name);
        const QByteArray rawPath = QByteArray::fromStdString(full);
        if (!isExactText(rawPath))
            return;
        const QUrl url = QUrl::fromLocalFile(QFile::decodeName(rawPath));
        if (request.gate && !request.gate(url))
            return;
        const FoundObject found = FoundObjectReader::read(url);
        if (!found.isValid())
            return;
        // Listed for what it holds; a name of a file with others frees it
        // only with them.
        CleanableItem item{QUuid::createUuid(), url, QFile::decodeName(rawName), size, false, found};
        if (st.st_nlink > 1) {
            item.size = 0;
            item.shared.append({quint64(st.st_dev), quint64(st.st_ino), size, quint64(st.st_nlink), 1});
        }
        kept.append(std::move(item));
        // With a cap of 300, the list is sorted and cut back to 300 once it reaches 601 items.
        if (kept.size() > 2 * cap)
            sortAndCap(kept, cap);
    });
    // An unfinished or stopped walk gives an empty list, never a partial one.
    if (!finished || stop.load())
        return {};
    sortAndCap(kept, cap);
    return kept;
}

} // namespace Nimbral::LargeFileSearch
