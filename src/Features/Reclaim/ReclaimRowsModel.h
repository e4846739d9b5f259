#pragma once

#include "Reclaim/ReclaimSection.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Nimbral {

// The found groups flattened into the rows one list view shows: per group a
// header row, and while it is open one row per item (up to a cap) and a
// closing "n more" row. The groups themselves, with the selection, live here;
// a change touches only the rows it concerns.
class ReclaimRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a view model")

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "header", "item" or "more"
        GroupIdRole,
        ItemIdRole,
        TitleRole,
        DetailRole,
        SizeTextRole,
        SelectedRole,
        SelectionRole, // "none", "partial" or "all", of the group
        SymbolRole,
        TintRole,
        CaptionRole,
        ExpandedRole,
        HasItemsRole,
        MoreCountRole,
        FailedRole,
        FailureRole, // why a failed item stayed, in the interface language
        LastRole, // the last row of its group's card
        PlaceRole, // the folder an item lies in, only when another item reads alike
    };

    struct Options {
        int rowCap = 80;
        // A group's title when it is drawn; the group's own title when unset.
        std::function<QString(const ReclaimSection &)> title;
        // The line under a group's title.
        std::function<QString(const ReclaimSection &)> caption;
        // The colour of a group's marks and tile.
        std::function<QColor(const ReclaimSection &)> tint;
        // The format key of the closing line, filled with the hidden count.
        QString moreKey = QStringLiteral("reclaim.more");
    };

    explicit ReclaimRowsModel(QObject *parent = nullptr);

    void setOptions(Options options);
    void setSections(QList<ReclaimSection> sections);
    const QList<ReclaimSection> &sections() const { return m_sections; }

    // Items that a clean could not remove, each with the text key of why;
    // they stay listed, marked.
    void setFailed(QHash<QUuid, QString> reasons);
    const QHash<QUuid, QString> &failed() const { return m_failed; }
    // Opens every group that holds a failed item, so what stayed is in view.
    void expandFailed();

    bool toggleExpanded(const QUuid &sectionId);
    bool toggleSection(const QUuid &sectionId);
    bool toggleItem(const QUuid &sectionId, const QUuid &itemId);

    qint64 totalSize() const;
    qint64 selectedSize() const;
    int selectedCount() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // Selection or content changed: the totals are to be read again.
    void contentsChanged();

private:
    struct Row {
        int group;
        int item; // -1: header, -2: the "more" line
    };
    int sectionIndex(const QUuid &id) const;
    int headerRow(int group) const;
    int visibleItemRows(int group) const;
    void rebuildRows();
    void groupRowsChanged(int group);

    Options m_options;
    QList<ReclaimSection> m_sections;
    QList<Row> m_rows;
    QHash<QUuid, QString> m_failed;
    // Items whose title and detail another item shares.
    QSet<QUuid> m_alike;
};

} // namespace Nimbral
