#pragma once

#include "Models/ScanProgress.h"
#include "Reclaim/ReclaimSection.h"
#include "Scanning/FileCleaner.h"
#include "Support/WorkerPools.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QtConcurrent>

#include <utility>

namespace Nimbral {

// A pluggable scan-and-clean feature shown by the one reclaim screen: its
// texts, symbol and colour, the places it offers, and the gate the cleaner
// applies to them. Texts are read afresh on every call, so they follow the
// interface language. The tint names a theme colour ("accent2", "orange",
// "lime", "indigo", "danger", ...), since the engine does not draw.
class ReclaimFeature {
public:
    ReclaimFeature(QString id, QString systemImage, QString tint)
        : m_id(std::move(id)), m_systemImage(std::move(systemImage)), m_tint(std::move(tint))
    {
    }
    virtual ~ReclaimFeature() = default;

    const QString &id() const { return m_id; }
    const QString &systemImage() const { return m_systemImage; }
    const QString &tint() const { return m_tint; }

    virtual QString title() const = 0;
    virtual QString subtitle() const = 0;
    virtual QString scanCTA() const = 0;
    // The first word of the clean button; fixed English unless a feature says otherwise.
    virtual QString cleanVerb() const { return QStringLiteral("Clean"); }
    // The clean button's text for the selected size: the verb and the size,
    // unless a feature words it whole.
    virtual QString cleanTitle(const QString &size) const { return cleanVerb() + QLatin1Char(' ') + size; }
    // Called on the cleaner's worker, twice per item: must be pure.
    virtual DeletionGate gate() const = 0;
    virtual QString emptyTitle() const;
    virtual QString emptyMessage() const;
    // The line under the done headline. `cleared` are the selected items the
    // clean took off the list (removed, or already gone); `result` is what the
    // cleaner reported.
    virtual QString doneDetail(const QList<ReclaimItem> &cleared, const CleanResult &result) const;

    // Starts a scan on the scan pool; progress arrives on that worker, in
    // order. Never fails: what cannot be read is skipped. Every returned
    // section holds at least one item, and every item passed the gate when it
    // was found.
    virtual QFuture<QList<ReclaimSection>> scan(ProgressCallback onProgress) const = 0;

protected:
    // Runs `work` (which must hold only values, never this feature) on the scan pool.
    template <typename Work>
    static auto runDetached(Work &&work)
    {
        return QtConcurrent::run(WorkerPools::scans(), std::forward<Work>(work));
    }

private:
    QString m_id;
    QString m_systemImage;
    QString m_tint;
};

} // namespace Nimbral
