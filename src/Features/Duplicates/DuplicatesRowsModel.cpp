/*
 * Flattens the duplicate groups into the single row list a list view reads: each group gives a
 * header row, then one row per copy while it is expanded. `rebuildRows` derives `m_rows` and
 * `m_headerRows` from `m_groups`, so any change to the group list or to an expansion calls it
 * between the model's begin and end notifications. Selection toggles edit the copies in place and
 * only report the rows they touch. `data` resolves a row to its group and optional copy, reading
 * failure reasons from `m_failed` by copy id, and `contentsChanged` asks listeners to read the
 * totals again.
 */
#include "DuplicatesRowsModel.h"

#include "Platform/UserLocations.h"
#include "Support/Localizer.h"

#include <algorithm>

namespace Nimbral {

DuplicatesRowsModel::DuplicatesRowsModel(QObject *parent) : QAbstractListModel(parent) {}

void DuplicatesRowsModel::setGroups(QList<DuplicateGroup> groups)
{
    // A new group list clears the failure marks, since they name copies of the list being
    // replaced; every row may change, so the whole model is reset.
    beginResetModel();
    m_groups = std::move(groups);
    m_failed.clear();
    rebuildRows();
    endResetModel();
    emit contentsChanged();
}

void DuplicatesRowsModel::setFailed(QHash<QUuid, QString> reasons)
{
    m_failed = std::move(reasons);
    // The row count is unchanged and only the two failure roles are reported; with no rows there
    // is no valid range to report, so the signal is skipped.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {FailedRole, FailureRole});
}

QSet<QUuid> DuplicatesRowsModel::failed() const
{
    QSet<QUuid> ids;
    for (auto it = m_failed.cbegin(); it != m_failed.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

void DuplicatesRowsModel::expandFailed()
{
    bool changed = false;
    for (DuplicateGroup &group : m_groups) {
        if (group.isExpanded)
            continue;
        for (const DuplicateFile &file : std::as_const(group.files)) {
            if (m_failed.contains(file.id)) {
                group.isExpanded = true;
                changed = true;
                break;
            }
        }
    }
    // Only closed groups holding a failed copy are opened; when none were, no reset is sent and
    // the view keeps its state.
    if (!changed)
        return;
    beginResetModel();
    rebuildRows();
    endResetModel();
}

int DuplicatesRowsModel::groupIndex(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        if (m_groups.at(i).id == id)
            return int(i);
    }
    return -1;
}

void DuplicatesRowsModel::rebuildRows()
{
    m_rows.clear();
    m_headerRows.clear();
    m_headerRows.reserve(m_groups.size());
    // Each header's position is recorded for its group. Example: group A open with 3 copies and
    // group B closed give rows A-header 0, A copies 1 to 3, B-header 4, so `m_headerRows` is {0,
    // 4}.
    for (int g = 0; g < m_groups.size(); ++g) {
        m_headerRows.append(int(m_rows.size()));
        m_rows.append({g, -1});
        const DuplicateGroup &group = m_groups.at(g);
        if (!group.isExpanded)
            continue;
        for (int f = 0; f < group.files.size(); ++f)
            m_rows.append({g, f});
    }
}

bool DuplicatesRowsModel::toggleExpanded(const QUuid &groupId)
{
    const int g = groupIndex(groupId);
    if (g < 0)
        return false;
    DuplicateGroup &group = m_groups[g];
    const int header = m_headerRows.at(g);
    const int count = int(group.files.size());
    // The copies sit just below the header, so they occupy rows header+1 to header+count; with
    // header 4 and 3 copies that is rows 5 to 7. The begin call must come before the rows change
    // and the end call after, and a group with no copies skips both because the range would be
    // empty.
    if (group.isExpanded) {
        if (count > 0)
            beginRemoveRows({}, header + 1, header + count);
        group.isExpanded = false;
        rebuildRows();
        if (count > 0)
            endRemoveRows();
    } else {
        if (count > 0)
            beginInsertRows({}, header + 1, header + count);
        group.isExpanded = true;
        rebuildRows();
        if (count > 0)
            endInsertRows();
    }
    // The header's expanded flag changes, and so does its LastRole: a closed group ends at its
    // header, an open one at its final copy.
    emit dataChanged(index(header), index(header), {ExpandedRole, LastRole});
    return true;
}

bool DuplicatesRowsModel::toggleFile(const QUuid &groupId, const QUuid &fileId)
{
    const int g = groupIndex(groupId);
    if (g < 0)
        return false;
    DuplicateGroup &group = m_groups[g];
    for (qsizetype f = 0; f < group.files.size(); ++f) {
        if (group.files.at(f).id != fileId)
            continue;
        group.files[f].isSelected = !group.files.at(f).isSelected;
        // Copy f is at row header+1+f only while its group is open; a closed group shows no copy
        // rows, so only the totals are signalled.
        if (group.isExpanded) {
            const QModelIndex row = index(m_headerRows.at(g) + 1 + int(f));
            emit dataChanged(row, row, {SelectedRole, SpokenRole});
        }
        emit contentsChanged();
        return true;
    }
    return false;
}

void DuplicatesRowsModel::selectAllButFirst()
{
    for (DuplicateGroup &group : m_groups) {
        for (qsizetype f = 0; f < group.files.size(); ++f)
            group.files[f].isSelected = f != 0;
    }
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole, SpokenRole});
    emit contentsChanged();
}

qint64 DuplicatesRowsModel::totalWasted() const
{
    qint64 sum = 0;
    for (const DuplicateGroup &group : m_groups)
        sum += group.wastedBytes();
    return sum;
}

qint64 DuplicatesRowsModel::selectedBytes() const
{
    qint64 sum = 0;
    for (const DuplicateGroup &group : m_groups)
        sum += group.selectedBytes();
    return sum;
}

// What a copy holds on the disk, its length aside (a sparse copy holds less),
// whatever other names it has; the most any copy of the group holds.
qint64 DuplicatesRowsModel::heldByEach(const DuplicateGroup &group)
{
    // A group with no copies yields 0.
    qint64 most = 0;
    for (const DuplicateFile &file : group.files) {
        qint64 held = file.size;
        for (const FS::SharedFile &shared : file.shared)
            held = std::max(held, shared.bytes);
        most = std::max(most, held);
    }
    return most;
}

QString DuplicatesRowsModel::folderOf(const DuplicateFile &file)
{
    const QString path = file.url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).path();
    // A copy directly under the file system root leaves an empty path, which is shown as "/".
    return path.isEmpty() ? QStringLiteral("/") : path;
}

int DuplicatesRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DuplicatesRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row row = m_rows.at(index.row());
    const DuplicateGroup &group = m_groups.at(row.group);
    // Header rows carry file -1, so `file` stays null for them and the file-only roles return
    // empty values.
    const DuplicateFile *file = row.file >= 0 ? &group.files.at(row.file) : nullptr;
    const qsizetype copies = group.files.size();
    switch (role) {
    case KindRole:
        return file ? QStringLiteral("file") : QStringLiteral("header");
    case GroupIdRole:
        return group.id.toString(QUuid::WithoutBraces);
    case FileIdRole:
        return file ? file->id.toString(QUuid::WithoutBraces) : QString();
    case TitleRole:
        if (file)
            return file->name;
        // A header of a group with no copies falls back to the fixed title.
        return copies > 0 ? group.files.first().name : QStringLiteral("Duplicate");
    case CaptionRole:
        if (file)
            return QString();
        return Localizer::shared().format(QStringLiteral("dup.copies"),
                                          QList<FormatArg>{qint64(copies), formatBytes(heldByEach(group))});
    case WastedTextRole:
        return file ? QString() : formatBytes(group.wastedBytes());
    case FolderRole:
        return file ? folderOf(*file) : QString();
    case SpokenRole: {
        if (!file)
            return QString();
        const Localizer &localizer = Localizer::shared();
        const QString fate = localizer.L(file->isSelected ? QStringLiteral("dup.copy.removed")
                                                          : QStringLiteral("dup.copy.kept"));
        return localizer.format(QStringLiteral("dup.copy.spoken"),
                                QList<FormatArg>{UserLocations::shared().withTilde(folderOf(*file)), fate});
    }
    case UrlRole:
        return file ? file->url : QUrl();
    case SelectedRole:
        return file && file->isSelected;
    case KeepRole:
        return row.file == 0;
    case FailedRole:
        return file && m_failed.contains(file->id);
    case FailureRole: {
        // A header, or a copy that is not marked failed, gives an empty key and so an empty text
        // rather than a lookup.
        const QString key = file ? m_failed.value(file->id) : QString();
        return key.isEmpty() ? QString() : Localizer::shared().L(key);
    }
    case ExpandedRole:
        return group.isExpanded;
    case LastRole: {
        const int next = index.row() + 1;
        // True when the next row is past the end or starts another group; a closed group's header
        // is followed by the next header, so it counts as last.
        return next >= m_rows.size() || m_rows.at(next).group != row.group;
    }
    }
    return {};
}

QHash<int, QByteArray> DuplicatesRowsModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {GroupIdRole, "groupId"},
        {FileIdRole, "fileId"},
        {TitleRole, "title"},
        {CaptionRole, "caption"},
        {WastedTextRole, "wastedText"},
        {FolderRole, "folder"},
        {UrlRole, "url"},
        {SelectedRole, "selected"},
        {KeepRole, "keep"},
        {FailedRole, "failed"},
        {FailureRole, "failure"},
        {ExpandedRole, "expanded"},
        {LastRole, "last"},
        {SpokenRole, "spoken"},
    };
}

} // namespace Nimbral
