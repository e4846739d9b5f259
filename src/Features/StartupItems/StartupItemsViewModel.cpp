#include "StartupItemsViewModel.h"

#include "Support/Localizer.h"

#include <QFileInfo>

namespace Nimbral {

namespace {

// True when `next` is `rows` with some rows taken out, order kept.
bool isShrunkFrom(const QList<StartupItem> &rows, const QList<StartupItem> &next)
{
    if (next.size() > rows.size())
        return false;
    qsizetype j = 0;
    for (qsizetype i = 0; i < rows.size() && j < next.size(); ++i) {
        if (rows.at(i).id == next.at(j).id)
            ++j;
    }
    return j == next.size();
}

} // namespace

// --- rows ----------------------------------------------------------------------

QString StartupItemRows::detailLine(const StartupItem &item)
{
    return item.program.isEmpty() ? QFileInfo(item.url.toLocalFile()).fileName() : item.program;
}

int StartupItemRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StartupItemRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const StartupItem &item = m_rows.at(index.row());
    switch (role) {
    case ItemIdRole: return item.id.toString(QUuid::WithoutBraces);
    case LabelRole: return item.label;
    case DetailRole: return detailLine(item);
    case UrlRole: return item.url;
    case FailedRole: return m_failed.contains(item.id);
    }
    return {};
}

QHash<int, QByteArray> StartupItemRows::roleNames() const
{
    return {{ItemIdRole, "itemId"}, {LabelRole, "label"}, {DetailRole, "detail"}, {UrlRole, "fileUrl"},
            {FailedRole, "failed"}};
}

void StartupItemRows::take(const QList<StartupItem> &next)
{
    if (!m_rows.isEmpty() && isShrunkFrom(m_rows, next)) {
        qsizetype j = 0;
        for (qsizetype i = 0; i < m_rows.size();) {
            if (j < next.size() && m_rows.at(i).id == next.at(j).id) {
                ++i;
                ++j;
                continue;
            }
            beginRemoveRows({}, int(i), int(i));
            m_failed.remove(m_rows.at(i).id);
            m_rows.removeAt(i);
            endRemoveRows();
        }
        return;
    }
    beginResetModel();
    m_rows = next;
    QSet<QUuid> present;
    for (const StartupItem &item : std::as_const(m_rows))
        present.insert(item.id);
    m_failed.intersect(present);
    endResetModel();
}

bool StartupItemRows::setFailed(const QUuid &id, bool failed)
{
    qsizetype row = 0;
    while (row < m_rows.size() && m_rows.at(row).id != id)
        ++row;
    if (row == m_rows.size() || m_failed.contains(id) == failed)
        return false;
    if (failed)
        m_failed.insert(id);
    else
        m_failed.remove(id);
    const QModelIndex changed = index(int(row));
    emit dataChanged(changed, changed, {FailedRole});
    return true;
}

// --- view model ------------------------------------------------------------------

StartupItemsViewModel::StartupItemsViewModel(QObject *parent)
    : QObject(parent), m_model(new StartupItemsModel(this)), m_rows(new StartupItemRows(this))
{
    connect(m_model, &StartupItemsModel::didScanChanged, this, &StartupItemsViewModel::didScanChanged);
    connect(m_model, &StartupItemsModel::itemsChanged, this, [this] {
        const int countBefore = count();
        const int failedBefore = failedCount();
        m_rows->take(m_model->items());
        if (count() != countBefore)
            emit countChanged();
        if (failedCount() != failedBefore)
            emit failedCountChanged();
    });
    connect(m_model, &StartupItemsModel::removeCancelled, this, [this](const QUuid &id) {
        m_removing.remove(id);
        m_doneLine = L(QStringLiteral("clean.cancelled"));
        emit doneLineChanged();
    });
    connect(m_model, &StartupItemsModel::removeFinished, this, [this](const QUuid &id, bool removed, bool toTrash) {
        const QString label = m_removing.take(id);
        if (m_rows->setFailed(id, !removed))
            emit failedCountChanged();
        if (removed) {
            m_doneLine = Localizer::shared().format(
                // Launch items never lie in the Trash: gone without a move, it was gone already.
                toTrash ? QStringLiteral("startup.done.trashed") : QStringLiteral("startup.done.gone"),
                QList<FormatArg>{label});
            emit doneLineChanged();
        }
    });
}

void StartupItemsViewModel::scan() { m_model->scan(); }

void StartupItemsViewModel::remove(const QString &itemId)
{
    const QUuid id = QUuid::fromString(itemId);
    for (const StartupItem &item : m_rows->items()) {
        if (item.id == id) {
            m_removing.insert(id, item.label);
            m_model->remove(item);
            return;
        }
    }
}

} // namespace Nimbral
