#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

// What a removal for good leaves for the next start to finish, and how that
// start knows its own: the folders it sets entries aside in are noted in the
// app's state folder (synced) before the first entry goes aside there and
// cleared once all of it ended; and each private name proves its maker, as
// half of its digits are derived from the other half with a secret kept in
// that folder. A start with nothing noted reads no folder, and a name
// someone else chose is never taken for one of ours.
namespace Nimbral::ForGoodNote {

// Told by the turn of removals: the app's state folder, held open for as
// long as the outermost turn lasts (the note and the secret are read and
// written only within a turn), and its end.
void turnTaken(int stateFolderFd);
void turnEnded();

// A private name for an entry on its way out: ".removing-" and 24 hex
// digits, the last 12 derived from the first 12 with the secret. Outside a
// turn, or where the secret cannot be had, all 24 are random and the name
// proves nothing (such an entry is never finished by anyone).
QByteArray privateName();
// Whether `name` is one privateName() made with this home's secret.
bool isOwnName(const QByteArray &name);

// Before an entry of the folder at the link-free path `folderPath` goes
// aside: the folder is noted, on the disk, once per turn. False where the
// note cannot be written (the entry must then stay under its name). Outside
// a turn there is nowhere to note it and nothing is noted.
bool noteFolder(const QByteArray &folderPath);
// What an entry set aside in a noted folder was before it went: its own
// name and its identity. Only the entry that still is that one may be
// removed under the private name; anything else found there is not it.
struct Entry {
    QByteArray folder; // link-free path of the folder it lies in
    QByteArray aside;  // the private name it was moved to
    QByteArray name;   // its own name
    dev_t device = 0;
    ino_t inode = 0;
    qint64 bornNs = 0; // 0 where the file system tells no birth
    mode_t type = 0;   // S_IFMT bits
};
// Before the entry goes aside (after its folder is noted): what it is, on
// the disk. False where it cannot be written (it must then stay under its
// name). Outside a turn nothing is noted.
bool noteEntry(const Entry &entry);
// An entry went aside / its private name is gone again (removed, or given
// its name back).
void asideTaken();
void asideSettled();

// The folders noted by removals not known to have ended, this turn's
// included; empty (without reading any folder) when there are none.
QList<QByteArray> notedFolders();
// The entries noted with them (none in a note written before entries were).
QList<Entry> notedEntries();
// Whether everything noted was noted by this turn and every entry it set
// aside is settled: then nothing needs looking for.
bool allSettledThisTurn();
// Everything noted is finished: the note goes.
void clear();

} // namespace Nimbral::ForGoodNote
