/*
 * Keeps rows as value lists in role order and turns each new listing into the fewest model
 * signals. Without a key role, setRows updates rows in place by position and grows or shrinks only
 * the tail. With a key role, mergeByKey matches rows by key and gives each row a lasting id in
 * m_ids. It keeps rows the keys visited after their key left, removes the rows not reused, and
 * then inserts, moves and updates rows place by place. holdRow and setLeftValues feed that merge;
 * QML reads rows through data and get.
 */
#include "RowListModel.h"

#include <algorithm>

namespace Nimbral {

RowListModel::RowListModel(QByteArrayList roles, QObject *parent) : QAbstractListModel(parent), m_roles(std::move(roles))
{
}

RowListModel::RowListModel(QByteArrayList roles, const QByteArray &keyRole, QObject *parent)
    : RowListModel(std::move(roles), parent)
{
    // A key role not among the roles leaves m_key at -1, which release builds treat as an unkeyed
    // list.
    m_key = m_roles.indexOf(keyRole);
    Q_ASSERT(m_key >= 0);
}

int RowListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant RowListModel::data(const QModelIndex &index, int role) const
{
    // An index past the rows is invalid: nothing there, asked or not.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Role numbers follow roleNames: with UserRole at 256, roles [name, cpu] are 257 and 258, so
    // role 258 reads column 1.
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
    // A role the map lacks becomes an invalid QVariant, so every row has one value per role and
    // update can compare columns one to one.
    const QVariantMap map = row.toMap();
    QVariantList values;
    values.reserve(m_roles.size());
    for (const QByteArray &role : m_roles)
        values.append(map.value(QString::fromUtf8(role)));
    return values;
}

// Expects r to be an existing row and next to hold one value per role, as normalized gives.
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

void RowListModel::holdRow(int row, bool held)
{
    // Unkeyed lists keep no ids, so holding a row means nothing there.
    if (m_key < 0 || row < 0 || row >= count())
        return;
    const quint64 id = m_ids[row];
    if (held) {
        m_held = id;
        // Every row held since the last listing is remembered, not only the current one, so a row
        // the keys just left survives the next merge.
        if (!m_visited.contains(id))
            m_visited.append(id);
    } else if (m_held == id) {
        m_held = 0;
    }
}

void RowListModel::setLeftValues(LeftValues values)
{
    m_leftValues = std::move(values);
}

bool RowListModel::mergeByKey(QList<QVariantList> next)
{
    const qsizetype before = m_rows.size();
    const int listedBefore = m_listed;
    m_listed = int(next.size());
    // Linear search, which is enough for short lists; answers -1 when no row has the key.
    const auto keyAt = [this](const QList<QVariantList> &rows, const QVariant &key) {
        for (qsizetype r = 0; r < rows.size(); ++r) {
            if (rows[r][m_key] == key)
                return r;
        }
        return qsizetype(-1);
    };
    // The rows a reader may still ask about (the row under the keys, and
    // those they were on since the last listing) stay, last, when their keys
    // left, and take the values of a row whose key left.
    const auto visited = [this](qsizetype i) { return m_visited.contains(m_ids[i]); };
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // Rows that were not visited, or whose key is still listed, need no keeping.
        if (!visited(i) || keyAt(next, m_rows[i][m_key]) >= 0)
            continue;
        QVariantList kept = m_rows[i];
        // Without a LeftValues function the kept row keeps its old values; the key column is never
        // overwritten, so the row stays its own.
        const QVariantMap left = m_leftValues ? m_leftValues(get(int(i))) : QVariantMap();
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            const qsizetype role = m_roles.indexOf(it.key().toUtf8());
            if (role >= 0 && role != m_key)
                kept[role] = it.value();
        }
        next.append(kept);
    }

    // Which row takes each place: the row of its key, else a spare row
    // whose key left (its delegate is kept), else a new one (0).
    QList<quint64> target(next.size(), 0);
    QList<bool> taken(m_rows.size(), false);
    QList<qsizetype> open;
    for (qsizetype r = 0; r < next.size(); ++r) {
        for (qsizetype i = 0; i < m_rows.size() && target[r] == 0; ++i) {
            // taken keeps two rows with the same key from both claiming one old row.
            if (!taken[i] && m_rows[i][m_key] == next[r][m_key]) {
                taken[i] = true;
                target[r] = m_ids[i];
            }
        }
        if (target[r] == 0)
            open.append(r);
    }
    QList<quint64> gone;
    for (qsizetype i = 0, k = 0; i < m_rows.size(); ++i) {
        if (taken[i])
            continue;
        if (k < open.size())
            target[open[k++]] = m_ids[i];
        else
            gone.append(m_ids[i]);
    }

    bool changed = false;
    // Removing from the end backwards, a run at a time, keeps the indexes of rows not yet checked
    // valid and sends one signal per run.
    for (qsizetype last = m_rows.size() - 1; last >= 0; --last) {
        if (!gone.contains(m_ids[last]))
            continue;
        qsizetype first = last;
        while (first > 0 && gone.contains(m_ids[first - 1]))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_rows.remove(first, last - first + 1);
        m_ids.remove(first, last - first + 1);
        endRemoveRows();
        changed = true;
        // The loop's decrement then resumes just before the run, at a row known to stay.
        last = first;
    }
    // Then each place in turn: its row moved up into it, or new rows, a run
    // at a time.
    for (qsizetype r = 0; r < next.size(); ++r) {
        if (target[r] == 0) {
            qsizetype end = r + 1;
            while (end < next.size() && target[end] == 0)
                ++end;
            beginInsertRows({}, int(r), int(end - 1));
            for (qsizetype i = r; i < end; ++i) {
                m_rows.insert(i, next[i]);
                m_ids.insert(i, ++m_lastId);
            }
            endInsertRows();
            changed = true;
            r = end - 1;
            continue;
        }
        // Every targeted id survived removal, and places before r already hold their rows, so the
        // row is found at r or below it.
        const qsizetype from = m_ids.indexOf(target[r], r);
        Q_ASSERT(from >= r);
        if (from != r) {
            // Moving one row up to r is a valid Qt move, since the destination lies before the
            // source.
            beginMoveRows({}, int(from), int(from), {}, int(r));
            m_rows.move(from, r);
            m_ids.move(from, r);
            endMoveRows();
            changed = true;
        }
        // Moved or not, the row then takes the new values, announcing only the roles that differ.
        changed = update(r, next[r]) || changed;
    }
    Q_ASSERT(m_rows.size() == next.size());
    // The visited set starts again with only the held row, so a row is kept through one listing
    // after the keys leave it.
    m_visited.clear();
    if (m_ids.contains(m_held))
        m_visited.append(m_held);
    else
        m_held = 0;
    if (m_rows.size() != before)
        emit countChanged();
    if (m_listed != listedBefore)
        emit listedCountChanged();
    return changed;
}

bool RowListModel::setRows(const QVariantList &rows)
{
    QList<QVariantList> next;
    next.reserve(rows.size());
    for (const QVariant &row : rows)
        next.append(normalized(row));
    if (m_key >= 0)
        return mergeByKey(std::move(next));

    bool changed = false;
    // Without a key, rows keep their places: the shared prefix is updated and only the tail is
    // inserted or removed.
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
        // Same size: no count change to announce, only whether any value changed.
        return changed;
    }
    emit countChanged();
    return true;
}

} // namespace Nimbral
