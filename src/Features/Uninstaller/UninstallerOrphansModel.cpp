/*
 * A list model of the support items no installed application claims, served to QML by role.
 * setOrphans replaces the whole list with a model reset, toggle flips the tick of one item found
 * by id, and removePaths takes out each row whose local file path is in the given set.
 * countChanged fires only when the number of rows changes. kindSymbol maps a leftover kind to a
 * symbol name and is also used by the application model for its leftover rows.
 */
#include "UninstallerOrphansModel.h"

#include "Support/Localizer.h"

namespace Nimbral {

UninstallerOrphansModel::UninstallerOrphansModel(QObject *parent) : QAbstractListModel(parent) {}

int UninstallerOrphansModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent has no child rows.
    return parent.isValid() ? 0 : count();
}

QVariant UninstallerOrphansModel::data(const QModelIndex &index, int role) const
{
    // An index past the rows is invalid: nothing there, asked or not.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // checkIndex above has already confirmed that the row is within the list.
    const OrphanItem &orphan = m_orphans.at(index.row());
    switch (role) {
    case OrphanIdRole: return orphan.id.toString();
    case NameRole: return orphan.name;
    case UrlRole: return orphan.url;
    // The same "leftover." prefix is used by the application model for its leftover rows, so both
    // kinds of row share the same text keys.
    case KindKeyRole: return QStringLiteral("leftover.") + caseName(orphan.kind);
    case SymbolRole: return kindSymbol(orphan.kind);
    case SizeRole: return double(orphan.size);
    case SizeTextRole: return formatFreedBytes(orphan);
    case IsSelectedRole: return orphan.isSelected;
    default: return {};
    }
}

QHash<int, QByteArray> UninstallerOrphansModel::roleNames() const
{
    return {{OrphanIdRole, "orphanId"},
            {NameRole, "name"},
            {UrlRole, "url"},
            {KindKeyRole, "kindKey"},
            {SymbolRole, "symbol"},
            {SizeRole, "size"},
            {SizeTextRole, "sizeText"},
            {IsSelectedRole, "isSelected"}};
}

void UninstallerOrphansModel::setOrphans(QList<OrphanItem> orphans)
{
    // The sizes are compared before the move, because orphans is empty once it has been moved into
    // m_orphans.
    const bool countChanges = orphans.size() != m_orphans.size();
    beginResetModel();
    m_orphans = std::move(orphans);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

bool UninstallerOrphansModel::toggle(const QUuid &id)
{
    // Only the first row with a matching id is toggled, and only that row and its IsSelectedRole
    // are announced.
    for (qsizetype row = 0; row < m_orphans.size(); ++row) {
        if (m_orphans[row].id == id) {
            m_orphans[row].isSelected = !m_orphans[row].isSelected;
            emit dataChanged(index(int(row)), index(int(row)), {IsSelectedRole});
            return true;
        }
    }
    return false;
}

void UninstallerOrphansModel::removePaths(const QSet<QString> &paths)
{
    bool removed = false;
    // Going backwards means each removal shifts only rows that have already been checked, so no
    // row is skipped.
    for (qsizetype row = m_orphans.size() - 1; row >= 0; --row) {
        if (!paths.contains(m_orphans.at(row).url.toLocalFile()))
            continue;
        beginRemoveRows({}, int(row), int(row));
        m_orphans.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        emit countChanged();
}

QString UninstallerOrphansModel::kindSymbol(LeftoverKind kind)
{
    switch (kind) {
    case LeftoverKind::cache: return QStringLiteral("tray.full.fill");
    case LeftoverKind::appSupport: return QStringLiteral("folder.fill");
    case LeftoverKind::preferences: return QStringLiteral("gearshape.fill");
    case LeftoverKind::logs: return QStringLiteral("doc.text.fill");
    case LeftoverKind::container: return QStringLiteral("shippingbox.fill");
    case LeftoverKind::savedState: return QStringLiteral("clock.arrow.circlepath");
    case LeftoverKind::webData: return QStringLiteral("globe");
    case LeftoverKind::other: return QStringLiteral("doc.fill");
    }
    // Reached only when kind holds a value outside the listed enumerators; it gives the same
    // symbol as LeftoverKind::other.
    return QStringLiteral("doc.fill");
}

} // namespace Nimbral
