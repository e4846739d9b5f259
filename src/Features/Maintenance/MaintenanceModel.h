#pragma once

#include "MaintenanceRunner.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace Nimbral {

// One chore of the maintenance screen.
struct MaintenanceTask {
    QUuid id;
    QString key; // text stem: key + ".title", key + ".detail"
    QString systemImage;
    QColor tint;
    MaintenancePlan plan;
};

// The six chores in their fixed order with the state of each. A chore runs
// on the clean pool; its outcome comes back to the main thread, and only while
// this model still exists.
class MaintenanceModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

public:
    // Capitalised so QML can name them.
    enum class State { Idle, Running, Success, Failed };
    Q_ENUM(State)

    enum Role {
        KeyRole = Qt::UserRole + 1,
        SystemImageRole,
        TintRole,
        NeedsAdminRole,
        AvailableRole,
        StateRole,
    };

    explicit MaintenanceModel(QObject *parent = nullptr);
    explicit MaintenanceModel(std::shared_ptr<const MaintenanceRunner> runner, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<MaintenanceTask> &tasks() const { return m_tasks; }
    State state(int row) const;

    // Starts the chore of this row; an unavailable chore is never started.
    Q_INVOKABLE void run(int row);

private:
    void setState(int row, State state);

    std::shared_ptr<const MaintenanceRunner> m_runner;
    QList<MaintenanceTask> m_tasks;
    QList<State> m_states;
};

} // namespace Nimbral
