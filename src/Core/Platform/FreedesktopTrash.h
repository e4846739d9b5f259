#pragma once

#include "Platform/SafeRemover.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>

// The freedesktop.org Trash, worked by descriptors: an item is renamed from
// its pinned folder into "files/" of the Trash of its own file system (the
// home Trash, else "$topdir/.Trash/$uid" or "$topdir/.Trash-$uid"), after its
// "info/<name>.trashinfo" record has reserved the name. A move that cannot be
// done that way fails; nothing is ever copied or deleted instead.
namespace Nimbral::FreedesktopTrash {

// Moves the pinned item to the Trash; true when it is there with its record.
bool moveToTrash(const SafeRemover::PinnedItem &item, const QDateTime &when = QDateTime::currentDateTime());

// Keeps the home Trash open across the moves of one clean, so each further
// move costs its record and a rename. One thread at a time.
class Session final {
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    // As the free function above.
    bool put(const SafeRemover::PinnedItem &item, const QDateTime &when = QDateTime::currentDateTime());

private:
    struct Home;
    std::unique_ptr<Home> m_home;
};

// When the pinned item lies directly in the home Trash's "files" folder,
// removes its record from "info" (after the item itself was removed).
void removeRecordOf(const SafeRemover::PinnedItem &item);

// The text of a record: the original location percent-encoded ("/" kept),
// absolute for the home Trash and relative to the top folder for the others.
QByteArray recordText(const QByteArray &originalPath, const QDateTime &when);

} // namespace Nimbral::FreedesktopTrash
