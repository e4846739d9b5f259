#pragma once

#include "Models/DuplicateGroup.h"

#include <QAbstractListModel>
#include <QList>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The duplicate groups flattened into the rows one list view shows: per group
// a header row and, while it is open, one row per copy. The groups, with the
// selection and expansion, live here; a change touches only its own rows.
class DuplicatesRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the duplicates view model")

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "header" or "file"
        GroupIdRole,
        FileIdRole,
        TitleRole,      // header: the first copy's name; file: its own name
        CaptionRole,    // header: copies and size of one
        WastedTextRole, // header: the space all copies but one take
        FolderRole,     // file: the folder holding it
        UrlRole,
        SelectedRole,
        KeepRole,   // file: the first copy, the one kept
        FailedRole, // file: a removal of it failed or was refused
        FailureRole, // file: why it stayed, in the interface language
        ExpandedRole,
        LastRole, // the last row of its group's card
        SpokenRole, // file: where it lies (short) and whether it goes, for screen readers
    };
    Q_ENUM(Role)

    explicit DuplicatesRowsModel(QObject *parent = nullptr);

    void setGroups(QList<DuplicateGroup> groups);
    const QList<DuplicateGroup> &groups() const { return m_groups; }

    // Copies that a removal left on disk, each with the text key of why;
    // they stay listed, marked.
    void setFailed(QHash<QUuid, QString> reasons);
    QSet<QUuid> failed() const;
    // Opens every group that holds a failed copy.
    void expandFailed();

    bool toggleExpanded(const QUuid &groupId);
    bool toggleFile(const QUuid &groupId, const QUuid &fileId);
    // Every copy selected except the first of each group.
    void selectAllButFirst();

    // size × (copies − 1), summed over the groups.
    qint64 totalWasted() const;
    qint64 selectedBytes() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // Selection or content changed: the totals are to be read again.
    void contentsChanged();

private:
    struct Row {
        int group;
        int file; // -1: the header
    };
    int groupIndex(const QUuid &id) const;
    void rebuildRows();
    static QString folderOf(const DuplicateFile &file);
    // What each copy holds on the disk, as the caption says.
    static qint64 heldByEach(const DuplicateGroup &group);

    QList<DuplicateGroup> m_groups;
    QList<Row> m_rows;
    QList<int> m_headerRows; // the row of each group's header
    QHash<QUuid, QString> m_failed;
};

} // namespace Nimbral
