#pragma once

#include "Platform/SafeRemover.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>
#include <optional>

// The freedesktop.org Trash, worked by descriptors: an item is renamed from
// its pinned folder into "files/" of the Trash of its own file system (the
// home Trash, else "$topdir/.Trash/$uid" or "$topdir/.Trash-$uid"), after its
// "info/<name>.trashinfo" record has reserved the name. Only a Trash the
// desktop shows is used: the home Trash where GLib keeps it, and a volume's
// own only on a mount the desktop lists (removable media, a disk mounted in
// home); never on a bind mount, tmpfs or other system mount. A move that
// cannot be done that way fails; nothing is ever copied or deleted instead.
namespace Nimbral::FreedesktopTrash {

// Where a move put an item, or why it did not.
struct Placement {
    enum Result {
        home,    // in the home Trash
        volume,  // in the Trash of the volume it lies on
        noTrash, // left in place: no Trash the desktop shows can take it
        failed,  // left in place: the move itself failed
    };
    Result result = failed;
    QByteArray volumeTop; // the volume's top folder, for `volume`
    bool moved() const { return result == home || result == volume; }
};

// Moves the pinned item to the Trash; true when it is there with its record.
bool moveToTrash(const SafeRemover::PinnedItem &item, const QDateTime &when = QDateTime::currentDateTime());

// Whether the desktop lists the Trash of the mount with this id, and that
// mount's top folder when it does.
std::optional<QByteArray> shownVolumeTop(quint64 mountId);

// Keeps the home Trash open across the moves of one clean, so each further
// move costs its record and a rename, and each emptied item's record its
// removal. One thread at a time.
class Session final {
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    // As the free function above.
    bool put(const SafeRemover::PinnedItem &item, const QDateTime &when = QDateTime::currentDateTime());
    Placement place(const SafeRemover::PinnedItem &item, const QDateTime &when = QDateTime::currentDateTime());
    // As removeRecordOf below, with the home Trash's folders held open from
    // the first call on and each record pinned inside them.
    void removeRecordOf(const SafeRemover::PinnedItem &item);
    // As SafeRemover::pin; an entry lying directly in the home Trash's
    // "files" folder is pinned inside that folder, held open likewise,
    // through the session's own descriptor: such an item must not outlive
    // the session.
    SafeRemover::PinStatus pin(const QByteArray &path, SafeRemover::PinnedItem &out);
    // As SafeRemover::isStillInPlace; for an entry pinned inside the held
    // "files" folder, that folder's place is the kernel's name for it, and
    // an entry that `goesForGood` is checked where it is set aside instead.
    bool isStillInPlace(const SafeRemover::PinnedItem &item, bool goesForGood);

private:
    struct Home;
    std::unique_ptr<Home> m_home;
    // The home Trash's folders, opened (never made) on first need.
    bool openEmptied();
};

// When the pinned item lay directly in the home Trash's "files" folder and
// nothing has taken its name since, removes its record from "info" (after
// the item itself was removed), set aside first like every removal for good.
void removeRecordOf(const SafeRemover::PinnedItem &item);

// The text of a record: the original location percent-encoded ("/" kept),
// absolute for the home Trash and relative to the top folder for the others.
QByteArray recordText(const QByteArray &originalPath, const QDateTime &when);

} // namespace Nimbral::FreedesktopTrash
