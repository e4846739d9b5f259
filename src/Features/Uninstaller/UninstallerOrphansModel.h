#pragma once

#include "Models/OrphanItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The support items no installed application claims, with the user's ticks.
class UninstallerOrphansModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The uninstaller's view model owns its lists.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        OrphanIdRole = Qt::UserRole + 1,
        NameRole,
        UrlRole,
        KindKeyRole,
        SymbolRole,
        SizeRole,
        IsSelectedRole,
        SizeTextRole,
    };
    Q_ENUM(Role)

    explicit UninstallerOrphansModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_orphans.size()); }
    const QList<OrphanItem> &orphans() const { return m_orphans; }
    void setOrphans(QList<OrphanItem> orphans);
    bool toggle(const QUuid &id);
    // Takes out the orphans at these paths; the rest keep their order.
    void removePaths(const QSet<QString> &paths);

    // The symbol of a support item's kind, for leftover and orphan rows alike.
    static QString kindSymbol(LeftoverKind kind);

signals:
    void countChanged();

private:
    QList<OrphanItem> m_orphans;
};

} // namespace Nimbral
