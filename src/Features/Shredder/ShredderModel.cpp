#include "ShredderModel.h"

#include "Platform/CanonicalPath.h"
#include "Platform/ObjectIdentityReader.h"
#include "Safety/PathSafety.h"
#include "Scanning/TreeWalk.h"
#include "Support/FS.h"
#include "Support/Localizer.h"
#include "Support/ShownNames.h"
#include "Support/WorkerPools.h"
#include "Support/MainThreadFuture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral {

namespace {

bool existsNow(const QUrl &url)
{
    struct stat st;
    return ::lstat(QFile::encodeName(localPathOf(url)).constData(), &st) == 0;
}

bool isFolderNow(const QUrl &url)
{
    struct stat st;
    return ::lstat(QFile::encodeName(localPathOf(url)).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString reasonKey(SecureEraser::Untouched why)
{
    using U = SecureEraser::Untouched;
    switch (why) {
    case U::none: return QStringLiteral("shred.why.unknown");
    case U::refused: return QStringLiteral("shred.why.refused");
    case U::missing: return QStringLiteral("shred.why.missing");
    case U::changed: return QStringLiteral("shred.why.changed");
    case U::changedSincePicked: return QStringLiteral("shred.why.changedSincePicked");
    case U::otherNames: return QStringLiteral("shred.why.otherNames");
    case U::otherMount: return QStringLiteral("shred.why.otherMount");
    case U::notWritable: return QStringLiteral("shred.why.notWritable");
    case U::notInPlace: return QStringLiteral("shred.why.notInPlace");
    case U::sharedData: return QStringLiteral("shred.why.sharedData");
    case U::noSpace: return QStringLiteral("shred.why.noSpace");
    case U::writeFailed: return QStringLiteral("shred.why.writeFailed");
    case U::unreadable: return QStringLiteral("shred.why.unreadable");
    case U::noRecord: return QStringLiteral("shred.why.noRecord");
    }
    return QStringLiteral("shred.why.unknown");
}

// How an item came out of the eraser, from its report.
ShredderModel::Failure failureOf(const ShredderModel::Item &item)
{
    using Failure = ShredderModel::Failure;
    const SecureEraser::ItemReport &r = item.report;
    if (r.isShredded())
        return Failure::none;
    if (r.reason == SecureEraser::Untouched::missing)
        return Failure::missing;
    if (item.isFolder && r.shreddedFiles + r.overwrittenFiles + r.partlyErasedFiles > 0)
        return Failure::partly;
    if (r.partlyErasedFiles > 0)
        return Failure::written;
    return r.overwrittenFiles > 0 ? Failure::overwritten : Failure::kept;
}

// Where an overwritten file that could not be removed lies, and why it
// stayed there when it stayed under its own name.
QString keptText(const SecureEraser::ItemReport &r)
{
    const Localizer &l = Localizer::shared();
    using K = SecureEraser::KeptBecause;
    const QString why = r.keptBecause == K::noSpace      ? QStringLiteral("shred.kept.noSpace")
                        : r.keptBecause == K::notAllowed ? QStringLiteral("shred.kept.notAllowed")
                        : r.keptBecause == K::notMoved   ? QStringLiteral("shred.kept.notMoved")
                                                         : QString();
    if (why.isEmpty())
        return l.format(QStringLiteral("shred.failed.overwritten"), QList<FormatArg>{r.keptPath});
    return l.format(QStringLiteral("shred.failed.overwrittenBecause"), QList<FormatArg>{r.keptPath, l.L(why)});
}

// A name made for a file while it was overwritten holds destroyed content too.
QString nameAppearedText(const SecureEraser::ItemReport &r)
{
    const Localizer &l = Localizer::shared();
    if (!r.nameAppeared)
        return {};
    return r.appearedPath.isEmpty()
        ? l.L(QStringLiteral("shred.failed.nameAppeared"))
        : l.format(QStringLiteral("shred.failed.nameAppearedAt"), QList<FormatArg>{r.appearedPath});
}

// What a shred of a picked item frees now: the object picked, reached
// through the folder held since the pick, not whatever its path leads to
// now. The eraser never overwrites a file of several names, all of them
// picked or not, so none counts; picks never overlap, so theirs add up.
FS::Footprint footprintOfPick(const SecureEraser::Pick &pick)
{
    const QUrl held = !pick.parent || !pick.parent->isValid()
        ? pick.url
        : QUrl::fromLocalFile(QFile::decodeName(QByteArray("/proc/self/fd/") + QByteArray::number(pick.parent->fd())
                                                + '/' + pick.name));
    return FS::footprint(held, FS::SeveralNames::never);
}

// How many files the picked folder holds: the object picked, reached through
// the folder held since the pick, never by following a link.
qint64 filesOfPick(const SecureEraser::Pick &pick)
{
    if (!pick.parent || !pick.parent->isValid() || pick.name.isEmpty())
        return 0;
    const int folder = ::openat(pick.parent->fd(), pick.name.constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return 0;
    const qint64 files = countFilesBelow(folder);
    ::close(folder);
    return files;
}

// Where an item really is: links on the way resolved, so one place picked
// by two paths is seen as one.
QString placeOf(const QUrl &url)
{
    const QString path = localPathOf(url);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool isInside(const QString &place, const QString &folder)
{
    return place.size() > folder.size() && place.startsWith(folder)
           && (folder.endsWith(QLatin1Char('/')) || place.at(folder.size()) == QLatin1Char('/'));
}

// The titles of the picks among `items`, in list order.
QStringList pickTitles(const QList<ShredderModel::Item> &items)
{
    QStringList names;
    for (const ShredderModel::Item &item : items) {
        if (!item.told)
            names.append(item.title);
    }
    return names;
}

// "and 3 more" after the names shown; empty when every name is shown.
QString moreText(qint64 more)
{
    if (more <= 0)
        return {};
    return Localizer::shared().format(QStringLiteral("shred.confirm.more"), QList<FormatArg>{more});
}

// The pick as it stands after a shred: the same object (device, inode, type
// and birth unchanged) is still the one picked, whatever was written to it.
SecureEraser::Pick heldAfterShred(SecureEraser::Pick pick)
{
    if (!pick.parent || !pick.parent->isValid() || pick.failed != SecureEraser::Untouched::none)
        return pick;
    const auto now = ObjectIdentityReader::at(pick.parent->fd(), pick.name.constData());
    if (now && ObjectIdentityReader::isSameNode(pick.identity, *now))
        pick.identity = *now;
    return pick;
}

// Why a file that went is not known to be overwritten whole.
QString partlyErasedText(const SecureEraser::ItemReport &r)
{
    const Localizer &l = Localizer::shared();
    using N = SecureEraser::NotFullyErased;
    if (r.partlyErasedWhy == N::openElsewhere && !r.partlyErasedBy.isEmpty())
        return l.format(QStringLiteral("shred.failed.openElsewhereBy"),
                        QList<FormatArg>{r.partlyErasedPath, r.partlyErasedBy});
    const QString key = r.partlyErasedWhy == N::openElsewhere ? QStringLiteral("shred.failed.openElsewhere")
                        : r.partlyErasedWhy == N::unwatched   ? QStringLiteral("shred.failed.unwatched")
                                                              : QStringLiteral("shred.failed.partlyErased");
    return l.format(key, QList<FormatArg>{r.partlyErasedPath});
}

} // namespace

// Lines every row adds: files written to while they were shredded, and files
// that could not be given back their names.
QStringList afterEffects(const SecureEraser::ItemReport &r)
{
    const Localizer &l = Localizer::shared();
    QStringList lines;
    if (r.partlyErasedFiles > 0)
        lines.append(partlyErasedText(r));
    for (const SecureEraser::LeftAside &file : r.leftAside)
        lines.append(l.format(QStringLiteral("shred.failed.leftAside"), QList<FormatArg>{file.name, file.path}));
    return lines;
}

QString ShredderFileList::failureText(const ShredderModel::Item &item)
{
    using Failure = ShredderModel::Failure;
    const Localizer &l = Localizer::shared();
    const SecureEraser::ItemReport &r = item.report;
    const QString why = l.L(reasonKey(r.reason));
    const QStringList after = afterEffects(r);
    switch (item.failure) {
    case Failure::none:
        return {};
    case Failure::missing:
        return l.L(QStringLiteral("shred.failed.missing"));
    case Failure::written:
        return after.join(QLatin1Char('\n'));
    case Failure::kept:
        return (QStringList{l.format(QStringLiteral("shred.failed.untouched"), QList<FormatArg>{why})} + after)
            .join(QLatin1Char('\n'));
    case Failure::overwritten: {
        QStringList lines{keptText(r), nameAppearedText(r)};
        lines.removeAll(QString());
        return (lines + after).join(QLatin1Char('\n'));
    }
    case Failure::partly:
        break;
    }
    QStringList lines{ShredderModel::filesLine(QStringLiteral("shred.failed.folder"), r.shreddedFiles,
                                               r.overwrittenFiles, r.untouchedFiles, r.partlyErasedFiles)};
    // Which files were left and why, each: a folder's row names them.
    if (!r.untouched.isEmpty()) {
        for (const SecureEraser::ItemReport::UntouchedFile &file : r.untouched)
            lines.append(l.format(QStringLiteral("shred.failed.whyAt"),
                                  QList<FormatArg>{file.path, l.L(reasonKey(file.reason))}));
        if (r.untouchedFiles > r.untouched.size())
            lines.append(l.format(QStringLiteral("shred.confirm.more"),
                                  QList<FormatArg>{qint64(r.untouchedFiles - r.untouched.size())}));
    } else if (r.reason != SecureEraser::Untouched::none && !r.untouchedPath.isEmpty()) {
        lines.append(l.format(QStringLiteral("shred.failed.whyAt"), QList<FormatArg>{r.untouchedPath, why}));
    } else if (r.reason != SecureEraser::Untouched::none) {
        lines.append(l.format(QStringLiteral("shred.failed.why"), QList<FormatArg>{why}));
    }
    if (!r.keptPath.isEmpty())
        lines.append(keptText(r));
    if (r.nameAppeared)
        lines.append(nameAppearedText(r));
    if (r.reason == SecureEraser::Untouched::none && r.keptPath.isEmpty() && after.isEmpty())
        lines.append(l.L(QStringLiteral("shred.failed.folderRemains")));
    return (lines + after).join(QLatin1Char('\n'));
}

QString ShredderModel::filesLine(const QString &key, qint64 shredded, qint64 overwritten, qint64 untouched,
                                 qint64 partlyErased)
{
    const Localizer &l = Localizer::shared();
    const auto counted = [&l](const char *kind, qint64 count) {
        return FormatArg(l.format(l.countedKey(QLatin1String(kind), count), QList<FormatArg>{count}));
    };
    QList<FormatArg> counts{counted("shred.files.shredded", shredded), counted("shred.files.overwritten", overwritten),
                            counted("shred.files.untouched", untouched)};
    // Every file of the shred is counted somewhere.
    if (partlyErased < 1)
        return l.format(key, counts);
    counts.append(counted("shred.files.partlyErased", partlyErased));
    return l.format(key + QStringLiteral("Partly"), counts);
}

QString ShredderModel::lastFilesText() const
{
    return filesLine(QStringLiteral("shred.result.files"), m_lastFiles[0], m_lastFiles[1], m_lastFiles[2],
                     m_lastFiles[3]);
}

namespace {

// Why the record of files moved aside could not be written.
QString recordProblemKey(int error)
{
    switch (error) {
    case EISDIR: return QStringLiteral("shred.record.isFolder");
    case ELOOP: return QStringLiteral("shred.record.isLink");
    case ENOTDIR:
    case EEXIST: return QStringLiteral("shred.record.folderIsFile");
    case EACCES:
    case EPERM:
    case EROFS: return QStringLiteral("shred.record.denied");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("shred.record.noSpace");
    default: return QStringLiteral("shred.record.failed");
    }
}

} // namespace

QString ShredderModel::lastFailedText() const
{
    const Localizer &l = Localizer::shared();
    if (m_recordError != 0)
        return l.format(QStringLiteral("shred.result.notStarted"),
                        QList<FormatArg>{m_recordPath, l.L(recordProblemKey(m_recordError))});
    if (m_lastFailedCount < 1)
        return {};
    // One item picked: it is the one, and "1 of 1" says nothing more.
    if (m_lastItemCount == 1)
        return l.L(QStringLiteral("shred.result.failedOnly"));
    return l.format(l.countedKey(QStringLiteral("shred.result.failed"), m_lastFailedCount),
                    QList<FormatArg>{qint64(m_lastFailedCount), qint64(m_lastItemCount)});
}

ShredderModel::ShredderModel(QObject *parent)
    : ShredderModel(&PathSafety::isUserContentDeletable,
                    PickEraser([](const QList<SecureEraser::Pick> &picks, const SecureEraser::Gate &gate,
                                  const SecureEraser::Progress &progress) {
                        return SecureEraser::performShred(picks, gate, progress);
                    }),
                    KeptRun::shredder(), parent)
{
}

ShredderModel::ShredderModel(Gate gate, Eraser eraser, KeptRun *kept, QObject *parent)
    : ShredderModel(std::move(gate),
                    PickEraser([eraser = std::move(eraser)](const QList<SecureEraser::Pick> &picks,
                                                            const SecureEraser::Gate &allows,
                                                            const SecureEraser::Progress &progress) {
                        QList<QUrl> urls;
                        for (const SecureEraser::Pick &pick : picks)
                            urls.append(pick.url);
                        return eraser(urls, allows, progress);
                    }),
                    kept, parent)
{
}

ShredderModel::ShredderModel(Gate gate, PickEraser eraser, KeptRun *kept, QObject *parent)
    : QObject(parent), m_gate(std::move(gate)), m_eraser(std::move(eraser)), m_list(new ShredderFileList(this)),
      // Never the folder the process happened to start in.
      m_pickerFolder(QUrl::fromLocalFile(QDir::homePath())), m_kept(kept ? kept : new KeptRun(this))
{
    connect(&InterruptedShreds::shared(), &InterruptedShreds::changed, this, &ShredderModel::leftBeforeChanged);
    // A shred goes on when the screen is left; a screen made meanwhile shows
    // it, and whichever screen is there when it ends its outcome.
    connect(m_kept, &KeptRun::reported, this, &ShredderModel::followShred);
    connect(m_kept, &KeptRun::finished, this, &ShredderModel::showShredOutcome);
    if (m_kept->isRunning() || m_kept->hasOutcome()) {
        m_followsShred = true;
        if (const auto *items = std::any_cast<QList<Item>>(&m_kept->input()))
            m_list->reset(*items);
    } else if (const auto *left = std::any_cast<QList<Item>>(&m_kept->leftOver())) {
        m_list->reset(*left);
    }
    if (m_kept->isRunning())
        followShred();
    else if (m_kept->hasOutcome())
        showShredOutcome();
}

QString ShredderModel::leftBeforeNote() const
{
    const Localizer &l = Localizer::shared();
    QStringList lines;
    for (const SecureEraser::LeftAside &file : InterruptedShreds::shared().left())
        lines.append(l.format(file.folderMissing ? QStringLiteral("shred.leftBefore.folderMissing")
                                                 : QStringLiteral("shred.leftBefore"),
                              QList<FormatArg>{file.path, file.name}));
    return lines.join(QLatin1Char('\n'));
}

InterruptedShreds &InterruptedShreds::shared()
{
    static InterruptedShreds board;
    return board;
}

void InterruptedShreds::set(const QList<SecureEraser::LeftAside> &left)
{
    if (left == m_left)
        return;
    m_left = left;
    emit changed();
}

ShredderModel::~ShredderModel() = default;

int ShredderModel::count() const
{
    return int(m_list->items().size());
}

int ShredderModel::pickCount() const
{
    return int(std::count_if(files().cbegin(), files().cend(), [](const Item &item) { return !item.told; }));
}

const QList<ShredderModel::Item> &ShredderModel::files() const
{
    return m_list->items();
}

qint64 ShredderModel::totalSize() const
{
    // Picks never overlap and count no file of several names: each frees its own.
    qint64 total = 0;
    for (const Item &item : files()) {
        if (!item.told)
            total += item.size;
    }
    return total;
}

void ShredderModel::addUrls(const QList<QUrl> &urls)
{
    if (m_isShredding)
        return;
    // The next pick starts where this one was made, as a file chooser does.
    if (!urls.isEmpty() && urls.constLast().isLocalFile()) {
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(urls.constLast().toLocalFile()).path());
        if (folder != m_pickerFolder) {
            m_pickerFolder = folder;
            emit pickerFolderChanged();
        }
    }
    const Localizer &l = Localizer::shared();
    QStringList notes;
    // Listed items first, then this pick's; each with where it really is,
    // worked out once.
    struct Entry {
        Item item;
        QString place;
    };
    QList<Entry> entries;
    // A row kept to tell how its shred ended holds no place: what lies there
    // now is another object, free to be picked.
    QList<Item> told;
    for (const Item &item : files()) {
        if (item.told)
            told.append(item);
        else
            entries.append({item, placeOf(item.url)});
    }
    const qsizetype listedBefore = entries.size();
    bool replacedListed = false;
    // Picks from one folder share one descriptor of it.
    QList<SecureEraser::Pick> held;
    for (const Entry &entry : std::as_const(entries))
        held.append(entry.item.pick);
    for (const QUrl &url : urls) {
        if (!m_gate || !m_gate(url))
            continue;
        const auto listed = [&](const Entry &entry) { return entry.item.url == url; };
        if (std::any_of(entries.cbegin(), entries.cend(), listed))
            continue;
        // Held as it is now: what the shred acts on is this very object.
        SecureEraser::Pick pick = SecureEraser::pick(url, held);
        // A chooser can answer with what has gone since it listed it: not
        // listed, and said so.
        if (pick.failed == SecureEraser::Untouched::missing) {
            notes.append(l.format(QStringLiteral("shred.gone"), QList<FormatArg>{ShownNames::oneLine(url.fileName())}));
            continue;
        }
        const QString place = placeOf(url);
        // The same place by another path, or a place inside a listed folder.
        const auto holder = std::find_if(entries.cbegin(), entries.cend(), [&](const Entry &entry) {
            return entry.place == place || isInside(place, entry.place);
        });
        if (holder != entries.cend()) {
            if (holder->place != place)
                notes.append(l.format(QStringLiteral("shred.nested.inside"),
                                      QList<FormatArg>{ShownNames::oneLine(url.fileName()),
                                                       ShownNames::oneLine(holder->item.title)}));
            continue;
        }
        const auto inside = [&](const Entry &entry) { return isInside(entry.place, place); };
        const qint64 replaced = std::count_if(entries.cbegin(), entries.cend(), inside);
        if (replaced > 0) {
            replacedListed = replacedListed
                             || std::any_of(entries.cbegin(), entries.cbegin() + listedBefore, inside);
            entries.removeIf(inside);
            notes.append(l.format(l.countedKey(QStringLiteral("shred.nested.replaced"), replaced),
                                  QList<FormatArg>{ShownNames::oneLine(url.fileName()), replaced}));
        }
        const QString path = localPathOf(url);
        held.append(pick);
        const bool folder = isFolderNow(url);
        const qint64 files = folder ? filesOfPick(pick) : 0;
        const FS::Footprint footprint = footprintOfPick(pick);
        entries.append({{QUuid::createUuid(), url, url.fileName(), QFileInfo(path).path(), footprint.size,
                         footprint.keptByOtherNames(), folder, Failure::none, {}, std::move(pick), files},
                        place});
    }
    QSet<QUuid> listed;
    for (const Item &item : files())
        listed.insert(item.id);
    QList<Item> items = told;
    QStringList added;
    for (const Entry &entry : std::as_const(entries)) {
        items.append(entry.item);
        if (!listed.contains(entry.item.id))
            added.append(entry.item.title);
    }
    // What this pick put on the list comes first: the list grows out of
    // sight of whoever picked from the keys.
    if (!added.isEmpty()) {
        const ShownNames shown = ShownNames::of(added);
        QString names = shown.names.join(QStringLiteral(", "));
        if (shown.more > 0)
            names += QLatin1Char(' ') + moreText(shown.more);
        notes.prepend(l.format(l.countedKey(QStringLiteral("shred.added"), added.size()), QList<FormatArg>{names}));
    }
    setAddNote(notes.join(QLatin1Char('\n')));
    if (replacedListed) {
        m_list->reset(items);
        keepLeftOver();
    } else if (items.size() > count()) {
        m_list->append(items.mid(count()));
    } else {
        return;
    }
    // The user moved on from the last outcome, which says nothing of this pick.
    m_kept->dismiss();
    forgetOutcome();
    emit filesChanged();
}

QStringList ShredderModel::shredNames() const
{
    QList<Item> items = files();
    items.removeIf([](const Item &item) { return item.told; });
    QStringList names = ShownNames::of(pickTitles(items)).names;
    // What goes is said as it is: a folder, with the files that go with it.
    const Localizer &l = Localizer::shared();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (items.at(i).isFolder)
            names[i] = l.format(l.countedKey(QStringLiteral("shred.confirm.folder"), items.at(i).files),
                                QList<FormatArg>{names.at(i), items.at(i).files});
    }
    return names;
}

QString ShredderModel::shredMore() const
{
    return moreText(ShownNames::of(pickTitles(files())).more);
}

void ShredderModel::setAddNote(const QString &note)
{
    if (note == m_addNote)
        return;
    m_addNote = note;
    emit addNoteChanged();
}

void ShredderModel::remove(int row)
{
    if (m_isShredding || row < 0 || row >= count())
        return;
    m_list->removeAt(row);
    m_kept->dismiss();
    keepLeftOver();
    emit filesChanged();
}

void ShredderModel::clear()
{
    if (m_isShredding || count() == 0)
        return;
    setAddNote({});
    m_list->reset({});
    m_kept->dismiss();
    keepLeftOver();
    forgetOutcome();
    emit filesChanged();
}

void ShredderModel::forgetOutcome()
{
    if (!m_didShred && m_recordError == 0)
        return;
    m_didShred = false;
    m_lastShredded = 0;
    m_lastFailedCount = 0;
    m_lastItemCount = 0;
    std::fill(std::begin(m_lastFiles), std::end(m_lastFiles), 0);
    m_recordError = 0;
    m_recordPath.clear();
    emit outcomeChanged();
}

void ShredderModel::keepLeftOver()
{
    const auto *left = std::any_cast<QList<Item>>(&m_kept->leftOver());
    if (!left)
        return;
    QSet<QUuid> listed;
    for (const Item &item : files())
        listed.insert(item.id);
    QList<Item> still = *left;
    still.removeIf([&](const Item &item) { return !listed.contains(item.id); });
    m_kept->setLeftOver(std::move(still));
}

void ShredderModel::shred()
{
    if (m_isShredding || pickCount() == 0)
        return;
    const QList<Item> items = files();
    QList<SecureEraser::Pick> picks;
    for (const Item &item : items) {
        if (!item.told)
            picks.append(item.pick);
    }
    setAddNote({});
    m_isShredding = true;
    m_progress = 0;
    emit shreddingChanged();
    emit progressChanged();

    // The worker gets plain values. Its reports go to the kept run's relay,
    // picked up at a steady pace however many files a folder holds; its
    // outcome comes as the result of its future, to a watcher of the kept
    // run, so both reach it whether or not this model is still there.
    KeptRun *kept = m_kept;
    const quint64 ticket = kept->begin(items);
    m_followsShred = true;
    m_statusName.clear();
    auto *watcher = new QFutureWatcher<Outcome>(kept);
    connect(watcher, &QFutureWatcherBase::finished, kept, [kept, watcher, ticket] {
        watcher->deleteLater();
        if (watcher->future().resultCount() > 0)
            kept->finish(ticket, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(
        WorkerPools::cleans(), [gate = m_gate, eraser = m_eraser, picks, post = kept->poster()] {
            // One removal at a time, as every road that removes; a shred that
            // has to wait says for what.
            const WorkerPools::RemovalTurn turn(WorkerPools::Removal::shred, [&post](WorkerPools::Removal holder) {
                post(WorkerPools::waitingFraction, WorkerPools::waitingKey(holder));
            });
            Outcome outcome;
            if (!turn.held()) {
                outcome.cancelled = true;
                return outcome;
            }
            for (const SecureEraser::Pick &pick : picks) {
                if (!existsNow(pick.url))
                    outcome.missingBefore.append(pick.url);
            }
            outcome.result = eraser(picks, gate, post);
            for (const SecureEraser::Pick &pick : picks) {
                if (outcome.result.failed.contains(pick.url)) {
                    outcome.sizesAfter.insert(pick.url, footprintOfPick(pick));
                    outcome.picksAfter.insert(pick.url, heldAfterShred(pick));
                }
            }
            return outcome;
        }));
}

QFuture<QList<SecureEraser::LeftAside>> ShredderModel::finishInterrupted()
{
    QFuture<QList<SecureEraser::LeftAside>> finished = QtConcurrent::run(
        WorkerPools::cleans(), [] { return SecureEraser::finishInterrupted(&PathSafety::isUserContentDeletable); });
    // Told on the main thread, where the screens read it.
    onMainThread(finished).then(&InterruptedShreds::shared(),
                  [](const QList<SecureEraser::LeftAside> &left) { InterruptedShreds::shared().set(left); });
    return finished;
}

void ShredderModel::followShred()
{
    if (!m_followsShred || !m_kept->isRunning())
        return;
    if (!m_isShredding) {
        m_isShredding = true;
        emit shreddingChanged();
    }
    m_progress = m_kept->fraction();
    m_waitingKey = m_kept->waitingKey();
    if (!m_kept->message().isEmpty())
        m_statusName = m_kept->message();
    emit progressChanged();
}

QString ShredderModel::statusText() const
{
    // In the language of the moment it is shown.
    const Localizer &l = Localizer::shared();
    if (!m_waitingKey.isEmpty())
        return WorkerPools::waitingText(m_waitingKey);
    if (!m_isShredding)
        return {};
    return m_statusName.isEmpty() ? l.L(QStringLiteral("shred.starting"))
                                  : l.format(QStringLiteral("shred.shredding"), QList<FormatArg>{m_statusName});
}

void ShredderModel::showShredOutcome()
{
    if (!m_followsShred)
        return;
    const std::any taken = m_kept->showOn(this, !m_left);
    const auto *outcome = std::any_cast<Outcome>(&taken);
    const auto *items = std::any_cast<QList<Item>>(&m_kept->input());
    if (!outcome || !items)
        return;
    m_followsShred = false;
    finish(*items, *outcome);
}

void ShredderModel::finish(const QList<Item> &shredded, const Outcome &outcome)
{
    // Cancelled while it waited: nothing was touched, the picks stay listed as they were.
    if (outcome.cancelled) {
        m_isShredding = false;
        m_progress = 0;
        m_statusName.clear();
        m_waitingKey.clear();
        setAddNote(L(QStringLiteral("clean.cancelled")));
        // An earlier shred's summary would stand above picks left untouched.
        forgetOutcome();
        emit progressChanged();
        emit shreddingChanged();
        return;
    }
    QList<Item> remaining;
    std::fill(std::begin(m_lastFiles), std::end(m_lastFiles), 0);
    // The eraser reports on the picks alone, in list order.
    qsizetype i = -1;
    int picked = 0;
    int failed = 0;
    for (Item item : shredded) {
        if (item.told) {
            remaining.append(item);
            continue;
        }
        ++i;
        ++picked;
        if (i < outcome.result.items.size() && outcome.result.items[i].url == item.url) {
            item.report = outcome.result.items[i];
        } else {
            // An eraser that gave no report: what it listed as failed is untouched.
            item.report = {};
            item.report.url = item.url;
            item.report.removed = !outcome.result.failed.contains(item.url);
            item.report.shreddedFiles = item.report.removed ? 1 : 0;
            item.report.untouchedFiles = item.report.removed ? 0 : 1;
        }
        if (outcome.missingBefore.contains(item.url) && !item.report.removed
            && item.report.reason != SecureEraser::Untouched::changedSincePicked)
            item.report.reason = SecureEraser::Untouched::missing;
        m_lastFiles[0] += item.report.shreddedFiles;
        m_lastFiles[1] += item.report.overwrittenFiles;
        m_lastFiles[2] += item.report.untouchedFiles;
        m_lastFiles[3] += item.report.partlyErasedFiles;
        item.failure = failureOf(item);
        // A folder partly shredded takes less than it did.
        if (const auto after = outcome.sizesAfter.constFind(item.url); after != outcome.sizesAfter.cend()) {
            item.size = after->size;
            item.keptByOtherNames = after->keptByOtherNames();
        }
        item.pick = outcome.picksAfter.value(item.url, item.pick);
        // Nothing of it left to shred: its row only tells what happened.
        item.told = item.failure == Failure::missing || (item.failure != Failure::none && item.report.removed);
        if (item.failure != Failure::none) {
            remaining.append(item);
            ++failed;
        }
    }
    m_list->reset(remaining);
    m_kept->setLeftOver(remaining);
    m_lastShredded = outcome.result.freedBytes;
    m_recordError = outcome.result.recordError;
    m_recordPath = outcome.result.recordPath;
    InterruptedShreds::shared().set(outcome.result.leftBefore);
    m_lastFailedCount = failed;
    m_lastItemCount = picked;
    m_isShredding = false;
    m_didShred = true;
    m_progress = 1;
    m_statusName.clear();
    m_waitingKey.clear();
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
    // An index past the rows is invalid: nothing there, asked or not.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ShredderModel::Item &item = m_items[index.row()];
    switch (role) {
    case TitleRole: return item.title;
    case DetailRole: return item.detail;
    case SizeRole: return double(item.size);
    case SizeTextRole: return formatFreedBytes(item.size, item.keptByOtherNames);
    case FailureTextRole: return failureText(item);
    case IsFolderRole: return item.isFolder;
    default: return {};
    }
}

QHash<int, QByteArray> ShredderFileList::roleNames() const
{
    return {{TitleRole, "title"},
            {DetailRole, "detail"},
            {SizeRole, "size"},
            {FailureTextRole, "outcomeText"},
            {IsFolderRole, "isFolder"},
            {SizeTextRole, "sizeShown"}};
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
