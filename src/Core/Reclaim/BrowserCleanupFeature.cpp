/*
 * Builds the browser cleanup feature: a static table of browsers, each listing the macOS and XDG
 * places that hold its cache, history or cookie files, and a scan that walks that table through
 * sectionsByRow. The scan runs detached on the scan pool through the static performScan.
 * performScan reads the shared user locations and tests every candidate with the same gate the
 * feature hands the cleaner, so a found item and its later removal are judged by one rule. Each
 * candidate becomes one whole item, unless companionBase names a base file and that file exists
 * beside it.
 */
#include "Reclaim/BrowserCleanupFeature.h"

#include "Safety/PathSafety.h"
#include "Support/Localizer.h"

namespace Nimbral {

using namespace ReclaimPlaces;

BrowserCleanupFeature::BrowserCleanupFeature(QString id, QString systemImage, QString tint)
    : ReclaimFeature(std::move(id), std::move(systemImage), std::move(tint))
{
}

QString BrowserCleanupFeature::title() const { return L(QStringLiteral("feat.browser.title")); }
QString BrowserCleanupFeature::subtitle() const { return L(QStringLiteral("feat.browser.subtitle")); }
QString BrowserCleanupFeature::scanCTA() const { return L(QStringLiteral("feat.browser.cta")); }
DeletionGate BrowserCleanupFeature::gate() const { return PathSafety::isLibraryLeftoverDeletable; }

const QList<BrowserCleanupFeature::Row> &BrowserCleanupFeature::rows()
{
    // Built once, on the first call, then shared by every instance and every scan; the row order
    // here is the order sectionsByRow receives.
    static const QList<Row> table{
        {QStringLiteral("Safari"), QStringLiteral("safari"),
         {home(QStringLiteral("Library/Caches/com.apple.Safari")), home(QStringLiteral("Library/Safari/History.db")),
          home(QStringLiteral("Library/Safari/History.db-wal")), home(QStringLiteral("Library/Safari/History.db-shm")),
          home(QStringLiteral("Library/Containers/com.apple.Safari/Data/Library/Caches"))}},
        {QStringLiteral("Chrome"), QStringLiteral("globe"),
         {home(QStringLiteral("Library/Caches/Google/Chrome")),
          home(QStringLiteral("Library/Application Support/Google/Chrome/Default/Cache")),
          home(QStringLiteral("Library/Application Support/Google/Chrome/Default/Cookies")),
          cache(QStringLiteral("google-chrome")), config(QStringLiteral("google-chrome/Default/Cookies")),
          config(QStringLiteral("google-chrome/Default/Network/Cookies"))}},
        // The cache only: the profiles folder beside it is the user's browser itself.
        {QStringLiteral("Firefox"), QStringLiteral("flame.fill"),
         {home(QStringLiteral("Library/Caches/Firefox")), cache(QStringLiteral("mozilla/firefox"))}},
        {QStringLiteral("Brave"), QStringLiteral("shield.fill"),
         {home(QStringLiteral("Library/Caches/BraveSoftware")),
          home(QStringLiteral("Library/Application Support/BraveSoftware/Brave-Browser/Default/Cache")),
          cache(QStringLiteral("BraveSoftware"))}},
        {QStringLiteral("Edge"), QStringLiteral("globe"),
         {home(QStringLiteral("Library/Caches/com.microsoft.edgemac")),
          home(QStringLiteral("Library/Application Support/Microsoft Edge/Default/Cache")),
          cache(QStringLiteral("microsoft-edge"))}},
        {QStringLiteral("Chromium"), QStringLiteral("globe"),
         {cache(QStringLiteral("chromium")), config(QStringLiteral("chromium/Default/Cookies")),
          config(QStringLiteral("chromium/Default/Network/Cookies"))}},
    };
    return table;
}

QFuture<QList<ReclaimSection>> BrowserCleanupFeature::scan(ProgressCallback onProgress) const
{
    // Only the moved callback is captured, never this feature, because runDetached requires work
    // that holds values only.
    return runDetached([onProgress = std::move(onProgress)] { return performScan(onProgress); });
}

QList<ReclaimSection> BrowserCleanupFeature::performScan(const ProgressCallback &onProgress)
{
    const UserLocations &locations = UserLocations::shared();
    const DeletionGate gate = PathSafety::isLibraryLeftoverDeletable;
    // The progress text is built from the row's fixed English title, so it is not looked up in the
    // interface language.
    const auto message = [](const Row &row) { return QStringLiteral("Scanning ") + row.title + QChar(0x2026); };
    // Each candidate is one item, taken whole.
    const auto itemsOf = [&](const Row &, const Place &place, const QString &path) -> QList<ReclaimItem> {
        // A companion whose database is there goes with the database's item.
        const QString name = lastComponent(path);
        // For a path /p/q/r the parent is /p/q; when this base is non-empty and /p/q/<base>
        // exists, r yields no item of its own here.
        const QString base = companionBase(name);
        if (!base.isEmpty() && exists(path.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/') + base))
            return {};
        // A path for which wholeItem yields nothing adds nothing to the row.
        if (auto item = wholeItem(path, gate, name, displayPath(place, locations), true))
            return {std::move(*item)};
        return {};
    };
    // One section per row; under the base class contract, a row that found no items yields no
    // section.
    return sectionsByRow(rows(), message, itemsOf, onProgress);
}

} // namespace Nimbral
