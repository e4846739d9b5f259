/*
 * Supplies the mail and messaging cleanup feature: a static three-row table of cache and
 * attachment folders, titled by text keys, and a scan that offers the entries inside each folder
 * rather than the folder. keyedTableScan turns the table, the entry lambda and the progress
 * callback into work, and runDetached runs that work on the scan pool. The scan and gate() both
 * use isLibraryLeftoverDeletable, so an offered entry is judged by the same rule again at clean
 * time.
 */
#include "Reclaim/MailCleanupFeature.h"

#include "Safety/PathSafety.h"
#include "Support/Localizer.h"

namespace Nimbral {

using namespace ReclaimPlaces;

MailCleanupFeature::MailCleanupFeature(QString id, QString systemImage, QString tint)
    : ReclaimFeature(std::move(id), std::move(systemImage), std::move(tint))
{
}

QString MailCleanupFeature::title() const { return L(QStringLiteral("feat.mail.title")); }
QString MailCleanupFeature::subtitle() const { return L(QStringLiteral("feat.mail.subtitle")); }
QString MailCleanupFeature::scanCTA() const { return L(QStringLiteral("feat.mail.cta")); }
DeletionGate MailCleanupFeature::gate() const { return PathSafety::isLibraryLeftoverDeletable; }

const QList<Row> &MailCleanupFeature::rows()
{
    // Built once, on the first call; the attachments row names a single macOS path and no XDG one.
    static const QList<Row> table{
        {QStringLiteral("feat.mail.section.caches"), QStringLiteral("envelope.badge"),
         {home(QStringLiteral("Library/Caches/com.apple.mail")),
          home(QStringLiteral("Library/Containers/com.apple.mail/Data/Library/Caches")),
          cache(QStringLiteral("thunderbird")), cache(QStringLiteral("evolution"))}},
        // Linux mail clients open attachments from the shared temporary folder.
        {QStringLiteral("feat.mail.section.downloads"), QStringLiteral("arrow.down.doc.fill"),
         {home(QStringLiteral("Library/Containers/com.apple.mail/Data/Library/Mail Downloads"))}},
        {QStringLiteral("feat.mail.section.messages"), QStringLiteral("message.fill"),
         {home(QStringLiteral("Library/Caches/com.apple.MobileSMS")),
          home(QStringLiteral("Library/Containers/com.apple.iChat/Data/Library/Caches")),
          config(QStringLiteral("Signal/Cache")), config(QStringLiteral("Element/Cache")),
          config(QStringLiteral("Slack/Cache")), config(QStringLiteral("discord/Cache"))}},
    };
    return table;
}

QFuture<QList<ReclaimSection>> MailCleanupFeature::scan(ProgressCallback onProgress) const
{
    // The folders' entries, each told by the folder it lies in.
    const auto entries = [](const Row &, const Place &, const QString &path) {
        // The listed folder's own last component, such as thunderbird for the thunderbird cache
        // folder, is passed along for every entry found inside it.
        return childItems(path, PathSafety::isLibraryLeftoverDeletable, lastComponent(path), true);
    };
    // The entry lambda captures nothing, so the detached work holds only the table, the lambda and
    // the moved callback.
    return runDetached(keyedTableScan(rows(), entries, std::move(onProgress)));
}

} // namespace Nimbral
