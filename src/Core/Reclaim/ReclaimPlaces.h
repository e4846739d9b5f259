#pragma once

#include "Models/ScanProgress.h"
#include "Platform/UserLocations.h"
#include "Reclaim/ReclaimSection.h"
#include "Scanning/FileCleaner.h"

#include <QList>
#include <QString>

#include <functional>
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

// One row of a feature's table: one section with its heading, symbol and the
// places it looks at, in order. The title is a text key until the feature
// looks it up (before its scan leaves the main thread).
struct Row {
    QString title;
    QString systemImage;
    QList<Place> places;
};

// The rows with each title replaced by its text in the current language.
QList<Row> withTitlesLookedUp(QList<Row> rows);

// How one place of a row becomes items; `path` is the place made absolute.
using PlaceItems = std::function<QList<ReclaimItem>(const Row &row, const Place &place, const QString &path)>;

// The walk every sectioned feature shares: before row i of n it reports i / n
// with `message(row)`, gathers the items of the row's places in order, and
// keeps a collapsed section for each row that found something; at the end it
// reports 1.0 "Done". Sections come back in table order.
QList<ReclaimSection> sectionsByRow(const QList<Row> &rows, const std::function<QString(const Row &)> &message,
                                    const PlaceItems &itemsOf, const ProgressCallback &onProgress);
// The work of a scan over a table whose titles are text keys and whose rows
// all report the text of "reclaim.scanning", ready for a worker: the texts
// are looked up now, so the scan keeps the language it started in.
std::function<QList<ReclaimSection>()> keyedTableScan(const QList<Row> &rows, PlaceItems itemsOf,
                                                      ProgressCallback onProgress);
// The closing report of every feature's scan.
void reportDone(const ProgressCallback &onProgress);

QString absolutePath(const Place &place, const UserLocations &locations);
// The place as a person reads it: the home-relative table text for a macOS
// place, else the path relative to home ("~/" added when `tilde`).
QString displayPath(const Place &place, const UserLocations &locations, bool tilde = false);

// Does anything (a link included) exist at this path?
bool exists(const QString &path);
// The last component of a path ("Caches" for "/h/Library/Caches").
QString lastComponent(const QString &path);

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

// The direct entries of `folder` (hidden ones included, links never), in
// listing order. A folder that is itself a link has none here: it could
// lead anywhere, even to the base folder that holds it.
QList<QUrl> folderEntries(const QString &folder);

// One item per direct child of `folder` (hidden ones included, links never),
// in listing order; a database's companions ride with it. Titles are the
// children's names.
QList<ReclaimItem> childItems(const QString &folder, const DeletionGate &gate, const QString &detail,
                              bool selected);

} // namespace Nimbral::ReclaimPlaces
