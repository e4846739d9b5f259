#pragma once

#include "Models/ObjectIdentity.h"
#include "Platform/DirectoryHandle.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace Nimbral {

// Destroys the content of files and folders, then deletes them outright:
// the data of every regular file is overwritten once in place with random
// bytes and flushed to the device before the file is removed.
namespace SecureEraser {

// Why a file or an item was left as it was.
enum class Untouched {
    none,
    refused,     // a link, refused by the gate, or not a clean path
    missing,     // nothing there
    changed,     // no longer the entry that was checked
    changedSincePicked, // not what was picked, or no longer reached the way it was
    otherNames,  // the file has other hard links, whose content would go too
    otherMount,  // a mount point, or on another mount than its folder
    notWritable, // it could not be opened for writing
    notInPlace,  // its file system may write new data elsewhere, leaving the old
    sharedData,  // its blocks are shared with another file (a reflinked copy)
    noSpace,     // overwriting it would need free space the disk lacks
    writeFailed, // writing to it failed before any byte was changed
    unreadable,  // a folder inside it could not be read or entered
    noRecord,    // the shred did not start: its record of files moved aside could not be written
};

// Why an overwritten file stayed under its name instead of going: it could
// not first be moved to a private name, and a file is never removed by a
// name that another program could take in between.
enum class KeptBecause {
    none,
    noSpace,    // the disk was full (a longer name needs room in the folder)
    notAllowed, // its folder does not allow it
    notMoved,   // moving it failed for another reason
};

// Why a file that went is not known to be overwritten whole.
enum class NotFullyErased {
    none,
    writtenTo,     // data appeared in it where none was (it was empty when looked at)
    openElsewhere, // another program had it open while it was shredded
    unwatched,     // whether another program had it open could not be told
};

// A file a shred had moved to a private name for a moment and could give no
// name back: where it lies and the name it had. `folderMissing`: its folder
// was not found where it was noted (a disk not attached, the folder moved
// away), so it is looked for again next time.
struct LeftAside {
    QString path;
    QString name;
    bool folderMissing = false;
    bool operator==(const LeftAside &) const = default;
};

// What became of one picked item, counted per regular file inside it (a
// picked file counts as one).
struct ItemReport {
    QUrl url;
    int shreddedFiles = 0;    // overwritten and removed
    // What those files held on the disk, measured before they were overwritten.
    qint64 shreddedBytes = 0;
    int overwrittenFiles = 0; // overwritten, but still there
    int untouchedFiles = 0;   // left as they were
    bool removed = false;     // the item itself is gone
    // Why something was left untouched (the first reason met).
    Untouched reason = Untouched::none;
    // Where the first overwritten file that could not be removed lies, and
    // why it stayed there when it stayed under its own name.
    QString keptPath;
    KeptBecause keptBecause = KeptBecause::none;
    // Where the first file left untouched inside a picked folder lies.
    QString untouchedPath;
    // The files left untouched inside a picked folder, each with why, in the
    // order met; the first `untouchedListed` of them only.
    struct UntouchedFile {
        QString path;
        Untouched reason = Untouched::none;
    };
    static constexpr int untouchedListed = 20;
    QList<UntouchedFile> untouched;
    // A file got another name while it was overwritten, so the content under
    // that name is destroyed too; where, when it was found in the picked tree.
    bool nameAppeared = false;
    QString appearedPath;
    // Removed, but not known to be overwritten whole: another program had it
    // open or wrote to it while it was erased, so what it held or what was
    // written may remain on the disk. Where the first one was, why, and the
    // program that had it open where the system tells.
    int partlyErasedFiles = 0;
    QString partlyErasedPath;
    NotFullyErased partlyErasedWhy = NotFullyErased::none;
    QString partlyErasedBy;
    // Files of this item left under a private name.
    QList<LeftAside> leftAside;
    // Overwritten and removed as a whole: every file shredded, nothing left.
    bool isShredded() const
    {
        return removed && overwrittenFiles == 0 && untouchedFiles == 0 && partlyErasedFiles == 0 && leftAside.isEmpty();
    }
};

struct Result {
    // Items whose every regular file was overwritten and flushed, and which
    // were then removed.
    int shredded = 0;
    // What every file shredded held: the sizes of those items, measured
    // just before they were erased, and of the other items the files that
    // were shredded (inside a folder only partly done).
    qint64 freedBytes = 0;
    // Every other item, exactly as given, in input order.
    QList<QUrl> failed;
    // One report per input item, in input order.
    QList<ItemReport> items;
    // Files earlier shreds left under a private name that this one could not
    // put right either (see finishInterrupted).
    QList<LeftAside> leftBefore;
    // Set when the shred did not start (every item is then left untouched,
    // `noRecord`): its record of files moved aside could not be written
    // there, for this reason (an errno).
    QString recordPath;
    int recordError = 0;
};

// An item as it was when it was picked: the folder it lies in, held open
// since then and never looked up by its path again, its name there and what
// it was. At shred time the item is erased only if that folder is still
// reached at its path without a link and the name still holds that object.
struct Pick {
    QUrl url;
    std::shared_ptr<const DirectoryHandle> parent; // shared by picks from one folder
    DirectoryHandle::Identity parentIdentity;
    QByteArray parentPath; // link-free, as it was opened
    QByteArray name;
    ObjectIdentity identity;
    Untouched failed = Untouched::none; // why it could not be held when picked
};

// Holds `url` as it is now; `others` lend their folder's descriptor to a pick
// from the same folder.
Pick pick(const QUrl &url, const QList<Pick> &others = {});

// Must allow an item before it is erased; asked once per item, never about a link.
using Gate = std::function<bool(const QUrl &)>;
// After every item: the fraction done and the item's name; inside a picked
// folder also as its files are taken on, with the file's name (see
// ItemFilesProgress).
using Progress = std::function<void(double fraction, const QString &name)>;

// Finishes what shreds ended mid-step (the process killed, the machine off)
// left under a private name, as noted in `recordPath`: a file overwritten
// whole and unchanged since is removed, any other gets its name back, or a
// restored name where that is taken. Only where the gate allows the path
// under the private name. A note whose folder is not found stays for next
// time. Every shred does this first; the app does it at start.
// Returns what it could not put right.
QList<LeftAside> finishInterrupted(const Gate &gate, const QString &recordPath = {});
// Where shreds note the files they move aside: in the user's state folder.
QString standardRecordPath();

// Runs `performShred` on a worker; the gate and progress are called there.
QFuture<Result> shred(QList<QUrl> items, Gate gate, Progress onProgress = {});

// The whole job on the calling thread, items one after another.
Result performShred(const QList<Pick> &picks, const Gate &gate, const Progress &onProgress = {});
// The same for items picked right now.
Result performShred(const QList<QUrl> &items, const Gate &gate, const Progress &onProgress = {});

} // namespace SecureEraser

} // namespace Nimbral
