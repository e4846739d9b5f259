#pragma once

#include "AI/AIThreatAnalyzer.h"
#include "Models/ThreatFinding.h"
#include "Reclaim/ReclaimFeature.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace Nimbral {

// The adware scan as a reclaim feature: known adware in one section,
// suspicious launch items in another, the latter judged by the AI when it is
// set up. A verdict only labels and preselects; removal is the user's click,
// and it only moves the file to the Trash (nothing is stopped).
class AdwareFeature final : public ReclaimFeature {
public:
    // What the scan talks to; the defaults are the real scanner and analyser.
    struct Services {
        std::function<QFuture<QList<ThreatFinding>>(ProgressCallback)> findings;
        // Read on the main thread, only when there is something to judge.
        std::function<bool()> aiAvailable;
        std::function<QFuture<ThreatVerdicts>(const QList<ThreatFinding> &)> analyze;

        static Services system();
    };

    explicit AdwareFeature(QString id = QStringLiteral("adware"),
                           QString systemImage = QStringLiteral("shield.lefthalf.filled"),
                           QString tint = QStringLiteral("danger"), Services services = Services::system());

    QString title() const override;
    QString subtitle() const override;
    QString scanCTA() const override;
    QString cleanVerb() const override;
    DeletionGate gate() const override;
    QString emptyTitle() const override;
    QString emptyMessage() const override;
    QString doneDetail(const QList<ReclaimItem> &cleared, const CleanResult &result) const override;

    // Finishes on the main thread.
    QFuture<QList<ReclaimSection>> scan(ProgressCallback onProgress) const override;

    // Anything the scanner may report, checked again at removal: a launch
    // item switched off since the scan stays.
    static bool isRemovable(const QUrl &url);
    // The known section first, then the suspicious one; a section only when it has items.
    static QList<ReclaimSection> sections(const QList<ThreatFinding> &findings, const ThreatVerdicts &verdicts);
    // The verdict's label and its reason, or the plea to review the item.
    static QString detail(const ThreatFinding &finding, const std::optional<ThreatVerdict> &verdict);

private:
    Services m_services;
};

} // namespace Nimbral
