/*
 * A flat list model of the items the advisor proposes to clean, each shown with its name,
 * location, size and fate. reset replaces the items and fills m_permanent beside them, one flag
 * per row; data, bytesOf and names read both lists by the same row. The flag splits the proposal
 * into items deleted for good, those already inside the user's Trash, and items moved to the
 * Trash.
 */
#include "AIAdvisorProposalModel.h"

#include "Platform/UserLocations.h"
#include "Safety/PathSafety.h"
#include "Support/Localizer.h"

namespace Nimbral {

AIAdvisorProposalModel::AIAdvisorProposalModel(QObject *parent) : QAbstractListModel(parent) {}

int AIAdvisorProposalModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant AIAdvisorProposalModel::data(const QModelIndex &index, int role) const
{
    // An index past the rows is invalid: nothing there, asked or not.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CleanableItem &item = m_items.at(index.row());
    switch (role) {
    case NameRole: return item.name;
    case LocationRole: return displayLocation(item.url);
    case SizeTextRole: return formatFreedBytes(item);
    // m_permanent has one flag per item, because reset fills both lists together.
    case PermanentRole: return m_permanent.at(index.row());
    // A spoken sentence joining the size, location and fate, each from its own localised text.
    case SpokenRole: {
        const Localizer &localizer = Localizer::shared();
        const QString fate = localizer.L(m_permanent.at(index.row()) ? QStringLiteral("ai.proposal.row.permanent")
                                                                     : QStringLiteral("ai.proposal.row.trash"));
        return localizer.format(QStringLiteral("ai.proposal.row.spoken"),
                                QList<FormatArg>{formatFreedBytes(item), displayLocation(item.url), fate});
    }
    }
    return {};
}

QHash<int, QByteArray> AIAdvisorProposalModel::roleNames() const
{
    return {{NameRole, "name"}, {LocationRole, "location"}, {SizeTextRole, "sizeText"}, {PermanentRole, "permanent"},
            {SpokenRole, "spoken"}};
}

// A whole-model reset: permanence is worked out once here, not on each data call.
void AIAdvisorProposalModel::reset(const QList<CleanableItem> &items)
{
    beginResetModel();
    m_items = items;
    m_permanent.clear();
    for (const CleanableItem &item : m_items)
        m_permanent.append(isPermanent(item));
    endResetModel();
}

bool AIAdvisorProposalModel::isPermanent(const CleanableItem &item)
{
    // The cleaner empties what already lies in the Trash.
    return PathSafety::isInsideUserTrash(item.url);
}

qint64 AIAdvisorProposalModel::permanentBytes() const
{
    return bytesOf(true);
}

qint64 AIAdvisorProposalModel::trashBytes() const
{
    return bytesOf(false);
}

// Items of one fate are gathered and handed to FS::freedTogether as one list, not summed row by
// row.
qint64 AIAdvisorProposalModel::bytesOf(bool permanent) const
{
    QList<CleanableItem> items;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_permanent.at(i) == permanent)
            items.append(m_items.at(i));
    }
    return FS::freedTogether(items);
}

// Up to `most` names in row order; the rest of that fate are only counted. Five trash rows with
// most 3 give three names and *more 2; `most` of zero or less gives no names. A null `more` skips
// the count.
QStringList AIAdvisorProposalModel::names(bool permanent, int most, qint64 *more) const
{
    QStringList found;
    qint64 rest = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_permanent.at(i) != permanent)
            continue;
        if (found.size() < most)
            found.append(m_items.at(i).name);
        else
            ++rest;
    }
    if (more)
        *more = rest;
    return found;
}

QString AIAdvisorProposalModel::displayLocation(const QUrl &url)
{
    // The item's local file path is shown through UserLocations' withTilde.
    return UserLocations::shared().withTilde(url.toLocalFile());
}

} // namespace Nimbral
