/*
 * Flattens the reclaim groups into the rows of one list view, and owns those groups with their
 * selection. m_rows maps each view row to a group and an item, a header (-1) or a "more" line
 * (-2); it is rebuilt from m_sections whenever the layout changes. Toggling a group open emits
 * exact insert or remove signals. Selection and failure changes emit dataChanged only for the
 * affected rows and roles. The contentsChanged signal tells the owner to read the totals again.
 */
#include "ReclaimRowsModel.h"

#include "Platform/UserLocations.h"
#include "Support/Localizer.h"

#include <algorithm>

namespace Nimbral {

namespace {
QString selectionName(SelectionState state)
{
    switch (state) {
    case SelectionState::none: return QStringLiteral("none");
    case SelectionState::partial: return QStringLiteral("partial");
    case SelectionState::all: return QStringLiteral("all");
    }
    // Reached only if state holds a value outside the enum.
    return QStringLiteral("none");
}

// Items that read alike: one title and one detail for more than one item.
QSet<QUuid> alikeItems(const QList<ReclaimSection> &sections)
{
    // Keyed by title and detail together, so only items alike in both count.
    QHash<QPair<QString, QString>, QList<QUuid>> byText;
    for (const ReclaimSection &section : sections)
        for (const ReclaimItem &item : section.items)
            byText[{item.title, item.detail}].append(item.id);
    QSet<QUuid> alike;
    // Every id in a group of two or more is marked, so each of the alike items shows its place,
    // not just the later ones.
    for (const QList<QUuid> &ids : std::as_const(byText))
        if (ids.size() > 1)
            alike.unite(QSet<QUuid>(ids.begin(), ids.end()));
    return alike;
}

// The folder holding an item, as a person reads it.
QString placeOf(const QUrl &url)
{
    // The URL with its file name and trailing slash removed gives the folder. UserLocations then
    // shortens it with a tilde.
    return UserLocations::shared().withTilde(url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).toLocalFile());
}
} // namespace

ReclaimRowsModel::ReclaimRowsModel(QObject *parent) : QAbstractListModel(parent) {}

void ReclaimRowsModel::setOptions(Options options)
{
    // The whole layout changes, for example with the row cap, so views get a full reset.
    beginResetModel();
    m_options = std::move(options);
    rebuildRows();
    endResetModel();
}

void ReclaimRowsModel::setSections(QList<ReclaimSection> sections)
{
    beginResetModel();
    m_sections = std::move(sections);
    // Recomputed only here, since titles and details change only with new sections.
    m_alike = alikeItems(m_sections);
    rebuildRows();
    endResetModel();
    emit contentsChanged();
}

void ReclaimRowsModel::setFailed(QHash<QUuid, QString> reasons)
{
    m_failed = std::move(reasons);
    // Failure marks change no rows, only two roles. The range runs over every row, headers
    // included.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {FailedRole, FailureRole});
}

void ReclaimRowsModel::expandFailed()
{
    bool changed = false;
    for (ReclaimSection &section : m_sections) {
        if (section.isExpanded)
            continue;
        // Only collapsed groups are checked, since open ones already show their items.
        const bool holdsFailed = std::any_of(section.items.cbegin(), section.items.cend(),
                                             [this](const ReclaimItem &item) { return m_failed.contains(item.id); });
        if (holdsFailed) {
            section.isExpanded = true;
            changed = true;
        }
    }
    // Nothing opened: no reset, so the view keeps its state.
    if (!changed)
        return;
    beginResetModel();
    rebuildRows();
    endResetModel();
}

int ReclaimRowsModel::sectionIndex(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (m_sections.at(i).id == id)
            return int(i);
    }
    return -1;
}

int ReclaimRowsModel::visibleItemRows(int group) const
{
    const ReclaimSection &s = m_sections.at(group);
    if (!s.isExpanded)
        return 0;
    const int count = int(s.items.size());
    // The "more" line counts as a row. For example, 100 items with a cap of 80 gives 81 rows;
    // exactly 80 items gives 80 rows and no "more" line.
    return count > m_options.rowCap ? m_options.rowCap + 1 : count;
}

int ReclaimRowsModel::headerRow(int group) const
{
    int row = 0;
    // Each earlier group takes its header plus its visible rows. Views use this to find a group's
    // first row without searching m_rows.
    for (int g = 0; g < group; ++g)
        row += 1 + visibleItemRows(g);
    return row;
}

void ReclaimRowsModel::rebuildRows()
{
    m_rows.clear();
    for (int g = 0; g < m_sections.size(); ++g) {
        // Each group's header always gets a row, open or not.
        m_rows.append({g, -1});
        const ReclaimSection &s = m_sections.at(g);
        if (!s.isExpanded)
            continue;
        const int shown = int(std::min<qsizetype>(s.items.size(), m_options.rowCap));
        for (int i = 0; i < shown; ++i)
            m_rows.append({g, i});
        // Matches visibleItemRows, so both agree on where each group's rows start.
        if (s.items.size() > m_options.rowCap)
            m_rows.append({g, -2});
    }
}

void ReclaimRowsModel::groupRowsChanged(int group)
{
    const int first = headerRow(group);
    // The range spans the header, its shown items and any "more" line.
    const int last = first + visibleItemRows(group);
    emit dataChanged(index(first), index(last), {SelectedRole, SelectionRole, CaptionRole, SizeTextRole});
}

bool ReclaimRowsModel::toggleExpanded(const QUuid &sectionId)
{
    const int g = sectionIndex(sectionId);
    if (g < 0)
        return false;
    ReclaimSection &s = m_sections[g];
    const int header = headerRow(g);
    if (s.isExpanded) {
        const int count = visibleItemRows(g);
        // The count is taken while the group is still open, and begin is called before m_rows
        // changes, as Qt's model rules require.
        if (count > 0)
            beginRemoveRows({}, header + 1, header + count);
        s.isExpanded = false;
        rebuildRows();
        if (count > 0)
            endRemoveRows();
    } else {
        // Opened first, so visibleItemRows counts the rows about to appear.
        s.isExpanded = true;
        const int count = visibleItemRows(g);
        if (count > 0)
            beginInsertRows({}, header + 1, header + count);
        rebuildRows();
        if (count > 0)
            endInsertRows();
    }
    // The header's arrow and whether it closes the card change either way.
    emit dataChanged(index(header), index(header), {ExpandedRole, LastRole});
    return true;
}

bool ReclaimRowsModel::toggleSection(const QUuid &sectionId)
{
    const int g = sectionIndex(sectionId);
    if (g < 0)
        return false;
    ReclaimSection &s = m_sections[g];
    // Selects everything unless all is already selected; so a partial group becomes fully
    // selected.
    s.setAllSelected(s.selectionState() != SelectionState::all);
    groupRowsChanged(g);
    emit contentsChanged();
    return true;
}

bool ReclaimRowsModel::toggleItem(const QUuid &sectionId, const QUuid &itemId)
{
    const int g = sectionIndex(sectionId);
    if (g < 0)
        return false;
    ReclaimSection &s = m_sections[g];
    for (qsizetype i = 0; i < s.items.size(); ++i) {
        if (s.items.at(i).id != itemId)
            continue;
        s.items[i].isSelected = !s.items.at(i).isSelected;
        // Every row of the card draws its slice of the outline from the
        // group's selection, not only the header.
        const int header = headerRow(g);
        emit dataChanged(index(header), index(header + visibleItemRows(g)), {SelectionRole});
        // Items past the cap have no row, so only shown ones get their check mark redrawn.
        if (s.isExpanded && i < m_options.rowCap) {
            const QModelIndex row = index(header + 1 + int(i));
            emit dataChanged(row, row, {SelectedRole});
        }
        emit contentsChanged();
        return true;
    }
    return false;
}

qint64 ReclaimRowsModel::totalSize() const
{
    QList<ReclaimItem> all;
    for (const ReclaimSection &s : m_sections)
        all.append(s.items);
    // Every item goes into one list, and FS::freedTogether sizes that list as a whole.
    return FS::freedTogether(all);
}

qint64 ReclaimRowsModel::selectedSize() const
{
    QList<ReclaimItem> selected;
    for (const ReclaimSection &s : m_sections) {
        for (const ReclaimItem &item : s.items) {
            if (item.isSelected)
                selected.append(item);
        }
    }
    return FS::freedTogether(selected);
}

int ReclaimRowsModel::selectedCount() const
{
    int count = 0;
    for (const ReclaimSection &s : m_sections)
        count += s.selectedCount();
    return count;
}

int ReclaimRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ReclaimRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row row = m_rows.at(index.row());
    const ReclaimSection &s = m_sections.at(row.group);
    const bool isHeader = row.item == -1;
    const bool isMore = row.item == -2;
    // Null for header and "more" rows; each role below falls back to the group for those.
    const ReclaimItem *item = row.item >= 0 ? &s.items.at(row.item) : nullptr;
    switch (role) {
    case KindRole:
        return isHeader ? QStringLiteral("header") : isMore ? QStringLiteral("more") : QStringLiteral("item");
    case GroupIdRole: return s.id.toString(QUuid::WithoutBraces);
    case ItemIdRole: return item ? item->id.toString(QUuid::WithoutBraces) : QString();
    case TitleRole:
        if (item)
            return item->title;
        // The title option overrides the group's own title only on header and "more" rows.
        return m_options.title ? m_options.title(s) : s.title;
    case DetailRole: return item ? item->detail : QString();
    case SizeTextRole: return item ? formatFreedBytes(*item) : formatBytes(s.totalSize());
    case SelectedRole: return item && item->isSelected;
    case SelectionRole: return selectionName(s.selectionState());
    case SymbolRole: return s.systemImage;
    case TintRole: return m_options.tint ? m_options.tint(s) : QColor();
    case CaptionRole:
        if (isMore)
            return Localizer::shared().format(m_options.moreKey, QList<FormatArg>{s.items.size() - m_options.rowCap});
        return isHeader && m_options.caption ? m_options.caption(s) : QString();
    case ExpandedRole: return s.isExpanded;
    case HasItemsRole: return !s.items.isEmpty();
    case MoreCountRole: return int(std::max<qsizetype>(0, s.items.size() - m_options.rowCap));
    case FailedRole: return item && m_failed.contains(item->id);
    case FailureRole: {
        const QString key = item ? m_failed.value(item->id) : QString();
        return key.isEmpty() ? QString() : Localizer::shared().L(key);
    }
    case LastRole: {
        const int next = index.row() + 1;
        // The last row overall, or the row before another group's header.
        return next >= m_rows.size() || m_rows.at(next).group != row.group;
    }
    // An item's folder is shown only when another item reads the same, to tell the two apart.
    case PlaceRole: return item && m_alike.contains(item->id) ? placeOf(item->url) : QString();
    }
    return {};
}

QHash<int, QByteArray> ReclaimRowsModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {GroupIdRole, "groupId"},
        {ItemIdRole, "itemId"},
        {TitleRole, "title"},
        {DetailRole, "detail"},
        {SizeTextRole, "sizeText"},
        {SelectedRole, "selected"},
        {SelectionRole, "selection"},
        {SymbolRole, "symbol"},
        {TintRole, "tint"},
        {CaptionRole, "caption"},
        {ExpandedRole, "expanded"},
        {HasItemsRole, "hasItems"},
        {MoreCountRole, "moreCount"},
        {FailedRole, "failed"},
        {FailureRole, "failure"},
        {LastRole, "last"},
        {PlaceRole, "place"},
    };
}

} // namespace Nimbral
