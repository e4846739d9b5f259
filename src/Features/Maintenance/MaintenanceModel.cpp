#include "MaintenanceModel.h"

#include "Support/WorkerPools.h"
#include "Theme.h"
#include "WhenDone.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace Nimbral {

MaintenanceModel::MaintenanceModel(QObject *parent)
    : MaintenanceModel(std::make_shared<const MaintenanceRunner>(), parent)
{
}

MaintenanceModel::MaintenanceModel(std::shared_ptr<const MaintenanceRunner> runner, QObject *parent)
    : QObject(parent), m_runner(std::move(runner))
{
    // Palette tints are taken once, as the model is built.
    const AppPalette &palette = Theme::current();
    const struct {
        const char *key;
        const char *symbol;
        QColor tint;
    } table[] = {
        {"maint.dns", "network", palette.accent2},
        {"maint.purge", "memorychip.fill", Theme::success()},
        {"maint.spotlight", "magnifyingglass.circle.fill", Theme::warning()},
        {"maint.quicklook", "eye.fill", Theme::indigo()},
        {"maint.finder", "macwindow", palette.magenta},
        {"maint.periodic", "calendar.badge.clock", Theme::teal()},
    };
    for (const auto &row : table) {
        const QString key = QLatin1String(row.key);
        m_tasks.append({QUuid::createUuid(), key, QLatin1String(row.symbol), row.tint, m_runner->plan(key)});
        m_states.append(State::Idle);
    }
    m_list = new MaintenanceTaskList(this);
}

MaintenanceModel::State MaintenanceModel::state(int row) const
{
    return row >= 0 && row < m_states.size() ? m_states[row] : State::Idle;
}

void MaintenanceModel::run(int row)
{
    if (row < 0 || row >= m_tasks.size() || !m_tasks[row].plan.available)
        return;
    setState(row, State::Running);
    // The worker holds the runner and the plan by value, never this model.
    std::shared_ptr<const MaintenanceRunner> runner = m_runner;
    const MaintenancePlan plan = m_tasks[row].plan;
    const QUuid id = m_tasks[row].id;
    whenDone(this, QtConcurrent::run(WorkerPools::cleans(), [runner, plan] {
                 bool cancelled = false;
                 const bool succeeded = runner->run(plan, &cancelled);
                 return std::pair{succeeded, cancelled};
             }),
             [this, id](std::pair<bool, bool> ran) {
            // Cancelled while it waited: nothing was touched, the chore is as it was.
            const State state = ran.second ? State::Idle : ran.first ? State::Success : State::Failed;
            for (int i = 0; i < m_tasks.size(); ++i) {
                if (m_tasks[i].id == id)
                    setState(i, state);
            }
        });
}

void MaintenanceModel::setState(int row, State state)
{
    m_states[row] = state;
    m_list->stateChanged(row);
}

MaintenanceTaskList::MaintenanceTaskList(MaintenanceModel *model) : QAbstractListModel(model), m_model(model) {}

int MaintenanceTaskList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_model->m_tasks.size());
}

QVariant MaintenanceTaskList::data(const QModelIndex &index, int role) const
{
    // An index past the rows is invalid: nothing there, asked or not.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MaintenanceTask &task = m_model->m_tasks[index.row()];
    switch (role) {
    case KeyRole: return task.key;
    case SystemImageRole: return task.systemImage;
    case TintRole: return task.tint;
    case NeedsAdminRole: return task.plan.needsAdmin;
    case AvailableRole: return task.plan.available;
    case StateRole: return int(m_model->m_states[index.row()]);
    default: return {};
    }
}

QHash<int, QByteArray> MaintenanceTaskList::roleNames() const
{
    // One role a line: the symbol check reads literals beside "systemImage" as symbol names.
    return {
        {KeyRole, "key"},
        {SystemImageRole, "systemImage"},
        {TintRole, "tint"},
        {NeedsAdminRole, "needsAdmin"},
        {AvailableRole, "available"},
        {StateRole, "state"},
    };
}

void MaintenanceTaskList::stateChanged(int row)
{
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {StateRole});
}

} // namespace Nimbral
