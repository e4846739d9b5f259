#include "StartupItemsViewModel.h"

#include "Support/Localizer.h"

#include <QFileInfo>
#include <QFutureWatcher>

#include <algorithm>

namespace Nimbral {

namespace {

// True when `next` is `rows` with some rows taken out, order kept.
bool isShrunkFrom(const QList<StartupItem> &rows, const QList<StartupItem> &next)
{
    if (next.size() > rows.size())
        return false;
    qsizetype j = 0;
    for (qsizetype i = 0; i < rows.size() && j < next.size(); ++i) {
        if (rows.at(i).id == next.at(j).id)
            ++j;
    }
    return j == next.size();
}

} // namespace

// How the removal of one item ended.
struct StartupItemEnd {
    QUuid id;
    QString label;
    StartupItemsModel::Removal removal;
};

// What removals leave: the list they started from, with its marked rows, and
// how each removal ended, in order. Shown again, it changes nothing.
struct StartupOutcome {
    QList<StartupItem> listed;
    QSet<QUuid> failed;
    QList<StartupItemEnd> ends;
};

namespace {

// A removal started while another runs joins its run, which ends with the
// last of them.
struct Removals {
    quint64 ticket = 0;
    int pending = 0;
    StartupOutcome outcome;
};

Removals &removalsOf(const KeptRun *kept)
{
    static QHash<const KeptRun *, Removals> runs;
    return runs[kept];
}

} // namespace

// --- rows ----------------------------------------------------------------------

QString StartupItemRows::detailLine(const StartupItem &item)
{
    return item.program.isEmpty() ? QFileInfo(item.url.toLocalFile()).fileName() : item.program;
}

int StartupItemRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StartupItemRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const StartupItem &item = m_rows.at(index.row());
    switch (role) {
    case ItemIdRole: return item.id.toString(QUuid::WithoutBraces);
    case LabelRole: return item.label;
    case DetailRole: return detailLine(item);
    case UrlRole: return item.url;
    case FailedRole: return m_failed.contains(item.id);
    }
    return {};
}

QHash<int, QByteArray> StartupItemRows::roleNames() const
{
    return {{ItemIdRole, "itemId"}, {LabelRole, "label"}, {DetailRole, "detail"}, {UrlRole, "fileUrl"},
            {FailedRole, "failed"}};
}

void StartupItemRows::take(const QList<StartupItem> &next)
{
    if (!m_rows.isEmpty() && isShrunkFrom(m_rows, next)) {
        qsizetype j = 0;
        for (qsizetype i = 0; i < m_rows.size();) {
            if (j < next.size() && m_rows.at(i).id == next.at(j).id) {
                ++i;
                ++j;
                continue;
            }
            beginRemoveRows({}, int(i), int(i));
            m_failed.remove(m_rows.at(i).id);
            m_rows.removeAt(i);
            endRemoveRows();
        }
        return;
    }
    beginResetModel();
    m_rows = next;
    QSet<QUuid> present;
    for (const StartupItem &item : std::as_const(m_rows))
        present.insert(item.id);
    m_failed.intersect(present);
    endResetModel();
}

bool StartupItemRows::setFailed(const QUuid &id, bool failed)
{
    qsizetype row = 0;
    while (row < m_rows.size() && m_rows.at(row).id != id)
        ++row;
    if (row == m_rows.size() || m_failed.contains(id) == failed)
        return false;
    if (failed)
        m_failed.insert(id);
    else
        m_failed.remove(id);
    const QModelIndex changed = index(int(row));
    emit dataChanged(changed, changed, {FailedRole});
    return true;
}

// --- view model ------------------------------------------------------------------

StartupItemsViewModel::StartupItemsViewModel(QObject *parent)
    : StartupItemsViewModel(parent, KeptRun::of(QStringLiteral("startup")))
{
}

StartupItemsViewModel::StartupItemsViewModel(QObject *parent, KeptRun *kept)
    : QObject(parent), m_model(new StartupItemsModel(this)), m_rows(new StartupItemRows(this)),
      m_kept(kept ? kept : new KeptRun(this))
{
    connect(m_model, &StartupItemsModel::didScanChanged, this, &StartupItemsViewModel::didScanChanged);
    connect(m_model, &StartupItemsModel::itemsChanged, this, [this] {
        const int countBefore = count();
        const int failedBefore = failedCount();
        m_rows->take(m_model->items());
        if (count() != countBefore)
            emit countChanged();
        if (failedCount() != failedBefore)
            emit failedCountChanged();
    });
    // A removal goes on when the screen is left; a screen made meanwhile
    // shows it, and whichever screen is there when it ends its outcome.
    m_kept->follow(this, m_followsRemoval, &StartupItemsViewModel::followRemoval,
                   &StartupItemsViewModel::showRemovalOutcome);
}

void StartupItemsViewModel::sectionLeft()
{
    m_left = true;
    m_kept->leftBy(this);
}

void StartupItemsViewModel::scan()
{
    m_kept->dismiss();
    m_followsRemoval = false;
    m_model->scan();
}

void StartupItemsViewModel::remove(const QString &itemId)
{
    const QUuid id = QUuid::fromString(itemId);
    const auto item = std::find_if(m_rows->items().cbegin(), m_rows->items().cend(),
                                   [&](const StartupItem &row) { return row.id == id; });
    if (item == m_rows->items().cend())
        return;
    m_followsRemoval = true;
    Removals &run = removalsOf(m_kept);
    if (!m_kept->isRunning()) {
        run = Removals{};
        run.outcome.listed = m_rows->items();
        run.outcome.failed = m_rows->failed();
        run.ticket = m_kept->begin(run.outcome);
    }
    ++run.pending;
    // The end is kept by the long-lived run, not by this view model, which
    // may be gone; a future with no result ends as a file that stayed.
    KeptRun *kept = m_kept;
    auto *watcher = new QFutureWatcher<StartupItemsModel::Removal>(kept);
    connect(watcher, &QFutureWatcherBase::finished, kept,
            [watcher, kept, ticket = run.ticket, end = StartupItemEnd{id, item->label, {}}]() mutable {
                watcher->deleteLater();
                if (watcher->future().resultCount() > 0)
                    end.removal = watcher->result();
                Removals &joined = removalsOf(kept);
                if (joined.ticket != ticket || !kept->isRunning())
                    return;
                joined.outcome.ends.append(end);
                if (--joined.pending > 0)
                    kept->report(ticket, 0, QString()); // shown as they end
                else
                    kept->finish(ticket, joined.outcome);
            });
    watcher->setFuture(StartupItemsModel::removal(*item));
}

void StartupItemsViewModel::followRemoval()
{
    if (m_followsRemoval && m_kept->isRunning())
        show(removalsOf(m_kept).outcome);
}

void StartupItemsViewModel::showRemovalOutcome()
{
    // Removals this view model left for a scan are shown nowhere.
    if (!m_followsRemoval)
        return;
    const std::any taken = m_kept->showOn(this, !m_left);
    const auto *outcome = std::any_cast<StartupOutcome>(&taken);
    if (!outcome)
        return;
    m_followsRemoval = false;
    show(*outcome);
}

void StartupItemsViewModel::show(const StartupOutcome &outcome)
{
    QSet<QUuid> gone;
    for (const StartupItemEnd &end : outcome.ends) {
        if (end.removal.removed)
            gone.insert(end.id);
    }
    // A screen made after the removal began lists what it worked on.
    if (m_model->didScan()) {
        m_model->drop(gone);
    } else {
        QList<StartupItem> listed;
        for (const StartupItem &item : outcome.listed) {
            if (!gone.contains(item.id))
                listed.append(item);
        }
        m_model->show(listed);
    }
    for (const QUuid &id : outcome.failed)
        setFailed(id);
    QString line;
    for (const StartupItemEnd &end : outcome.ends) {
        if (end.removal.cancelled) {
            // Nothing was touched: the row stays as it was.
            line = L(QStringLiteral("clean.cancelled"));
        } else if (end.removal.removed) {
            line = Localizer::shared().format(
                // Launch items never lie in the Trash: gone without a move, it was gone already.
                end.removal.toTrash ? QStringLiteral("startup.done.trashed") : QStringLiteral("startup.done.gone"),
                QList<FormatArg>{end.label});
        } else {
            setFailed(end.id);
        }
    }
    if (!line.isEmpty() && line != m_doneLine) {
        m_doneLine = line;
        emit doneLineChanged();
    }
}

void StartupItemsViewModel::setFailed(const QUuid &id)
{
    if (m_rows->setFailed(id, true))
        emit failedCountChanged();
}

} // namespace Nimbral
