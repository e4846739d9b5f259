#include "AIAdvisorProposalModel.h"

#include "Support/Localizer.h"

#include <QDir>

namespace Nimbral {

AIAdvisorProposalModel::AIAdvisorProposalModel(QObject *parent) : QAbstractListModel(parent) {}

int AIAdvisorProposalModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant AIAdvisorProposalModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CleanableItem &item = m_items.at(index.row());
    switch (role) {
    case NameRole: return item.name;
    case LocationRole: return displayLocation(item.url);
    case SizeTextRole: return formatBytes(item.size);
    }
    return {};
}

QHash<int, QByteArray> AIAdvisorProposalModel::roleNames() const
{
    return {{NameRole, "name"}, {LocationRole, "location"}, {SizeTextRole, "sizeText"}};
}

void AIAdvisorProposalModel::reset(const QList<CleanableItem> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

QString AIAdvisorProposalModel::displayLocation(const QUrl &url)
{
    const QString path = url.toLocalFile();
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace Nimbral
