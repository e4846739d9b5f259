#include "RowListModel.h"

namespace Nimbral {

RowListModel::RowListModel(QByteArrayList roles, QObject *parent) : QAbstractListModel(parent), m_roles(std::move(roles))
{
}

RowListModel::RowListModel(QByteArrayList roles, const QByteArray &keyRole, QObject *parent)
    : RowListModel(std::move(roles), parent)
{
    m_key = m_roles.indexOf(keyRole);
    Q_ASSERT(m_key >= 0);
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

bool RowListModel::update(qsizetype r, const QVariantList &next)
{
    QList<int> roles;
    for (qsizetype i = 0; i < m_roles.size(); ++i) {
        if (m_rows[r][i] != next[i])
            roles.append(Qt::UserRole + 1 + int(i));
    }
    if (roles.isEmpty())
        return false;
    m_rows[r] = next;
    emit dataChanged(index(int(r)), index(int(r)), roles);
    return true;
}

bool RowListModel::mergeByKey(const QList<QVariantList> &next)
{
    const qsizetype before = m_rows.size();
    const auto keyAt = [this](const QList<QVariantList> &rows, qsizetype from, const QVariant &key) {
        for (qsizetype r = from; r < rows.size(); ++r) {
            if (rows[r][m_key] == key)
                return r;
        }
        return qsizetype(-1);
    };
    const auto left = [&](qsizetype r) { return keyAt(next, 0, m_rows[r][m_key]) < 0; };
    bool changed = false;
    // Rows whose key left go from wherever they are, a run at a time; the
    // rest stay rows.
    for (qsizetype last = m_rows.size() - 1; last >= 0; --last) {
        if (!left(last))
            continue;
        qsizetype first = last;
        while (first > 0 && left(first - 1))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        changed = true;
        last = first;
    }
    // Then each place in turn: the row of its key moved up into it, or new
    // rows, a run at a time.
    for (qsizetype r = 0; r < next.size(); ++r) {
        const qsizetype from = keyAt(m_rows, r, next[r][m_key]);
        if (from < 0) {
            qsizetype end = r + 1;
            while (end < next.size() && keyAt(m_rows, r, next[end][m_key]) < 0)
                ++end;
            beginInsertRows({}, int(r), int(end - 1));
            for (qsizetype i = r; i < end; ++i)
                m_rows.insert(i, next[i]);
            endInsertRows();
            changed = true;
            r = end - 1;
            continue;
        }
        if (from != r) {
            beginMoveRows({}, int(from), int(from), {}, int(r));
            m_rows.move(from, r);
            endMoveRows();
            changed = true;
        }
        changed = update(r, next[r]) || changed;
    }
    // Only a key given twice leaves rows past the end.
    if (m_rows.size() > next.size()) {
        beginRemoveRows({}, int(next.size()), int(m_rows.size()) - 1);
        m_rows.resize(next.size());
        endRemoveRows();
    }
    if (m_rows.size() != before)
        emit countChanged();
    return changed;
}

bool RowListModel::setRows(const QVariantList &rows)
{
    QList<QVariantList> next;
    next.reserve(rows.size());
    for (const QVariant &row : rows)
        next.append(normalized(row));
    if (m_key >= 0)
        return mergeByKey(next);

    bool changed = false;
    const qsizetype kept = std::min(m_rows.size(), next.size());
    for (qsizetype r = 0; r < kept; ++r)
        changed = update(r, next[r]) || changed;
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
