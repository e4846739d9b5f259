#pragma once

#include "KeptRun.h"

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

class MaintenanceTaskList;

// The six chores in their fixed order with the state of each. A chore runs
// on the clean pool and outlives the model: its outcome is kept until a
// screen in view has shown it.
class MaintenanceModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Nimbral::MaintenanceTaskList *taskList READ taskList CONSTANT)

public:
    // Capitalised so QML can name them.
    enum class State { Idle, Running, Success, Failed };
    Q_ENUM(State)

    explicit MaintenanceModel(QObject *parent = nullptr);
    // Each chore's run is kept for the process under `keptAs` and its key;
    // without a name the model keeps its runs to itself.
    explicit MaintenanceModel(std::shared_ptr<const MaintenanceRunner> runner, QObject *parent = nullptr,
                              const QString &keptAs = {});

    MaintenanceTaskList *taskList() const { return m_list; }
    int rowCount() const { return int(m_tasks.size()); }
    const QList<MaintenanceTask> &tasks() const { return m_tasks; }
    State state(int row) const;

    // Starts the chore of this row; an unavailable chore is never started.
    Q_INVOKABLE void run(int row);
    // The user chose another section: this screen is on its way out, and a
    // chore that ends now, or whose outcome it showed only a moment, is
    // shown by the next maintenance screen too.
    Q_INVOKABLE void sectionLeft();

private:
    void setState(int row, State state);
    // The chore of `row` under way, as its kept run has it; its outcome once it ended.
    void followChore(int row);
    void showChoreOutcome(int row);

    std::shared_ptr<const MaintenanceRunner> m_runner;
    QList<MaintenanceTask> m_tasks;
    QList<State> m_states;
    QList<KeptRun *> m_kept;
    bool m_left = false;
    MaintenanceTaskList *m_list;
    friend class MaintenanceTaskList;
};

// The chores as rows for the screen, read from their model.
class MaintenanceTaskList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the maintenance model")

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        SystemImageRole,
        TintRole,
        NeedsAdminRole,
        AvailableRole,
        StateRole,
    };

    explicit MaintenanceTaskList(MaintenanceModel *model);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void stateChanged(int row);

private:
    const MaintenanceModel *m_model;
};

} // namespace Nimbral
