#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Nimbral {

// A short list of rows that a screen shows as cards, gauges, bars or table
// rows, each row a map of named values. New figures are merged in place: an
// unchanged row announces nothing, a changed one announces only the roles
// that changed, and rows come and go only at the end, so the delegates of a
// view are kept and nothing is drawn or animated for a figure that stayed.
// A live list that re-ranks its rows names a key role instead: a row is the
// row of its key (a process id), moved where it now ranks, so the row the
// keys are on keeps its delegate and its name while the others move around it.
// A screen reader runs behind the keys and still asks about the row they are
// on, and the ones they just left: such a row keeps its key and its delegate.
// When its key leaves, it stays, last, while the keys are on it and through
// the next listing after they left it, with the values a row whose key left
// takes (so it shows no figure that is no longer true, and says so). Another
// row whose key left is given to a key that came rather than dropped, so a
// view keeps its delegate.
class RowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The rows of the last listing: the count without the rows kept after
    // their key left.
    Q_PROPERTY(int listedCount READ listedCount NOTIFY listedCountChanged)

public:
    // The role names, in role order; a row's values are read by these keys.
    explicit RowListModel(QByteArrayList roles, QObject *parent = nullptr);
    // Rows told apart by the value of `keyRole`, one of `roles`.
    RowListModel(QByteArrayList roles, const QByteArray &keyRole, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    int listedCount() const { return m_key < 0 ? count() : m_listed; }
    // The row's values by role name; empty past the end.
    Q_INVOKABLE QVariantMap get(int row) const;

    // Merges the rows (each a QVariantMap) in place; keys that are not roles
    // are ignored. True when anything changed.
    bool setRows(const QVariantList &rows);

    // Whether the keys are on row `row` (its delegate has them): a keyed
    // list keeps that row's delegate as long as a reader may ask about it.
    Q_INVOKABLE void holdRow(int row, bool held);

    // Keyed: the values (by role name) a row kept after its key left takes,
    // told from the values it has; the key role keeps its value.
    using LeftValues = std::function<QVariantMap(const QVariantMap &row)>;
    void setLeftValues(LeftValues values);

signals:
    void countChanged();
    void listedCountChanged();

private:
    QVariantList normalized(const QVariant &row) const;
    // Announces the roles of row `r` that differ in `next` and takes them.
    bool update(qsizetype r, const QVariantList &next);
    bool mergeByKey(QList<QVariantList> next);

    QByteArrayList m_roles;
    qsizetype m_key = -1;
    // One value per role, in role order.
    QList<QVariantList> m_rows;
    // Keyed: each row's own number, which stays with it through moves and a
    // new key, as its delegate does.
    QList<quint64> m_ids;
    quint64 m_lastId = 0;
    // The row the keys are on (0: none), and the rows they were on since the
    // last listing: kept through the next one.
    quint64 m_held = 0;
    QList<quint64> m_visited;
    LeftValues m_leftValues;
    int m_listed = 0;
};

// Stores `value` in `field` and tells whether that changed it.
template <typename T>
bool replaceIfChanged(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace Nimbral
