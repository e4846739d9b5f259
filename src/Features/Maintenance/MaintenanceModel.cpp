#include "MaintenanceModel.h"

#include "Support/WorkerPools.h"
#include "Theme.h"
#include "WhenDone.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace Nimbral {

MaintenanceModel::MaintenanceModel(QObject *parent)
    : MaintenanceModel(std::make_shared<const MaintenanceRunner>(), parent, QStringLiteral("maintenance"))
{
}

MaintenanceModel::MaintenanceModel(std::shared_ptr<const MaintenanceRunner> runner, QObject *parent,
                                   const QString &keptAs)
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
        m_kept.append(keptAs.isEmpty() ? new KeptRun(this) : KeptRun::of(keptAs + QLatin1Char('.') + key));
    }
    m_list = new MaintenanceTaskList(this);
    // A chore goes on when the screen is left; a screen made meanwhile shows
    // it, and whichever screen is there when it ends its outcome.
    for (int row = 0; row < m_kept.size(); ++row) {
        KeptRun *kept = m_kept[row];
        connect(kept, &KeptRun::reported, this, [this, row] { followChore(row); });
        connect(kept, &KeptRun::finished, this, [this, row] { showChoreOutcome(row); });
        if (kept->isRunning())
            followChore(row);
        else if (kept->hasOutcome())
            showChoreOutcome(row);
    }
}

void MaintenanceModel::sectionLeft()
{
    m_left = true;
    for (KeptRun *kept : std::as_const(m_kept))
        kept->leftBy(this);
}

void MaintenanceModel::followChore(int row)
{
    if (m_kept[row]->isRunning() && m_states[row] != State::Running)
        setState(row, State::Running);
}

void MaintenanceModel::showChoreOutcome(int row)
{
    const std::any taken = m_kept[row]->showOn(this, !m_left);
    if (const auto *ended = std::any_cast<State>(&taken))
        setState(row, *ended);
}

MaintenanceModel::State MaintenanceModel::state(int row) const
{
    return row >= 0 && row < m_states.size() ? m_states[row] : State::Idle;
}

void MaintenanceModel::run(int row)
{
    if (row < 0 || row >= m_tasks.size() || !m_tasks[row].plan.available)
        return;
    KeptRun *kept = m_kept[row];
    const quint64 ticket = kept->begin({});
    setState(row, State::Running);
    // The worker holds the runner and the plan by value, never this model;
    // the outcome goes to the long-lived run.
    std::shared_ptr<const MaintenanceRunner> runner = m_runner;
    const MaintenancePlan plan = m_tasks[row].plan;
    kept->finishWhenDone(ticket, QtConcurrent::run(WorkerPools::cleans(), [runner, plan] {
                             bool cancelled = false;
                             const bool succeeded = runner->run(plan, &cancelled);
                             // Cancelled while it waited: nothing was touched, the chore is as it was.
                             return cancelled ? State::Idle : succeeded ? State::Success : State::Failed;
                         }));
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
