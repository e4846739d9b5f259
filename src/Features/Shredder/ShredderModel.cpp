#include "ShredderModel.h"

#include "Platform/CanonicalPath.h"
#include "Safety/PathSafety.h"
#include "Support/FS.h"
#include "Support/Localizer.h"
#include "Support/WorkerPools.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>
#include <sys/stat.h>

namespace Nimbral {

namespace {

bool existsNow(const QUrl &url)
{
    struct stat st;
    return ::lstat(QFile::encodeName(localPathOf(url)).constData(), &st) == 0;
}

QString failureKey(ShredderModel::Failure failure)
{
    switch (failure) {
    case ShredderModel::Failure::none: return {};
    case ShredderModel::Failure::kept: return QStringLiteral("shred.failed.kept");
    case ShredderModel::Failure::notOverwritten: return QStringLiteral("shred.failed.notOverwritten");
    case ShredderModel::Failure::missing: return QStringLiteral("shred.failed.missing");
    }
    return {};
}

} // namespace

ShredderModel::ShredderModel(QObject *parent)
    : ShredderModel(&PathSafety::isUserContentDeletable, &SecureEraser::performShred, parent)
{
}

ShredderModel::ShredderModel(Gate gate, Eraser eraser, QObject *parent)
    : QObject(parent), m_gate(std::move(gate)), m_eraser(std::move(eraser)), m_list(new ShredderFileList(this))
{
}

ShredderModel::~ShredderModel() = default;

int ShredderModel::count() const
{
    return int(m_list->items().size());
}

const QList<ShredderModel::Item> &ShredderModel::files() const
{
    return m_list->items();
}

qint64 ShredderModel::totalSize() const
{
    qint64 total = 0;
    for (const Item &item : files())
        total += item.size;
    return total;
}

void ShredderModel::addUrls(const QList<QUrl> &urls)
{
    if (m_isShredding)
        return;
    QList<Item> added;
    for (const QUrl &url : urls) {
        if (!m_gate || !m_gate(url))
            continue;
        const auto listed = [&](const Item &item) { return item.url == url; };
        if (std::any_of(files().cbegin(), files().cend(), listed) || std::any_of(added.cbegin(), added.cend(), listed))
            continue;
        const QString path = localPathOf(url);
        added.append({QUuid::createUuid(), url, url.fileName(), QFileInfo(path).path(), FS::size(url), Failure::none});
    }
    if (added.isEmpty())
        return;
    m_list->append(added);
    emit filesChanged();
}

void ShredderModel::remove(int row)
{
    if (m_isShredding || row < 0 || row >= count())
        return;
    m_list->removeAt(row);
    emit filesChanged();
}

void ShredderModel::clear()
{
    if (m_isShredding || count() == 0)
        return;
    m_list->reset({});
    emit filesChanged();
}

void ShredderModel::shred()
{
    if (m_isShredding || count() == 0)
        return;
    const QList<Item> items = files();
    QList<QUrl> urls;
    for (const Item &item : items)
        urls.append(item.url);
    m_isShredding = true;
    m_progress = 0;
    emit shreddingChanged();
    emit progressChanged();

    // The worker gets plain values and sends every report as a result of its
    // future, so none is dropped or reordered; the watcher is this model's own,
    // so nothing can reach a model that is gone.
    m_inFlight = items;
    m_watcher = new QFutureWatcher<Event>(this);
    connect(m_watcher, &QFutureWatcherBase::resultsReadyAt, this, [this](int begin, int end) {
        for (int i = begin; i < end; ++i)
            report(m_watcher->resultAt(i));
    });
    m_watcher->setFuture(QtConcurrent::run(
        WorkerPools::cleans(), [gate = m_gate, eraser = m_eraser, urls](QPromise<Event> &promise) {
            Event last;
            last.finished = true;
            for (const QUrl &url : urls) {
                if (!existsNow(url))
                    last.outcome.missingBefore.append(url);
            }
            const int total = int(urls.size());
            int done = 0;
            last.outcome.result = eraser(urls, gate, [&](double, const QString &name) {
                promise.addResult(Event{++done, total, name, false, {}});
            });
            promise.addResult(last);
        }));
}

void ShredderModel::report(const Event &event)
{
    if (event.finished) {
        m_watcher->deleteLater();
        m_watcher = nullptr;
        finish(std::exchange(m_inFlight, {}), event.outcome);
        return;
    }
    m_progress = double(event.done) / double(std::max(event.total, 1));
    m_statusText = Localizer::shared().format(QStringLiteral("shred.shredding"), QList<FormatArg>{event.name});
    emit progressChanged();
}

void ShredderModel::finish(const QList<Item> &shredded, const Outcome &outcome)
{
    QList<Item> remaining;
    for (const QUrl &url : outcome.result.failed) {
        for (const Item &item : shredded) {
            if (item.url != url)
                continue;
            Item kept = item;
            if (outcome.missingBefore.contains(url))
                kept.failure = Failure::missing;
            else
                kept.failure = existsNow(url) ? Failure::kept : Failure::notOverwritten;
            remaining.append(kept);
            break;
        }
    }
    m_list->reset(remaining);
    m_lastShredded = outcome.result.freedBytes;
    m_lastFailedCount = int(remaining.size());
    m_lastItemCount = int(shredded.size());
    m_isShredding = false;
    m_didShred = true;
    m_progress = 1;
    m_statusText.clear();
    emit filesChanged();
    emit progressChanged();
    emit shreddingChanged();
    emit outcomeChanged();
}

int ShredderFileList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ShredderFileList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ShredderModel::Item &item = m_items[index.row()];
    switch (role) {
    case TitleRole: return item.title;
    case DetailRole: return item.detail;
    case SizeRole: return double(item.size);
    case FailureKeyRole: return failureKey(item.failure);
    default: return {};
    }
}

QHash<int, QByteArray> ShredderFileList::roleNames() const
{
    return {{TitleRole, "title"}, {DetailRole, "detail"}, {SizeRole, "size"}, {FailureKeyRole, "failureKey"}};
}

void ShredderFileList::append(const QList<ShredderModel::Item> &items)
{
    beginInsertRows({}, int(m_items.size()), int(m_items.size() + items.size() - 1));
    m_items.append(items);
    endInsertRows();
}

void ShredderFileList::removeAt(int row)
{
    beginRemoveRows({}, row, row);
    m_items.removeAt(row);
    endRemoveRows();
}

void ShredderFileList::reset(const QList<ShredderModel::Item> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

} // namespace Nimbral
