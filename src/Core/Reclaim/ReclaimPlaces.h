#pragma once

#include "Platform/UserLocations.h"
#include "Reclaim/ReclaimItem.h"
#include "Scanning/FileCleaner.h"

#include <QList>
#include <QString>

#include <optional>

// What the reclaim features share when they look at the disk: where a
// candidate lies, how a whole file or folder becomes an item, and how a
// folder's children do. Pure reads; safe on any worker.
namespace Nimbral::ReclaimPlaces {

// A candidate place: a path relative to the home folder (the macOS places,
// written as the tables give them) or to one of the XDG base folders.
struct Place {
    enum class Base { home, cache, config, data };
    Base base = Base::home;
    QString relative;
};

inline Place home(const QString &relative) { return {Place::Base::home, relative}; }
inline Place cache(const QString &relative) { return {Place::Base::cache, relative}; }
inline Place config(const QString &relative) { return {Place::Base::config, relative}; }
inline Place data(const QString &relative) { return {Place::Base::data, relative}; }

QString absolutePath(const Place &place, const UserLocations &locations);
// The place as a person reads it: the home-relative table text for a macOS
// place, else the path relative to home ("~/" added when `tilde`).
QString displayPath(const Place &place, const UserLocations &locations, bool tilde = false);

// Does anything (a link included) exist at this path?
bool exists(const QString &path);

// Existing files named like `path` plus "-wal", "-shm" or "-journal", each
// accepted by the gate on its own.
QList<QUrl> companions(const QString &path, const DeletionGate &gate);
// The database a companion name belongs to ("x.db" for "x.db-wal"); empty
// for any other name.
QString companionBase(const QString &name);
// Is `name` a database companion ("x.db-wal") of one of `names`?
bool isCompanionOf(const QString &name, const QStringList &names);

// The file or folder at `path`, taken whole with its companions, when it
// exists, the gate accepts it and it holds at least one byte.
std::optional<ReclaimItem> wholeItem(const QString &path, const DeletionGate &gate, const QString &title,
                                     const QString &detail, bool selected);

// One item per direct child of `folder` (hidden ones included, links never),
// in listing order; a database's companions ride with it. Titles are the
// children's names.
QList<ReclaimItem> childItems(const QString &folder, const DeletionGate &gate, const QString &detail,
                              bool selected);

} // namespace Nimbral::ReclaimPlaces
