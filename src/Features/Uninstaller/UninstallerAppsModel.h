#pragma once

#include "Models/InstalledApp.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// The applications of the uninstaller with their leftovers and the user's
// ticks. A change to one application touches its row only.
class UninstallerAppsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The uninstaller's view model owns its lists.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        AppIdRole = Qt::UserRole + 1,
        NameRole,
        IdentifierLineRole,
        TotalSizeRole,
        IsSelectedRole,
        IsExpandedRole,
        LeftoverCountRole,
        LeftoversRole,
        IconPathRole,
        IconThemeNameRole,
        SpokenRole,
    };
    Q_ENUM(Role)

    explicit UninstallerAppsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_apps.size()); }
    const QList<InstalledApp> &apps() const { return m_apps; }
    void setApps(QList<InstalledApp> apps);

    // Each is false, and changes nothing, when no entry has the id.
    bool toggleExpanded(const QUuid &id);
    // Ticking an application ticks the leftovers the scan ticked; those it
    // offered unticked (matched by name alone) wait for their own tick.
    // Unticking it unticks them all.
    bool toggleApp(const QUuid &id);
    bool toggleLeftover(const QUuid &appID, const QUuid &leftoverID);
    // Takes out these applications; the rest keep their order.
    void removeApps(const QSet<QUuid> &ids);
    // Takes these paths out of every application's leftovers.
    void removeLeftovers(const QSet<QString> &paths);

    // The line under an application's name: its identifier, or how many
    // leftovers it has.
    static QString identifierLine(const InstalledApp &app);
    // What a screen reader hears of an application besides its name: its
    // identifier, its size, and how many of its support files there are and
    // how many of them are ticked.
    static QString spokenLine(const InstalledApp &app);
    // The icon theme name of a Flatpak application, else empty.
    static QString iconThemeName(const InstalledApp &app);

signals:
    void countChanged();

private:
    qsizetype rowOf(const QUuid &id) const;
    void changed(qsizetype row, const QList<int> &roles);

    QList<InstalledApp> m_apps;
    QSet<QUuid> m_offeredUnticked; // leftovers the scan did not tick
};

} // namespace Nimbral
