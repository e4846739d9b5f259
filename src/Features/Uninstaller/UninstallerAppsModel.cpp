/*
 * A flat list model of the installed applications, each with its leftovers, served to QML by role;
 * the leftovers of a row go out as a list of maps. setApps replaces everything with a model reset
 * and notes which leftovers arrived unticked in m_offeredUnticked, which toggleApp checks later.
 * The toggles find a row by id and emit dataChanged for that one row and the roles that depend on
 * the change. removeApps announces each removed row, and countChanged fires only when the number
 * of rows really changes.
 */
#include "UninstallerAppsModel.h"

#include "Platform/Flatpak.h"
#include "Platform/UserLocations.h"
#include "Support/Localizer.h"
#include "UninstallerOrphansModel.h"

#include <QVariantMap>

#include <algorithm>

namespace Nimbral {

UninstallerAppsModel::UninstallerAppsModel(QObject *parent) : QAbstractListModel(parent) {}

int UninstallerAppsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent has no child rows.
    return parent.isValid() ? 0 : count();
}

QString UninstallerAppsModel::identifierLine(const InstalledApp &app)
{
    const Localizer &localizer = Localizer::shared();
    // Without leftovers, the line is the identifier, or the generic "uninst.app" text when the
    // application has none.
    if (app.leftovers.isEmpty())
        return app.bundleID ? *app.bundleID : localizer.L(QStringLiteral("uninst.app"));
    const qint64 count = app.leftovers.size();
    // Without an identifier there is nothing to put beside the count.
    if (!app.bundleID || app.bundleID->isEmpty())
        return localizer.format(QStringLiteral("uninst.leftovers.count"), QList<FormatArg>{count});
    return localizer.format(QStringLiteral("uninst.leftovers"), QList<FormatArg>{count, *app.bundleID});
}

QString UninstallerAppsModel::spokenLine(const InstalledApp &app)
{
    const Localizer &localizer = Localizer::shared();
    QStringList parts;
    if (app.bundleID && !app.bundleID->isEmpty())
        parts << *app.bundleID;
    // The total size is always part of the line, even when there is no identifier and no
    // leftovers.
    parts << formatBytes(app.totalSize());
    if (!app.leftovers.isEmpty()) {
        // For example, 3 leftovers with 2 ticked are passed to the format as (3, 2).
        const qint64 ticked = std::count_if(app.leftovers.begin(), app.leftovers.end(),
                                            [](const AppLeftover &leftover) { return leftover.isSelected; });
        parts << localizer.format(QStringLiteral("uninst.card.leftovers"),
                                  QList<FormatArg>{qint64(app.leftovers.size()), ticked});
    }
    return parts.join(QStringLiteral(", "));
}

QString UninstallerAppsModel::iconThemeName(const InstalledApp &app)
{
    // A Flatpak application's folder is named by its identifier, which is
    // also the name its exported icon has in the icon theme.
    const QString path = app.url.toLocalFile();
    // The last path component, e.g. ".../flatpak/app/org.example.Viewer" gives
    // "org.example.Viewer"; with no slash, lastIndexOf returns -1 and the whole path is used.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // All four conditions must hold; otherwise the result is empty and the icon item does no theme
    // lookup for this application.
    if (app.bundleID && *app.bundleID == name && path.contains(QLatin1String("/flatpak/app/"))
        && Flatpak::isValidAppId(name))
        return name;
    return {};
}

QVariant UninstallerAppsModel::data(const QModelIndex &index, int role) const
{
    // An index past the rows is invalid: nothing there, asked or not.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // checkIndex above has already confirmed that the row is within the list.
    const InstalledApp &app = m_apps.at(index.row());
    switch (role) {
    case AppIdRole: return app.id.toString();
    case NameRole: return app.name;
    case IdentifierLineRole: return identifierLine(app);
    case TotalSizeRole: return double(app.totalSize());
    case IsSelectedRole: return app.isSelected;
    case IsExpandedRole: return app.isExpanded;
    case LeftoverCountRole: return int(app.leftovers.size());
    case LeftoversRole: {
        QVariantList rows;
        for (const AppLeftover &leftover : app.leftovers) {
            const QString path = leftover.url.toLocalFile();
            // The same key is used for the row and, through L(kind), for the text a screen reader
            // hears.
            const QString kind = QStringLiteral("leftover.") + caseName(leftover.kind);
            // The folder it lies in, short: ~/.config rather than the whole path.
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            // A slash at position 0 or no slash at all gives "/": "/foo" gives "/", and
            // "/home/u/.config/x" gives "/home/u/.config" before withTilde shortens it.
            const QString place = UserLocations::shared().withTilde(slash > 0 ? path.left(slash) : QStringLiteral("/"));
            rows.append(QVariantMap{
                {QStringLiteral("leftoverId"), leftover.id.toString()},
                {QStringLiteral("kindKey"), kind},
                {QStringLiteral("symbol"), UninstallerOrphansModel::kindSymbol(leftover.kind)},
                {QStringLiteral("fileName"), path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)},
                {QStringLiteral("size"), double(leftover.size)},
                {QStringLiteral("sizeText"), formatFreedBytes(leftover)},
                {QStringLiteral("isSelected"), leftover.isSelected},
                {QStringLiteral("spoken"),
                 Localizer::shared().format(QStringLiteral("uninst.leftover.spoken"),
                                            QList<FormatArg>{Localizer::shared().L(kind), place,
                                                             formatFreedBytes(leftover)})},
            });
        }
        return rows;
    }
    case IconPathRole: return app.url.toLocalFile();
    case IconThemeNameRole: return iconThemeName(app);
    case SpokenRole: return spokenLine(app);
    default: return {};
    }
}

QHash<int, QByteArray> UninstallerAppsModel::roleNames() const
{
    return {{AppIdRole, "appId"},
            {NameRole, "name"},
            {IdentifierLineRole, "identifierLine"},
            {TotalSizeRole, "totalSize"},
            {IsSelectedRole, "isSelected"},
            {IsExpandedRole, "isExpanded"},
            {LeftoverCountRole, "leftoverCount"},
            {LeftoversRole, "leftovers"},
            {IconPathRole, "iconPath"},
            {IconThemeNameRole, "iconThemeName"},
            {SpokenRole, "spoken"}};
}

void UninstallerAppsModel::setApps(QList<InstalledApp> apps)
{
    // The sizes are compared before the move, because apps is empty once it has been moved into
    // m_apps.
    const bool countChanges = apps.size() != m_apps.size();
    beginResetModel();
    m_apps = std::move(apps);
    // The set is built again from the new list alone, so ids from an earlier list do not carry
    // over.
    m_offeredUnticked.clear();
    for (const InstalledApp &app : m_apps) {
        for (const AppLeftover &leftover : app.leftovers) {
            if (!leftover.isSelected)
                m_offeredUnticked.insert(leftover.id);
        }
    }
    endResetModel();
    if (countChanges)
        emit countChanged();
}

qsizetype UninstallerAppsModel::rowOf(const QUuid &id) const
{
    // A linear search that returns the first row with a matching id, or -1 when none matches.
    for (qsizetype row = 0; row < m_apps.size(); ++row) {
        if (m_apps.at(row).id == id)
            return row;
    }
    return -1;
}

void UninstallerAppsModel::changed(qsizetype row, const QList<int> &roles)
{
    // The change always covers exactly one row, from that row to itself.
    emit dataChanged(index(int(row)), index(int(row)), roles);
}

bool UninstallerAppsModel::toggleExpanded(const QUuid &id)
{
    const qsizetype row = rowOf(id);
    if (row < 0)
        return false;
    m_apps[row].isExpanded = !m_apps[row].isExpanded;
    changed(row, {IsExpandedRole});
    return true;
}

bool UninstallerAppsModel::toggleApp(const QUuid &id)
{
    const qsizetype row = rowOf(id);
    if (row < 0)
        return false;
    InstalledApp &app = m_apps[row];
    app.isSelected = !app.isSelected;
    for (AppLeftover &leftover : app.leftovers)
        leftover.isSelected = app.isSelected && !m_offeredUnticked.contains(leftover.id);
    changed(row, {IsSelectedRole, LeftoversRole, SpokenRole});
    return true;
}

bool UninstallerAppsModel::toggleLeftover(const QUuid &appID, const QUuid &leftoverID)
{
    const qsizetype row = rowOf(appID);
    if (row < 0)
        return false;
    for (AppLeftover &leftover : m_apps[row].leftovers) {
        if (leftover.id == leftoverID) {
            // Only the leftover changes; the application's own tick and m_offeredUnticked stay as
            // they are.
            leftover.isSelected = !leftover.isSelected;
            changed(row, {LeftoversRole, SpokenRole});
            return true;
        }
    }
    return false;
}

void UninstallerAppsModel::removeApps(const QSet<QUuid> &ids)
{
    bool removed = false;
    // Going backwards means each removal shifts only rows that have already been checked, so no
    // row is skipped; every removal is announced on its own.
    for (qsizetype row = m_apps.size() - 1; row >= 0; --row) {
        if (!ids.contains(m_apps.at(row).id))
            continue;
        beginRemoveRows({}, int(row), int(row));
        m_apps.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        emit countChanged();
}

void UninstallerAppsModel::removeLeftovers(const QSet<QString> &paths)
{
    for (qsizetype row = 0; row < m_apps.size(); ++row) {
        // The applications stay in the list; only rows that lost a leftover are updated, along
        // with every role derived from the leftovers.
        const qsizetype removed = m_apps[row].leftovers.removeIf(
            [&paths](const AppLeftover &leftover) { return paths.contains(leftover.url.toLocalFile()); });
        if (removed > 0)
            changed(row, {IdentifierLineRole, TotalSizeRole, LeftoverCountRole, LeftoversRole, SpokenRole});
    }
}

} // namespace Nimbral
