/*
 * Maps one folder's children by size. scan lists the root on the worker pool; plain files are
 * tallied at once, and each child folder is sized on its own worker. finish then turns the tallies
 * into nodes sorted by size for the rows and the proportion bar. Each scan lives in a shared Run:
 * results reach this object through whenDone and are dropped unless their Run is still m_run, and
 * the Run's stop flag tells workers still going to give up. setRoot, goUp and enter change the
 * folder and stop a scan that maps the old one.
 */
#include "DiskMapModel.h"

#include "ChosenFolder.h"
#include "Support/Localizer.h"
#include "Support/WorkerPools.h"
#include "WhenDone.h"

#include <QDir>
#include <QVariantMap>
#include <QtConcurrent>

#include <algorithm>

namespace Nimbral {

// One scan: its folder, what the listing gave, what each child holds as far
// as found and the flag that stops its workers.
struct DiskMapModel::Run {
    QString folder;
    // Held by shared pointer, so a worker still running keeps the flag it checks after the Run is
    // dropped.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    QList<DiskMapSizing::Child> children;
    QList<DiskMapSizing::Tally> tallies;
    // Children whose tally is in; the scan is complete once this equals the number of children.
    qsizetype done = 0;
};

DiskMapModel::Services DiskMapModel::defaultServices()
{
    Services services;
    services.home = QDir::homePath();
    services.list = &DiskMapSizing::listChildren;
    services.sizeFolder = [](const QString &path, const std::atomic<bool> &stop) {
        return DiskMapSizing::folderTally(path, &FileSystemKind::holdsLocalFiles, &stop);
    };
    services.pool = WorkerPools::scans();
    return services;
}

DiskMapModel::DiskMapModel(QObject *parent) : DiskMapModel(defaultServices(), parent) {}

DiskMapModel::DiskMapModel(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_root(QUrl::fromLocalFile(m_services.home))
{
    // A Services without a pool still gets the shared scan pool.
    if (!m_services.pool)
        m_services.pool = WorkerPools::scans();
}

DiskMapModel::~DiskMapModel()
{
    // Nothing will show the workers' sizes any more.
    stopRun();
}

// "/home/a/b/" cleans to "/home/a/b" and gives "/home/a"; "/home" has its slash at 0 and gives
// "/", as do "/" itself and a path with no slash.
QString DiskMapModel::parentPath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : clean.left(slash);
}

void DiskMapModel::setRoot(const QUrl &folder)
{
    // Non-local URLs are ignored.
    if (!folder.isLocalFile())
        return;
    QString path = folder.toLocalFile();
    // Trailing slashes go, except a lone "/", so "/home/a/" and "/home/a" name the same root and
    // do not trigger a rescan.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QUrl normal = QUrl::fromLocalFile(path);
    if (normal == m_root)
        return;
    m_root = normal;
    // A running scan maps the folder it started on, which is no longer the
    // one shown.
    if (m_run) {
        // The run is stopped and scanning cleared, but the nodes shown stay until the next scan.
        stopRun();
        setScanning(false);
    }
    emit rootChanged();
}

QString DiskMapModel::rootPath() const
{
    return m_root.toLocalFile();
}

bool DiskMapModel::chooseRoot(const QUrl &folder)
{
    // A non-empty note from goneFolderNote refuses the folder and leaves the root as it was; an
    // empty one clears an earlier note before the root changes.
    setChooserNote(goneFolderNote(folder));
    if (!m_chooserNote.isEmpty())
        return false;
    setRoot(folder);
    return true;
}

void DiskMapModel::setChooserNote(const QString &note)
{
    if (note == m_chooserNote)
        return;
    m_chooserNote = note;
    emit chooserNoteChanged();
}

QString DiskMapModel::rootName() const
{
    // The root "/" has no file name, so the full path is shown instead.
    const QString name = m_root.fileName();
    return name.isEmpty() ? rootPath() : name;
}

qint64 DiskMapModel::total() const
{
    qint64 sum = 0;
    for (const DiskNode &node : m_nodes)
        sum += node.size;
    return sum;
}

// The bytes of the children past rowLimit, which get no row of their own.
qint64 DiskMapModel::leftOutBytes() const
{
    qint64 sum = 0;
    for (qsizetype i = rowLimit; i < m_nodes.size(); ++i)
        sum += m_nodes.at(i).size;
    return sum;
}

void DiskMapModel::setScanning(bool value)
{
    if (m_isScanning == value)
        return;
    m_isScanning = value;
    emit isScanningChanged();
}

void DiskMapModel::setDidScan(bool value)
{
    if (m_didScan == value)
        return;
    m_didScan = value;
    emit didScanChanged();
}

void DiskMapModel::setProgress(double progress, const QString &status)
{
    if (m_progress == progress && m_statusText == status)
        return;
    m_progress = progress;
    m_statusText = status;
    emit progressChanged();
}

void DiskMapModel::stopRun()
{
    // The flag is set before the Run is dropped, so workers sharing it stop even though no Run
    // points to them any more.
    if (m_run)
        m_run->stop->store(true);
    m_run.reset();
}

void DiskMapModel::scan()
{
    stopRun();
    auto run = std::make_shared<Run>();
    run->folder = rootPath();
    m_run = run;
    setScanning(true);
    // Progress restarts at zero but keeps the last status text until a child reports.
    setProgress(0.0, m_statusText);
    setDidScan(false);

    const Lister list = m_services.list;
    const QString folder = run->folder;
    whenDone(this, QtConcurrent::run(m_services.pool, [list, folder] { return list(folder); }),
             [this, run](QList<DiskMapSizing::Child> children) {
            // A listing from a stopped or replaced run arrives here too and is ignored.
            if (run == m_run)
                listed(run, std::move(children));
        });
}

void DiskMapModel::listed(const std::shared_ptr<Run> &run, QList<DiskMapSizing::Child> children)
{
    run->children = std::move(children);
    const qsizetype n = run->children.size();
    run->tallies.resize(n);
    QString lastFile;
    // Files are tallied here on the calling thread; only folders need workers.
    for (qsizetype i = 0; i < n; ++i) {
        const DiskMapSizing::Child &child = run->children.at(i);
        if (!child.isDirectory) {
            run->tallies[i] = DiskMapSizing::fileTally(child);
            ++run->done;
            lastFile = child.name;
        }
    }
    // With no folders among the children, including an empty listing, the scan finishes at once.
    if (run->done == n) {
        if (n > 0)
            setProgress(1.0, lastFile);
        finish(run);
        return;
    }
    if (run->done > 0)
        setProgress(double(run->done) / double(n), lastFile);
    // Each child folder on its own worker: the pool sizes them side by side.
    const FolderSizer sizeFolder = m_services.sizeFolder;
    for (qsizetype i = 0; i < n; ++i) {
        const DiskMapSizing::Child &child = run->children.at(i);
        if (!child.isDirectory)
            continue;
        const QString path = child.path;
        const std::shared_ptr<std::atomic<bool>> stop = run->stop;
        whenDone(this, QtConcurrent::run(m_services.pool, [sizeFolder, path, stop] {
            // A worker that starts after the stop returns an empty tally without reading the
            // folder.
            return stop->load() ? DiskMapSizing::Tally() : sizeFolder(path, *stop);
        }), [this, run, i](DiskMapSizing::Tally tally) {
            if (run == m_run)
                sized(run, int(i), std::move(tally));
        });
    }
}

void DiskMapModel::sized(const std::shared_ptr<Run> &run, int position, DiskMapSizing::Tally tally)
{
    run->tallies[position] = std::move(tally);
    ++run->done;
    // The status names the child just finished; the third of four gives 0.75.
    setProgress(double(run->done) / double(run->children.size()), run->children.at(position).name);
    if (run->done == run->children.size())
        finish(run);
}

void DiskMapModel::finish(const std::shared_ptr<Run> &run)
{
    // Each file once in the folder mapped, at the first child that holds it.
    const QList<qint64> sizes = DiskMapSizing::attribute(run->tallies);
    QList<DiskNode> nodes;
    for (qsizetype i = 0; i < run->children.size(); ++i) {
        // Children credited with less than one byte get no node.
        if (sizes.at(i) < 1)
            continue;
        const DiskMapSizing::Child &child = run->children.at(i);
        nodes.append({QUuid::createUuid(), QUrl::fromLocalFile(child.path), child.name, sizes.at(i), child.isDirectory});
    }
    // The stable sort keeps listing order among children of equal size.
    std::stable_sort(nodes.begin(), nodes.end(), [](const DiskNode &a, const DiskNode &b) { return a.size > b.size; });
    // The run is dropped before publishing, so the scan counts as over when the new nodes are
    // announced.
    m_run.reset();
    publish(std::move(nodes));
    setScanning(false);
    setDidScan(true);
    // Progress is kept as it is, and only the status is cleared.
    setProgress(m_progress, QString());
}

void DiskMapModel::publish(QList<DiskNode> nodes)
{
    m_nodes = std::move(nodes);
    // At least 1, so an empty folder gives zero shares instead of dividing by zero; sizes of 60
    // and 40 give shares of 0.6 and 0.4.
    const double reference = double(std::max<qint64>(total(), 1));
    m_rows.clear();
    m_segments.clear();
    for (qsizetype i = 0; i < m_nodes.size() && i < rowLimit; ++i) {
        const DiskNode &node = m_nodes.at(i);
        const QVariantMap entry{
            {QStringLiteral("index"), int(i)},
            {QStringLiteral("name"), node.name},
            {QStringLiteral("url"), node.url},
            {QStringLiteral("size"), double(node.size)},
            {QStringLiteral("sizeText"), formatBytes(node.size)},
            {QStringLiteral("isDirectory"), node.isDirectory},
            {QStringLiteral("share"), double(node.size) / reference},
        };
        m_rows.append(entry);
        if (i < segmentLimit)
            m_segments.append(entry);
    }
    // The children past the twelfth, as one block: the bar then spans the
    // folder's whole size, however many children it has.
    qint64 other = 0;
    for (qsizetype i = segmentLimit; i < m_nodes.size(); ++i)
        other += m_nodes.at(i).size;
    if (other > 0) {
        // The block has index -1, so it points at no node.
        m_segments.append(QVariantMap{
            {QStringLiteral("index"), -1},
            {QStringLiteral("other"), true},
            {QStringLiteral("name"), QString()},
            {QStringLiteral("url"), QUrl()},
            {QStringLiteral("size"), double(other)},
            {QStringLiteral("sizeText"), formatBytes(other)},
            {QStringLiteral("isDirectory"), false},
            {QStringLiteral("share"), double(other) / reference},
        });
    }
    emit nodesChanged();
}

void DiskMapModel::goUp()
{
    setChooserNote({});
    // At "/" the parent is "/", so the root stays the same but the folder is scanned again.
    setRoot(QUrl::fromLocalFile(parentPath(rootPath())));
    scan();
}

void DiskMapModel::enter(int index)
{
    // Only a listed folder can be entered; files and out-of-range indexes are ignored.
    if (index < 0 || index >= m_nodes.size() || !m_nodes.at(index).isDirectory)
        return;
    setChooserNote({});
    setRoot(m_nodes.at(index).url);
    scan();
}

} // namespace Nimbral
