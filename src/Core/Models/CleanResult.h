#pragma once

#include <QList>
#include <QUrl>

namespace Nimbral {

// The outcome of one clean. Freed bytes are the sizes recorded at scan time.
struct CleanResult {
    qint64 freedBytes = 0;
    int deletedCount = 0;
    QList<QUrl> failed;   // passed every check, but the file system refused the removal
    QList<QUrl> rejected; // refused by the gate or because they are symbolic links
};

} // namespace Nimbral
