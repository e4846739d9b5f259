#pragma once

#include "Platform/SafeRemover.h"

#include <QByteArray>
#include <QDateTime>

// The freedesktop.org Trash, worked by descriptors: an item is renamed from
// its pinned folder into "files/" of the Trash of its own file system (the
// home Trash, else "$topdir/.Trash/$uid" or "$topdir/.Trash-$uid"), after its
// "info/<name>.trashinfo" record has reserved the name. A move that cannot be
// done that way fails; nothing is ever copied or deleted instead.
namespace Nimbral::FreedesktopTrash {

// Moves the pinned item to the Trash; true when it is there with its record.
bool moveToTrash(const SafeRemover::PinnedItem &item, const QDateTime &when = QDateTime::currentDateTime());

// When the pinned item lies directly in the home Trash's "files" folder,
// removes its record from "info" (after the item itself was removed).
void removeRecordOf(const SafeRemover::PinnedItem &item);

// The text of a record: the original location percent-encoded ("/" kept),
// absolute for the home Trash and relative to the top folder for the others.
QByteArray recordText(const QByteArray &originalPath, const QDateTime &when);

} // namespace Nimbral::FreedesktopTrash
