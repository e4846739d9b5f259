/*
 * Turns feature tables of rows and places into reclaim sections. absolutePath resolves each place
 * against the user's base folders, and sectionsByRow walks the rows, reporting progress and asking
 * the caller's PlaceItems for each place's items. wholeItem and childItems build items from
 * entries that exist on disk and that the deletion gate accepts. Database companions ("-wal",
 * "-shm", "-journal") found beside a file are folded into that file's item, and are skipped as
 * separate children when their base file is listed in the same folder.
 */
#include "Reclaim/ReclaimPlaces.h"

#include "Platform/FoundObjectReader.h"
#include "Support/FS.h"
#include "Support/Localizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace Nimbral::ReclaimPlaces {

namespace {
const QStringList &companionSuffixes()
{
    static const QStringList suffixes{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
    return suffixes;
}
} // namespace

QString absolutePath(const Place &place, const UserLocations &locations)
{
    QString base;
    switch (place.base) {
    case Place::Base::home: base = locations.home; break;
    case Place::Base::cache: base = locations.cacheHome; break;
    case Place::Base::config: base = locations.configHome; break;
    case Place::Base::data: base = locations.dataHome; break;
    }
    // cleanPath drops doubled and trailing slashes and folds "." and ".." as text. For example,
    // cacheHome "/h/.cache" with relative "thumbs/" gives "/h/.cache/thumbs".
    return QDir::cleanPath(base + QLatin1Char('/') + place.relative);
}

QString displayPath(const Place &place, const UserLocations &locations, bool tilde)
{
    QString relative = place.relative;
    // Home places keep their table text as written. Other places are made absolute and shown
    // relative to home only when they lie inside it. With home "/h" and cacheHome "/h/.cache",
    // relative "x" gives ".cache/x" or "~/.cache/x". A base outside home comes back as its full
    // path, with no tilde even when tilde is set.
    if (place.base != Place::Base::home) {
        const QString path = absolutePath(place, locations);
        const QString prefix = locations.home + QLatin1Char('/');
        if (!path.startsWith(prefix))
            return path;
        relative = path.mid(prefix.size());
    }
    return tilde ? QStringLiteral("~/") + relative : relative;
}

bool exists(const QString &path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link still counts as existing.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Takes the text after the last slash, so a path ending in "/" gives an empty string.
QString lastComponent(const QString &path) { return path.section(QLatin1Char('/'), -1); }

QList<Row> withTitlesLookedUp(QList<Row> rows)
{
    // rows is taken by value, so the caller's list keeps its text keys.
    for (Row &row : rows)
        row.title = L(row.title);
    return rows;
}

QList<ReclaimSection> sectionsByRow(const QList<Row> &rows, const std::function<QString(const Row &)> &message,
                                    const PlaceItems &itemsOf, const ProgressCallback &onProgress)
{
    const UserLocations &locations = UserLocations::shared();
    QList<ReclaimSection> sections;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        // Before row i of n the fraction is i / n; for example, row 2 of 4 reports 0.5. The 1.0
        // report comes only from reportDone after the loop. With no rows, no division happens and
        // only the done report is sent.
        if (onProgress)
            onProgress({double(i) / double(rows.size()), message(row)});
        ReclaimSection section{QUuid::createUuid(), row.title, row.systemImage, {}, false};
        for (const Place &place : row.places)
            section.items.append(itemsOf(row, place, absolutePath(place, locations)));
        // A row whose places yield no items gets no section, so there can be fewer sections than
        // rows.
        if (!section.items.isEmpty())
            sections.append(std::move(section));
    }
    reportDone(onProgress);
    return sections;
}

std::function<QList<ReclaimSection>()> keyedTableScan(const QList<Row> &rows, PlaceItems itemsOf,
                                                      ProgressCallback onProgress)
{
    // The titles and the scanning text are looked up now, when keyedTableScan is called, not when
    // the closure later runs. The closure owns its copies of rows, text, itemsOf and onProgress.
    return [rows = withTitlesLookedUp(rows), scanning = L(QStringLiteral("reclaim.scanning")),
            itemsOf = std::move(itemsOf), onProgress = std::move(onProgress)] {
        // The message lambda captures by reference, which holds because it is used only during
        // this sectionsByRow call.
        return sectionsByRow(rows, [&](const Row &) { return scanning; }, itemsOf, onProgress);
    };
}

void reportDone(const ProgressCallback &onProgress)
{
    if (onProgress)
        onProgress({1.0, QStringLiteral("Done")});
}

QList<QUrl> companions(const QString &path, const DeletionGate &gate)
{
    QList<QUrl> found;
    for (const QString &suffix : companionSuffixes()) {
        const QString candidate = path + suffix;
        const QUrl url = QUrl::fromLocalFile(candidate);
        // Each companion passes existence and the gate on its own, so one refused companion drops
        // neither the others nor the main file.
        if (exists(candidate) && gate(url))
            found.append(url);
    }
    return found;
}

QString companionBase(const QString &name)
{
    for (const QString &suffix : companionSuffixes()) {
        // The size test keeps a bare "-wal" from giving an empty base. Every name without a
        // companion suffix returns empty, which isCompanionOf reads as "not a companion".
        if (name.size() > suffix.size() && name.endsWith(suffix))
            return name.chopped(suffix.size());
    }
    return {};
}

bool isCompanionOf(const QString &name, const QStringList &names)
{
    const QString base = companionBase(name);
    // For example, "x.db-wal" counts only when "x.db" is among the listed names; a lone "x.db-wal"
    // becomes an item of its own.
    return !base.isEmpty() && names.contains(base);
}

std::optional<ReclaimItem> wholeItem(const QString &path, const DeletionGate &gate, const QString &title,
                                     const QString &detail, bool selected)
{
    const QUrl url = QUrl::fromLocalFile(path);
    if (!exists(path) || !gate(url))
        return std::nullopt;
    ReclaimItem item{QUuid::createUuid(), url, title, detail, 0, selected, {}};
    item.found = FoundObjectReader::read(path);
    item.companions = companions(path, gate);
    for (const QUrl &companion : std::as_const(item.companions))
        item.companionsFound.append(FoundObjectReader::read(companion));
    // The file and its companions are measured as one footprint. The item is dropped when that
    // footprint is under one byte and has no shared part, such as an empty file with no
    // companions.
    FS::Footprint footprint = FS::footprint(QList<QUrl>{url} + item.companions);
    if (footprint.size < 1 && footprint.shared.isEmpty())
        return std::nullopt;
    item.size = footprint.size;
    item.shared = std::move(footprint.shared);
    return item;
}

QList<QUrl> folderEntries(const QString &folder)
{
    struct stat st;
    // lstat does not follow links, so a folder that is a link, a missing folder or a plain file
    // all yield no entries.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return FS::children(QUrl::fromLocalFile(folder), false);
}

QList<ReclaimItem> childItems(const QString &folder, const DeletionGate &gate, const QString &detail,
                              bool selected)
{
    QList<ReclaimItem> items;
    const QList<QUrl> children = folderEntries(folder);
    // All names are gathered before any item is built, so a companion listed before its database
    // is still recognised and skipped.
    QStringList names;
    names.reserve(children.size());
    for (const QUrl &child : children)
        names.append(child.fileName());
    for (const QUrl &child : children) {
        const QString name = child.fileName();
        if (isCompanionOf(name, names))
            continue;
        if (auto item = wholeItem(child.toLocalFile(), gate, name, detail, selected))
            items.append(std::move(*item));
    }
    return items;
}

} // namespace Nimbral::ReclaimPlaces
