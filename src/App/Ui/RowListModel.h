#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// A short list of rows that a screen shows as cards, gauges, bars or table
// rows, each row a map of named values. New figures are merged in place: an
// unchanged row announces nothing, a changed one announces only the roles
// that changed, and rows come and go only at the end, so the delegates of a
// view are kept and nothing is drawn or animated for a figure that stayed.
// A live list that re-ranks its rows names a key role instead: a row is the
// row of its key (a process id), moved where it now ranks, so the row the
// keys are on keeps its delegate and its name while the others move around it.
class RowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // The role names, in role order; a row's values are read by these keys.
    explicit RowListModel(QByteArrayList roles, QObject *parent = nullptr);
    // Rows told apart by the value of `keyRole`, one of `roles`.
    RowListModel(QByteArrayList roles, const QByteArray &keyRole, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    // The row's values by role name; empty past the end.
    Q_INVOKABLE QVariantMap get(int row) const;

    // Merges the rows (each a QVariantMap) in place; keys that are not roles
    // are ignored. True when anything changed.
    bool setRows(const QVariantList &rows);

signals:
    void countChanged();

private:
    QVariantList normalized(const QVariant &row) const;
    // Announces the roles of row `r` that differ in `next` and takes them.
    bool update(qsizetype r, const QVariantList &next);
    bool mergeByKey(const QList<QVariantList> &next);

    QByteArrayList m_roles;
    qsizetype m_key = -1;
    // One value per role, in role order.
    QList<QVariantList> m_rows;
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
