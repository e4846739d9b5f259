/*
 * Runs the clean-up screen: a scan fills categories, which become ReclaimSection rows in m_rows,
 * while m_kinds keeps each section's kind for its title, caption, tint and the Trash note. A clean
 * of the selected items runs in a long-lived KeptRun, so it outlives this view model, and its
 * outcome is shown by whichever view model still follows it. Tickets from m_runs let a later scan,
 * clean or reset void an earlier scan, which then writes nothing. Scan and clean both book their
 * reclaimable total with the linked AppState. The phase goes idle, scanning, results, cleaning,
 * done, and showRemaining goes back from done to results.
 */
#include "CleanupViewModel.h"

#include "CleanupKindLook.h"
#include "Scanning/DiskScanner.h"
#include "Scanning/FileCleaner.h"
#include "Support/LocalizedNames.h"
#include "Support/Localizer.h"
#include "Support/WorkerPools.h"
#include "WhenDone.h"
#include "Support/MainThreadFuture.h"

#include <QMetaEnum>
#include <QVariantMap>

#include <algorithm>

namespace Nimbral {

namespace {

// Given to the rows model as its row cap, along with the key cleanup.moreItems.
constexpr int kRowCap = 60;

// The bytes FS::freedTogether reckons for removing the category's items together.
qint64 totalOf(const CleanupCategory &category)
{
    return FS::freedTogether(category.items);
}

// Largest total first; equal totals keep the scanner's (kind) order.
QList<CleanupCategory> largestFirst(QList<CleanupCategory> categories)
{
    // Example: totals 5, 9 and 5 in scanner order A, B, C become B, A, C.
    std::stable_sort(categories.begin(), categories.end(),
                     [](const CleanupCategory &a, const CleanupCategory &b) { return totalOf(a) > totalOf(b); });
    return categories;
}

// All items go into one freedTogether call rather than adding up each category's total, so the sum
// is whatever it reckons for them as a single set.
qint64 totalOf(const QList<CleanupCategory> &categories)
{
    QList<CleanableItem> all;
    for (const CleanupCategory &category : categories)
        all.append(category.items);
    return FS::freedTogether(all);
}

// The kind travels as its string and its symbol; categories() maps the row back, taking the kind
// from m_kinds.
ReclaimSection toSection(const CleanupCategory &category)
{
    ReclaimSection section{category.id, toString(category.kind), cleanupKindSymbol(category.kind), {},
                           category.isExpanded};
    section.items.reserve(category.items.size());
    for (const CleanableItem &item : category.items)
        section.items.append(
            {item.id, item.url, item.name, {}, item.size, item.isSelected, {}, item.found, {}, item.shared});
    return section;
}

// What a clean leaves: the lists without what went, and the bytes still
// reclaimable: what moved to the Trash is still there to reclaim.
struct CleanOutcome {
    CleanResult result;
    // Copies of the rows as they were when the clean began, not the live ones.
    QList<ReclaimSection> sections;
    QHash<QUuid, CleanupKind> kinds;
    ReclaimCleanPlan::Outcome applied;
    // Starts as the listed remainder, which stays when the clean was cancelled.
    qint64 reclaimable = 0;
};

} // namespace

// The real scanner, the trash cleaner and the shared clean-up run.
CleanupViewModel::CleanupViewModel(QObject *parent)
    : CleanupViewModel(std::make_shared<DiskScanner>(), ReclaimCleanPlan::trashCleaner(), KeptRun::cleanup(), parent)
{
}

// With no run given, one owned by this view model is made, so its clean ends with it.
CleanupViewModel::CleanupViewModel(std::shared_ptr<DiskScanning> scanner, Cleaner cleaner, KeptRun *kept,
                                   QObject *parent)
    : QObject(parent), m_scanner(std::move(scanner)), m_cleaner(std::move(cleaner)),
      m_rows(new ReclaimRowsModel(this)), m_kept(kept ? kept : new KeptRun(this)),
      m_runs([this](double fraction, const QString &message) { setProgress(fraction, message); })
{
    connect(m_rows, &ReclaimRowsModel::contentsChanged, this, &CleanupViewModel::contentsChanged);
    ReclaimRowsModel::Options options;
    options.rowCap = kRowCap;
    options.moreKey = QStringLiteral("cleanup.moreItems");
    // Kind names follow the interface language.
    options.title = [this](const ReclaimSection &s) { return localizedTitle(m_kinds.value(s.id)); };
    // Example: three Trash items pick the counted form of cleanup.itemsAnd.forGood for three and
    // fill in 3 and the kind's subtitle.
    options.caption = [this](const ReclaimSection &s) {
        const CleanupKind kind = m_kinds.value(s.id);
        const Localizer &texts = Localizer::shared();
        // What lies in the Trash already is deleted for good, not moved.
        const QString key = kind == CleanupKind::trash ? QStringLiteral("cleanup.itemsAnd.forGood")
                                                       : QStringLiteral("cleanup.itemsAnd");
        return texts.format(texts.countedKey(key, s.items.size()),
                            QList<FormatArg>{s.items.size(), localizedSubtitle(kind)});
    };
    options.tint = [this](const ReclaimSection &s) { return cleanupKindColor(m_kinds.value(s.id)); };
    m_rows->setOptions(std::move(options));

    // A clean goes on when the screen is left; a screen made meanwhile
    // shows it, and whichever screen is there when it ends its outcome.
    connect(m_kept, &KeptRun::reported, this, &CleanupViewModel::followClean);
    connect(m_kept, &KeptRun::finished, this, &CleanupViewModel::showCleanOutcome);
    // Set first, because followClean and showCleanOutcome both do nothing unless this view model
    // follows the clean.
    m_followsClean = m_kept->isRunning() || m_kept->hasOutcome();
    if (m_kept->isRunning())
        followClean();
    else if (m_kept->hasOutcome())
        showCleanOutcome();
}

CleanupViewModel::~CleanupViewModel() = default;

// The enumerator's own name, for example Phase::results gives "results".
QString CleanupViewModel::phaseName() const
{
    return QString::fromLatin1(QMetaEnum::fromType<Phase>().valueToKey(int(m_phase)));
}

// Rebuilt from the rows on each call; an id missing from m_kinds gets a default-constructed kind.
QList<CleanupCategory> CleanupViewModel::categories() const
{
    QList<CleanupCategory> categories;
    for (const ReclaimSection &section : m_rows->sections()) {
        CleanupCategory category{section.id, m_kinds.value(section.id), {}, section.isExpanded};
        for (const ReclaimItem &item : section.items)
            category.items.append(
                {item.id, item.url, item.title, item.size, item.isSelected, item.found, {}, item.shared});
        categories.append(std::move(category));
    }
    return categories;
}

// Example: a section of 2 GB out of 8 GB reclaimable gives 0.25; the result is 0 when the total is
// zero or less or the id is absent.
double CleanupViewModel::proportion(const QUuid &categoryId) const
{
    const qint64 total = totalReclaimable();
    if (total <= 0)
        return 0.0;
    for (const ReclaimSection &section : m_rows->sections()) {
        if (section.id == categoryId)
            return double(section.totalSize()) / double(total);
    }
    return 0.0;
}

// One map per section in row order; "selected" is true when any of its bytes are chosen.
QVariantList CleanupViewModel::segments() const
{
    QVariantList list;
    for (const ReclaimSection &section : m_rows->sections()) {
        list.append(QVariantMap{{QStringLiteral("color"), cleanupKindColor(m_kinds.value(section.id))},
                                {QStringLiteral("fraction"), proportion(section.id)},
                                {QStringLiteral("selected"), section.selectedSize() > 0}});
    }
    return list;
}

QString CleanupViewModel::forGoodNote() const
{
    // The cleaner removes what lies in the Trash for good: the Trash kind.
    QList<ReclaimItem> chosen;
    for (const ReclaimSection &section : m_rows->sections()) {
        if (m_kinds.value(section.id) != CleanupKind::trash)
            continue;
        for (const ReclaimItem &item : section.items) {
            if (item.isSelected)
                chosen.append(item);
        }
    }
    // Empty when no Trash item is chosen, so the note can stay hidden.
    if (chosen.isEmpty())
        return {};
    return Localizer::shared().format(QStringLiteral("cleanup.forGood"),
                                      QList<FormatArg>{formatBytes(FS::freedTogether(chosen))});
}

void CleanupViewModel::setAppState(AppState *state)
{
    if (m_appState == state)
        return;
    m_appState = state;
    emit appStateChanged();
}

void CleanupViewModel::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

// Emits even when nothing changed.
void CleanupViewModel::setProgress(double progress, const QString &status)
{
    m_progress = progress;
    m_statusText = status;
    emit progressChanged();
}

void CleanupViewModel::setCategories(const QList<CleanupCategory> &categories)
{
    // Cleared first so the kinds of earlier sections do not linger.
    m_kinds.clear();
    QList<ReclaimSection> sections;
    sections.reserve(categories.size());
    for (const CleanupCategory &category : categories) {
        m_kinds.insert(category.id, category.kind);
        sections.append(toSection(category));
    }
    m_rows->setFailed({});
    m_rows->setSections(std::move(sections));
}

// Without a linked application state the run passes through untouched; otherwise a ticket is
// opened now and closed with total(value) on the main thread once the run ends, and the value goes
// on unchanged. The QPointer skips the report if the state has gone meanwhile.
template <typename T, typename Total>
QFuture<T> CleanupViewModel::bookReclaimable(QFuture<T> run, Total total)
{
    if (!m_appState)
        return run;
    const QPointer<AppState> state = m_appState;
    const quint64 ticket = state->reclaimableRunStarted();
    return onMainThread(run).then(state.get(), [state, ticket, total = std::move(total)](T value) {
        if (state)
            state->reclaimableRunFinished(ticket, total(value));
        return value;
    });
}

void CleanupViewModel::scan()
{
    // A clean outcome still waiting to be shown is dropped, and this screen stops following the
    // clean.
    m_kept->dismiss();
    const quint64 ticket = m_runs.begin();
    m_followsClean = false;
    m_waitingKey.clear();
    setPhase(Phase::scanning);
    setProgress(0.0, L(QStringLiteral("scan.preparing")));
    setCategories({});
    // Scanner progress goes through the poster of m_runs to setProgress; the categories arrive
    // sorted largest first.
    QFuture<QList<CleanupCategory>> found =
        onMainThread(m_scanner->scan(allCleanupKinds(),
                                     [post = m_runs.poster()](const ScanProgress &p) { post(p.fraction, p.message); }))
            .then(&largestFirst);
    whenDone(this, bookReclaimable(std::move(found), [](const QList<CleanupCategory> &c) { return totalOf(c); }),
             [this, ticket](const QList<CleanupCategory> &categories) {
            // A later scan, clean or reset has voided this ticket, so its categories are dropped.
            if (!m_runs.isCurrent(ticket))
                return;
            m_runs.end();
            setCategories(categories);
            setPhase(Phase::results);
            // Keeps the last fraction and clears the status.
            setProgress(m_progress, QString());
        });
}

void CleanupViewModel::clean()
{
    const QList<CleanableItem> items = ReclaimCleanPlan::selectedItems(m_rows->sections());
    // Nothing chosen: no clean starts and the phase stays.
    if (items.isEmpty())
        return;
    // A scan still under way is superseded.
    m_runs.voidAll();
    m_followsClean = true;
    KeptRun *kept = m_kept;
    const quint64 ticket = kept->begin({});
    setPhase(Phase::cleaning);
    // No name yet: the clean is starting.
    setProgress(0.0, QString());
    // The outcome is worked out on the lists as they were cleaned.
    QFuture<CleanOutcome> cleaned =
        onMainThread(m_cleaner(items, &FileCleaner::defaultGate, kept->poster()))
            .then([sections = m_rows->sections(), kinds = m_kinds](const CleanResult &result) {
                CleanOutcome outcome{result, sections, kinds, {}, ReclaimCleanPlan::remainingSize(sections)};
                // Cancelled while it waited: nothing went, the lists stay.
                if (result.cancelled)
                    return outcome;
                outcome.applied = ReclaimCleanPlan::applyOutcome(outcome.sections, result);
                // What stayed listed, and what only moved to the Trash; an
                // item that was gone already is no longer to reclaim.
                outcome.reclaimable = ReclaimCleanPlan::remainingSize(outcome.sections) + outcome.applied.trashed;
                return outcome;
            });
    // Kept by the long-lived run, not by this view model, which may be gone.
    bookReclaimable(std::move(cleaned), [](const CleanOutcome &o) { return std::max<qint64>(o.reclaimable, 0); })
        .then(kept, [kept, ticket](const CleanOutcome &outcome) { kept->finish(ticket, outcome); });
}

void CleanupViewModel::followClean()
{
    // Only while this view model follows the clean and the run is still going.
    if (!m_followsClean || !m_kept->isRunning())
        return;
    setPhase(Phase::cleaning);
    m_waitingKey = m_kept->waitingKey();
    // An empty message from the run keeps the status already shown.
    setProgress(m_kept->fraction(), m_kept->message().isEmpty() ? m_statusText : m_kept->message());
}

QString CleanupViewModel::statusText() const
{
    // In the language of the moment it is shown.
    if (!m_waitingKey.isEmpty())
        return WorkerPools::waitingText(m_waitingKey);
    // While cleaning, the name of what goes now.
    if (m_phase == Phase::cleaning)
        return m_statusText.isEmpty() ? L(QStringLiteral("cleanup.starting"))
                                      : Localizer::shared().format(QStringLiteral("cleanup.removing"),
                                                                   QList<FormatArg>{m_statusText});
    return m_statusText;
}

void CleanupViewModel::showCleanOutcome()
{
    // A clean this view model left for a scan or a reset is shown nowhere.
    if (!m_followsClean)
        return;
    // An empty or differently typed result means there is nothing to show here.
    const std::any taken = m_kept->showOn(this, !m_left);
    const auto *outcome = std::any_cast<CleanOutcome>(&taken);
    if (!outcome)
        return;
    m_followsClean = false;
    // Any scan still pending is voided so it cannot overwrite the outcome.
    m_runs.voidAll();
    m_waitingKey.clear();
    // Cancelled while it waited: nothing was touched, the lists stay as they were.
    if (outcome->result.cancelled) {
        setPhase(Phase::results);
        setProgress(0.0, QString());
        return;
    }
    m_lastFreed = outcome->applied.freed;
    m_lastTrashedBytes = outcome->applied.trashed;
    // A Trash entry of which a part went was deleted for good, in part.
    m_lastRemoved = outcome->result.deletedCount + int(outcome->result.partlyRemoved.size());
    m_lastTrashed = outcome->result.trashedCount;
    // Rows, kinds and the items that stayed all come from the outcome, replacing what was shown.
    m_kinds = outcome->kinds;
    m_rows->setSections(outcome->sections);
    m_rows->setFailed(outcome->applied.stayed);
    emit resultChanged();
    setPhase(Phase::done);
    setProgress(m_progress, QString());
}

QString CleanupViewModel::doneHeadline() const
{
    // Under one byte freed: "nothing freed" when something failed, otherwise "all clean".
    if (m_lastFreed < 1)
        return L(failedCount() > 0 ? QStringLiteral("cleanup.done.nothingFreed") : QStringLiteral("cleanup.done.allClean"));
    return removedHeadline(m_lastFreed, m_lastTrashedBytes, QStringLiteral("cleanup.done.freed"));
}

QString CleanupViewModel::removalNote() const
{
    // Only the two counts are filled, to reuse the shared removalNote wording.
    CleanResult result;
    result.deletedCount = m_lastRemoved;
    result.trashedCount = m_lastTrashed;
    return Nimbral::removalNote(result, QStringLiteral("cleanup.done.detail"));
}

// Drops any waiting outcome and voids pending scans, then clears the rows and the last result; the
// status text is kept.
void CleanupViewModel::reset()
{
    m_kept->dismiss();
    m_runs.voidAll();
    m_followsClean = false;
    m_waitingKey.clear();
    setCategories({});
    m_lastFreed = 0;
    m_lastTrashedBytes = 0;
    m_lastRemoved = 0;
    m_lastTrashed = 0;
    emit resultChanged();
    setPhase(Phase::idle);
    setProgress(0.0, m_statusText);
}

void CleanupViewModel::showRemaining()
{
    // Only from the done screen and only when rows remain; the items that stayed are expanded so
    // they can be seen.
    if (m_phase == Phase::done && !m_rows->sections().isEmpty()) {
        m_kept->dismiss();
        m_rows->expandFailed();
        setPhase(Phase::results);
    }
}

void CleanupViewModel::toggleExpanded(const QUuid &categoryId) { m_rows->toggleExpanded(categoryId); }
void CleanupViewModel::toggleCategory(const QUuid &categoryId) { m_rows->toggleSection(categoryId); }
void CleanupViewModel::toggleItem(const QUuid &categoryId, const QUuid &itemId)
{
    m_rows->toggleItem(categoryId, itemId);
}

} // namespace Nimbral
