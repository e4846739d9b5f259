#pragma once

#include "Models/CleanableItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The large files found, largest first, with the user's ticks.
class LargeFilesListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The large-files screen's view model owns its list.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        UrlRole,
        FolderTextRole,
        SizeRole,
        SelectedRole,
        IconNameRole,
        IconToneRole,
        SizeTextRole,
    };
    Q_ENUM(Role)

    explicit LargeFilesListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    const QList<CleanableItem> &items() const { return m_items; }
    void setItems(QList<CleanableItem> items);
    // Flips one item's tick; false when no item has this id.
    bool toggle(const QUuid &id);
    // Takes out the items with these ids; the rest keep their order.
    void remove(const QSet<QUuid> &ids);

    // The symbol and colour of a file by its extension; the tone names a
    // palette colour ("accent", "accent2", "success", "warning", "secondary").
    static QString iconName(const QString &fileName);
    static QString iconTone(const QString &fileName);
    // "Home" for the home folder itself, "~/…" below it, else the full folder.
    static QString folderText(const QUrl &url, const QString &home);

signals:
    void countChanged();

private:
    QList<CleanableItem> m_items;
    QString m_home;
};

} // namespace Nimbral
