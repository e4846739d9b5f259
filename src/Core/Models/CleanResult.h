#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace Nimbral {

// The outcome of one clean. Freed bytes are what the removed items held at
// scan time, measured together (FS::freedTogether).
struct CleanResult {
    qint64 freedBytes = 0;
    int deletedCount = 0;
    QList<QUrl> failed;   // passed every check, but the file system refused the removal
    QList<QUrl> rejected; // refused by the gate or because they are symbolic links
    // Of the removed items, the ones moved to the Trash; the rest were
    // deleted for good (items already in the Trash, or a permanent removal).
    int trashedCount = 0;
    // Of `freedBytes`, what only moved to the Trash: still on disk until it is emptied.
    qint64 trashedBytes = 0;
    // Of `freedBytes`, what left of the items a removal for good took only
    // part of (`partlyRemoved`), measured after it.
    qint64 partlyFreedBytes = 0;
    // The removed items that went to a Trash, as given.
    QList<QUrl> trashed{};
    // Of the failed items, those a permanent removal took part of before it
    // stopped: what is left of them is still on disk.
    QList<QUrl> partlyRemoved{};
    // The volumes (their top folders) whose own Trash took some of them.
    QStringList volumeTrashes = {};
    // Of the failed ones: left in place, no Trash the desktop shows could take them.
    QList<QUrl> noTrash = {};
    // Of the rejected, those no longer the object the scan found (another
    // object under the name, or a link on the way to it): left untouched.
    QList<QUrl> changed{};
    // Of the rejected, duplicates left because no copy kept is still as
    // the scan found it.
    QList<QUrl> keptCopyChanged{};
    // Of the failed ones, those a removal for good left under their name,
    // untouched, because they could not first be set aside under a private
    // name (a full disk, a folder that forbids it).
    QList<QUrl> notMovedAside{};
    // Why failed items failed, where the system said (an errno value), in item order.
    struct FailureReason {
        QUrl url;
        int error = 0;
    };
    QList<FailureReason> failureReasons{};
    // The user cancelled the clean while it waited for its turn: nothing
    // was touched, and it is neither done nor failed.
    bool cancelled = false;

    // What left the disk: the removed bytes less those that only moved to a Trash.
    qint64 freedFromDisk() const { return freedBytes - std::clamp<qint64>(trashedBytes, 0, freedBytes); }
};

// The reason of a failed removal in words: a full disk and a refusal are
// said plainly, anything else as the system words it.
QString failureReasonText(int error);

// The line that tells where removed items went: the Trash note only when
// everything went there, otherwise what was deleted for good. Empty when
// nothing was removed.
QString removalNote(const CleanResult &result, const QString &trashedKey);

// The headline of a clean that removed something: the bytes deleted for good
// under `freedKey`, the ones that only moved to the Trash said as such (they
// are not freed until it is emptied). Empty when no byte was removed.
QString removedHeadline(qint64 removedBytes, qint64 trashedBytes, const QString &freedKey);

} // namespace Nimbral
