/*
 * Supplies the privacy feature: a static table of four kinds of trace, each listing macOS and XDG
 * folders, and a scan that decides for each folder whether to offer its entries or the folder
 * itself. keyedTableScan builds the work from the table and the traces lambda, and runDetached
 * runs it on the scan pool. The gate handed to the cleaner is the same library-leftover rule the
 * scan applies. cleanTitle replaces the default verb-plus-size wording with one localised,
 * formatted string.
 */
#include "Reclaim/PrivacyFeature.h"

#include "Safety/PathSafety.h"
#include "Support/Localizer.h"

namespace Nimbral {

using namespace ReclaimPlaces;

PrivacyFeature::PrivacyFeature(QString id, QString systemImage, QString tint)
    : ReclaimFeature(std::move(id), std::move(systemImage), std::move(tint))
{
}

QString PrivacyFeature::title() const { return L(QStringLiteral("feat.privacy.title")); }
QString PrivacyFeature::subtitle() const { return L(QStringLiteral("feat.privacy.subtitle")); }
QString PrivacyFeature::scanCTA() const { return L(QStringLiteral("feat.privacy.cta")); }
// The traces go to the Trash, and the button says so.
QString PrivacyFeature::cleanTitle(const QString &size) const
{
    // The selected size is the only argument filled into the format text.
    return Localizer::shared().format(QStringLiteral("feat.privacy.clean"), QList<FormatArg>{size});
}
DeletionGate PrivacyFeature::gate() const { return PathSafety::isLibraryLeftoverDeletable; }

const QList<Row> &PrivacyFeature::rows()
{
    static const QList<Row> table{
        {QStringLiteral("feat.privacy.savedState"), QStringLiteral("macwindow.on.rectangle"),
         {home(QStringLiteral("Library/Saved Application State"))}},
        {QStringLiteral("feat.privacy.quicklook"), QStringLiteral("eye.fill"),
         {home(QStringLiteral("Library/Caches/com.apple.QuickLook.thumbnailcache")), cache(QStringLiteral("thumbnails"))}},
        {QStringLiteral("feat.privacy.logs"), QStringLiteral("doc.text.fill"),
         {home(QStringLiteral("Library/Logs")), data(QStringLiteral("xorg"))}},
        {QStringLiteral("feat.privacy.crashes"), QStringLiteral("exclamationmark.triangle.fill"),
         {home(QStringLiteral("Library/Application Support/CrashReporter"))}},
    };
    return table;
}

QFuture<QList<ReclaimSection>> PrivacyFeature::scan(ProgressCallback onProgress) const
{
    const auto traces = [](const Row &row, const Place &, const QString &path) -> QList<ReclaimItem> {
        const DeletionGate gate = PathSafety::isLibraryLeftoverDeletable;
        // A folder with 5 entries yields up to 5 items, one for each entry that passes the gate;
        // with 0 or 1 entries the folder itself is tried as one whole item, titled by the row's
        // title.
        if (folderEntries(path).size() >= 2)
            return childItems(path, gate, QString(), true);
        // A folder that is itself a base (the logs) is refused here, whole.
        if (auto item = wholeItem(path, gate, row.title, QString(), true))
            return {std::move(*item)};
        return {};
    };
    return runDetached(keyedTableScan(rows(), traces, std::move(onProgress)));
}

} // namespace Nimbral
