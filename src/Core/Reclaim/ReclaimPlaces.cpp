#include "Reclaim/ReclaimPlaces.h"

#include "Support/FS.h"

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
    return QDir::cleanPath(base + QLatin1Char('/') + place.relative);
}

QString displayPath(const Place &place, const UserLocations &locations, bool tilde)
{
    QString relative = place.relative;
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
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QList<QUrl> companions(const QString &path, const DeletionGate &gate)
{
    QList<QUrl> found;
    for (const QString &suffix : companionSuffixes()) {
        const QString candidate = path + suffix;
        const QUrl url = QUrl::fromLocalFile(candidate);
        if (exists(candidate) && gate(url))
            found.append(url);
    }
    return found;
}

QString companionBase(const QString &name)
{
    for (const QString &suffix : companionSuffixes()) {
        if (name.size() > suffix.size() && name.endsWith(suffix))
            return name.chopped(suffix.size());
    }
    return {};
}

bool isCompanionOf(const QString &name, const QStringList &names)
{
    const QString base = companionBase(name);
    return !base.isEmpty() && names.contains(base);
}

std::optional<ReclaimItem> wholeItem(const QString &path, const DeletionGate &gate, const QString &title,
                                     const QString &detail, bool selected)
{
    const QUrl url = QUrl::fromLocalFile(path);
    if (!exists(path) || !gate(url))
        return std::nullopt;
    ReclaimItem item{QUuid::createUuid(), url, title, detail, FS::size(url), selected, {}};
    item.companions = companions(path, gate);
    for (const QUrl &companion : std::as_const(item.companions))
        item.size += FS::size(companion);
    if (item.size < 1)
        return std::nullopt;
    return item;
}

QList<ReclaimItem> childItems(const QString &folder, const DeletionGate &gate, const QString &detail,
                              bool selected)
{
    QList<ReclaimItem> items;
    if (!exists(folder))
        return items;
    const QList<QUrl> children = FS::children(QUrl::fromLocalFile(folder), false);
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
