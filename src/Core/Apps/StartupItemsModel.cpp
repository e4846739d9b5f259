#include "Apps/StartupItemsModel.h"

#include "Platform/FoundObjectReader.h"
#include "Platform/LaunchItemReader.h"
#include "Safety/PathSafety.h"
#include "Support/FS.h"
#include "Support/Localizer.h"
#include "Support/WorkerPools.h"
#include "Support/MainThreadFuture.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QtConcurrent>

#include <algorithm>
#include <sys/stat.h>

namespace Nimbral {

namespace {

// Unicode scalar order of the canonically composed text, not the locale's.
QList<uint> sortKey(const QString &label)
{
    return label.toLower().normalized(QString::NormalizationForm_C).toUcs4();
}

bool existsWithoutFollowing(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

StartupItemsModel::StartupItemsModel(QObject *parent) : QObject(parent) {}

QString StartupItemsModel::labelLocale()
{
    // The interface language, with the system's country when it speaks the
    // same language ("es_MX" picks Name[es_MX] before Name[es]).
    const QString code = Localizer::shared().resolvedCode();
    const QString system = QLocale::system().name();
    return system.startsWith(code + QLatin1Char('_')) ? system : code;
}

StartupItem StartupItemsModel::readItem(const QString &path, const QString &locale)
{
    // Recorded before the file is read: a file rewritten meanwhile is no
    // longer the one recorded.
    const FoundObject found = FoundObjectReader::read(path);
    const std::optional<LaunchItemDefinition> definition = LaunchItemReader::read(path, locale);
    StartupItem item;
    item.found = found;
    item.id = QUuid::createUuid();
    item.url = QUrl::fromLocalFile(path);
    item.label = definition && definition->label ? *definition->label : QFileInfo(path).completeBaseName();
    // An empty "Program" falls through to the first argument.
    if (definition && definition->program && !definition->program->isEmpty())
        item.program = *definition->program;
    else if (definition && definition->arguments && !definition->arguments->isEmpty())
        item.program = definition->arguments->first();
    return item;
}

QList<StartupItem> StartupItemsModel::listItems(const QString &locale)
{
    QList<std::pair<QList<uint>, StartupItem>> keyed;
    for (const QString &path : LaunchItemReader::loginItemFiles()) {
        StartupItem item = readItem(path, locale);
        keyed.append({sortKey(item.label), std::move(item)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end());
    });
    QList<StartupItem> items;
    items.reserve(keyed.size());
    for (auto &entry : keyed)
        items.append(std::move(entry.second));
    return items;
}

void StartupItemsModel::scan()
{
    const quint64 scanNumber = ++m_latestScan;
    // A watcher owned by the model: its signal arrives even when the work is
    // already done when it is attached, and never after the model is gone.
    auto *watcher = new QFutureWatcher<QList<StartupItem>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, scanNumber] {
        watcher->deleteLater();
        if (scanNumber != m_latestScan) // a newer scan owns the list
            return;
        m_items = watcher->result();
        emit itemsChanged();
        if (!m_didScan) {
            m_didScan = true;
            emit didScanChanged();
        }
    });
    watcher->setFuture(QtConcurrent::run(WorkerPools::scans(), &StartupItemsModel::listItems, labelLocale()));
}

QFuture<StartupItemsModel::Removal> StartupItemsModel::removal(const StartupItem &item)
{
    const QString path = item.url.toLocalFile();
    const CleanableItem target{QUuid::createUuid(), item.url, QFileInfo(path).fileName(), FS::size(item.url), true,
                               item.found};
    return onMainThread(FileCleaner().clean({target}, DeletionMethod::trash, &StartupItemsModel::isRemovable))
        .then([path](QFuture<CleanResult> cleaned) {
            Removal end;
            const bool told = cleaned.resultCount() > 0;
            if (told && cleaned.result().cancelled) {
                end.cancelled = true;
                return end;
            }
            // What counts is whether the file is gone, whatever the cleaner says.
            end.removed = !existsWithoutFollowing(path);
            end.toTrash = told && cleaned.result().trashedCount > 0;
            return end;
        });
}

void StartupItemsModel::remove(const StartupItem &item)
{
    const QUuid id = item.id;
    auto *watcher = new QFutureWatcher<Removal>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        const Removal end = watcher->future().resultCount() > 0 ? watcher->result() : Removal{};
        // Cancelled while it waited: nothing was touched, the row stays as it was.
        if (end.cancelled) {
            emit removeCancelled(id);
            return;
        }
        if (end.removed)
            drop({id});
        emit removeFinished(id, end.removed, end.toTrash);
    });
    watcher->setFuture(removal(item));
}

void StartupItemsModel::show(const QList<StartupItem> &items)
{
    ++m_latestScan;
    m_items = items;
    emit itemsChanged();
    if (!m_didScan) {
        m_didScan = true;
        emit didScanChanged();
    }
}

void StartupItemsModel::drop(const QSet<QUuid> &ids)
{
    const qsizetype before = m_items.size();
    m_items.removeIf([&](const StartupItem &row) { return ids.contains(row.id); });
    if (m_items.size() != before)
        emit itemsChanged();
}

bool StartupItemsModel::isRemovable(const QUrl &url)
{
    // Read again at removal: a file rewritten since the scan into an
    // override is no longer the item that was listed.
    return PathSafety::isStartupItemDeletable(url)
           && LaunchItemReader::isLoginItem(url.toLocalFile(), LaunchItemReader::currentDesktops());
}

} // namespace Nimbral
