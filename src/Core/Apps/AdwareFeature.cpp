/*
 * Adware feature of the reclaim screens: it scans through injected Services, optionally sends
 * suspicious launch items to an analyzer, and turns the findings into at most two sections, known
 * adware first, with items preselected or left to the user. scan chains the findings future, the
 * optional analysis and section building as continuations on the application object's thread, and
 * unwraps the nested future into one. Services::system wires in the real scanner and analyzer;
 * other Services can be passed to the constructor. Every text comes from the localizer.
 */
#include "Apps/AdwareFeature.h"

#include "Apps/AdwareScanner.h"
#include "Platform/UserLocations.h"
#include "Support/Localizer.h"
#include "Support/MainThreadFuture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPromise>

#include <algorithm>

namespace Nimbral {

namespace {

// An already-finished future, so the branch without analysis returns the same type as the analysis
// branch and unwrap works for both.
QFuture<QList<ReclaimSection>> readySections(QList<ReclaimSection> sections)
{
    QPromise<QList<ReclaimSection>> promise;
    promise.start();
    promise.addResult(std::move(sections));
    promise.finish();
    return promise.future();
}

// Absolute path of the folder that holds the file.
QString parentFolder(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).absolutePath();
}

// The signatures were written for macOS names: in the XDG folders a name
// that merely contains one is no proof, so the user decides.
bool liesInXdgRoot(const QUrl &url)
{
    // Only an exact parent-folder match counts; files deeper inside a root do not match.
    return UserLocations::shared().xdgAdwareSignatureRoots().contains(parentFolder(url));
}

// True when the file sits directly in one of the launch-agent folders.
bool isLaunchItem(const QUrl &url)
{
    const QString folder = parentFolder(url);
    for (const UserLocations::Location &location : UserLocations::shared().launchAgentFolders()) {
        if (location.path == folder)
            return true;
    }
    return false;
}

// Each item gets a new id; found and shared are copied from the finding after construction.
ReclaimItem itemFor(const ThreatFinding &finding, QString detail, bool selected)
{
    ReclaimItem item{QUuid::createUuid(), finding.url, finding.title, std::move(detail), finding.size, selected, {}};
    item.found = finding.found;
    item.shared = finding.shared;
    return item;
}

} // namespace

AdwareFeature::Services AdwareFeature::Services::system()
{
    Services services;
    // A new scanner is built for each scan.
    services.findings = [](ProgressCallback onProgress) { return AdwareScanner().scanFindings(std::move(onProgress)); };
    // The keyring is asked by the analysis itself, without waiting.
    services.aiAvailable = &AIThreatAnalyzer::isSwitchedOn;
    services.analyze = [](const QList<ThreatFinding> &findings) { return AIThreatAnalyzer::analyze(findings); };
    return services;
}

AdwareFeature::AdwareFeature(QString id, QString systemImage, QString tint, Services services)
    : ReclaimFeature(std::move(id), std::move(systemImage), std::move(tint)), m_services(std::move(services))
{
}

QString AdwareFeature::title() const { return L(QStringLiteral("feat.adware.title")); }
QString AdwareFeature::subtitle() const { return L(QStringLiteral("feat.adware.subtitle")); }
QString AdwareFeature::scanCTA() const { return L(QStringLiteral("feat.adware.cta")); }
QString AdwareFeature::cleanVerb() const { return L(QStringLiteral("rec.action.remove")); }
DeletionGate AdwareFeature::gate() const { return &AdwareFeature::isRemovable; }
QString AdwareFeature::emptyTitle() const { return L(QStringLiteral("adware.empty.title")); }
QString AdwareFeature::emptyMessage() const { return L(QStringLiteral("adware.empty.message")); }

bool AdwareFeature::isRemovable(const QUrl &url)
{
    return AdwareScanner::isRemovable(url);
}

QString AdwareFeature::doneDetail(const QList<ReclaimItem> &cleared, const CleanResult &result) const
{
    const Localizer &texts = Localizer::shared();
    // Exactly one deletion uses its own text; any other count, zero included, goes through the
    // formatted text.
    QString text = result.deletedCount == 1
                       ? texts.L(QStringLiteral("adware.done.removedOne"))
                       : texts.format(QStringLiteral("adware.done.removed"), QList<FormatArg>{result.deletedCount});
    // With nothing deleted only the count text is shown; the logout note depends on the cleared
    // items, so any one that sat in a launch folder adds it.
    if (result.deletedCount > 0) {
        text += u' ' + removalNote(result, QStringLiteral("reclaim.done.detail"));
        // Only the file went: whatever it started keeps running until logout.
        if (std::any_of(cleared.cbegin(), cleared.cend(), [](const ReclaimItem &item) { return isLaunchItem(item.url); }))
            text += u' ' + texts.L(QStringLiteral("adware.done.nextLogin"));
    }
    return text;
}

QString AdwareFeature::detail(const ThreatFinding &, const std::optional<ThreatVerdict> &verdict)
{
    // No verdict asks for review; otherwise the text key is "adware.verdict." plus the level's
    // string, followed by a dash and the reason with its whitespace collapsed.
    if (!verdict)
        return L(QStringLiteral("adware.detail.review"));
    // The reason is the model's prose shown on one line.
    return L(QStringLiteral("adware.verdict.") + toString(verdict->level)) + QStringLiteral(" \u2014 ")
           + verdict->reason.simplified();
}

QList<ReclaimSection> AdwareFeature::sections(const QList<ThreatFinding> &findings, const ThreatVerdicts &verdicts)
{
    // Both sections are created with a selected flag set to true and filled in one pass over the
    // findings.
    ReclaimSection known{QUuid::createUuid(), L(QStringLiteral("adware.section.known")),
                         QStringLiteral("exclamationmark.octagon.fill"), {}, true};
    ReclaimSection suspicious{QUuid::createUuid(), L(QStringLiteral("adware.section.suspicious")),
                              QStringLiteral("questionmark.diamond.fill"), {}, true};
    for (const ThreatFinding &finding : findings) {
        if (finding.kind == ThreatKind::knownAdware) {
            // Known adware is preselected unless its parent folder is one of the XDG signature
            // roots.
            known.items.append(itemFor(finding, L(QStringLiteral("adware.detail.known")), !liesInXdgRoot(finding.url)));
            continue;
        }
        // Verdicts are keyed by local file path, so the analyzer's keys must use the same form.
        const auto found = verdicts.constFind(finding.url.toLocalFile());
        const std::optional<ThreatVerdict> verdict =
            found == verdicts.cend() ? std::nullopt : std::optional<ThreatVerdict>(*found);
        const bool malicious = verdict && verdict->level == ThreatLevel::malicious;
        // A suspicious item is preselected only when the analyzer called it malicious; a missing
        // verdict leaves it unselected.
        suspicious.items.append(itemFor(finding, detail(finding, verdict), malicious));
    }
    QList<ReclaimSection> result;
    // Empty sections are dropped, so the result holds zero, one or two sections.
    if (!known.items.isEmpty())
        result.append(std::move(known));
    if (!suspicious.items.isEmpty())
        result.append(std::move(suspicious));
    return result;
}

QFuture<QList<ReclaimSection>> AdwareFeature::scan(ProgressCallback onProgress) const
{
    // The continuations capture this copy instead of the feature itself.
    const Services services = m_services;
    // Passing the application object as context makes each continuation run on its thread.
    QObject *mainThread = QCoreApplication::instance();
    return onMainThread(services.findings(onProgress))
        .then(mainThread,
              [services, onProgress, mainThread](const QList<ThreatFinding> &findings) {
                  QList<ThreatFinding> suspicious;
                  for (const ThreatFinding &finding : findings) {
                      if (finding.kind == ThreatKind::suspiciousLaunchItem)
                          suspicious.append(finding);
                  }
                  // Analysis is skipped when nothing is suspicious or when aiAvailable reports it
                  // off at this moment; all findings still become sections.
                  if (suspicious.isEmpty() || !services.aiAvailable())
                      return readySections(sections(findings, {}));
                  // Progress is set just short of done while the analyzer works.
                  if (onProgress)
                      onProgress({0.99, L(QStringLiteral("adware.aiAnalyzing"))});
                  // Known findings are never sent.
                  return onMainThread(services.analyze(suspicious)).then(mainThread, [findings](QFuture<ThreatVerdicts> answered) {
                      // result() rethrows an exception stored in a failed future, so the try keeps
                      // a failure from escaping and leaves verdicts empty; a cancelled analysis
                      // takes onCanceled and also builds sections without verdicts.
                      ThreatVerdicts verdicts;
                      try {
                          if (answered.resultCount() > 0)
                              verdicts = answered.result();
                      } catch (...) {
                          // A failed analysis leaves every item to the user's review.
                      }
                      // The full findings list is used, so known adware reappears here beside the
                      // analyzed items.
                      return sections(findings, verdicts);
                  })
                      .onCanceled(mainThread, [findings] { return sections(findings, {}); });
              })
        .unwrap();
}

} // namespace Nimbral
