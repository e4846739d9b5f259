#include "RowListModel.h"

namespace Nimbral {

RowListModel::RowListModel(QByteArrayList roles, QObject *parent) : QAbstractListModel(parent), m_roles(std::move(roles))
{
}

int RowListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant RowListModel::data(const QModelIndex &index, int role) const
{
    // An index past the rows is invalid: nothing there, asked or not.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qsizetype column = role - (Qt::UserRole + 1);
    if (column < 0 || column >= m_roles.size())
        return {};
    return m_rows[index.row()][column];
}

QHash<int, QByteArray> RowListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + int(i), m_roles[i]);
    return names;
}

QVariantMap RowListModel::get(int row) const
{
    QVariantMap values;
    if (row < 0 || row >= count())
        return values;
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        values.insert(QString::fromUtf8(m_roles[i]), m_rows[row][i]);
    return values;
}

QVariantList RowListModel::normalized(const QVariant &row) const
{
    const QVariantMap map = row.toMap();
    QVariantList values;
    values.reserve(m_roles.size());
    for (const QByteArray &role : m_roles)
        values.append(map.value(QString::fromUtf8(role)));
    return values;
}

bool RowListModel::setRows(const QVariantList &rows)
{
    QList<QVariantList> next;
    next.reserve(rows.size());
    for (const QVariant &row : rows)
        next.append(normalized(row));

    bool changed = false;
    const qsizetype kept = std::min(m_rows.size(), next.size());
    for (qsizetype r = 0; r < kept; ++r) {
        QList<int> roles;
        for (qsizetype i = 0; i < m_roles.size(); ++i) {
            if (m_rows[r][i] != next[r][i])
                roles.append(Qt::UserRole + 1 + int(i));
        }
        if (roles.isEmpty())
            continue;
        m_rows[r] = next[r];
        emit dataChanged(index(int(r)), index(int(r)), roles);
        changed = true;
    }
    if (next.size() > m_rows.size()) {
        beginInsertRows({}, int(m_rows.size()), int(next.size()) - 1);
        m_rows.append(next.mid(m_rows.size()));
        endInsertRows();
    } else if (next.size() < m_rows.size()) {
        beginRemoveRows({}, int(next.size()), int(m_rows.size()) - 1);
        m_rows.resize(next.size());
        endRemoveRows();
    } else {
        return changed;
    }
    emit countChanged();
    return true;
}

} // namespace Nimbral
