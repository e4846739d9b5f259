/*
 * Implements the photo junk feature in one pass over two tables: cache folders of photo
 * applications, each taken whole, and rebuildable folders inside each photo library found directly
 * in ~/Pictures. Labels start as text keys. lookUpTexts translates them on the calling thread, and
 * the translated Texts copy is captured into the detached work, which reads only that copy and the
 * shared user locations. Cache folders are tested by the library-leftover rule and library folders
 * by the photo-cache rule, which is why the feature's gate accepts a path that either rule
 * accepts.
 */
#include "Reclaim/PhotoJunkFeature.h"

#include "Reclaim/ReclaimPlaces.h"
#include "Safety/PathSafety.h"
#include "Support/FS.h"
#include "Support/Localizer.h"

namespace Nimbral {

using namespace ReclaimPlaces;

namespace {
// A folder taken whole, with the text key of its label.
struct Candidate {
    Place place;
    QString label;
};
// A folder inside a photo library, relative to the library's root.
struct LibraryFolder {
    QString relative;
    QString label;
};
// What a scan shows, looked up before it leaves the main thread.
struct Texts {
    QString section;
    QList<Candidate> caches;
    QList<LibraryFolder> libraryFolders;
};

const QString &librarySuffix()
{
    static const QString suffix = QStringLiteral(".photoslibrary");
    return suffix;
}

// The cleaner receives one gate for every item, so this gate has to pass both kinds of item the
// scan produces.
bool acceptedByEitherRule(const QUrl &url)
{
    return PathSafety::isLibraryLeftoverDeletable(url) || PathSafety::isPhotoCacheDeletable(url);
}

const QList<Candidate> &cacheTable()
{
    // One key shared by several cache rows; lookUpTexts replaces it with its translation in each
    // of them.
    static const QString caches = QStringLiteral("feat.photos.lib.caches");
    static const QList<Candidate> table{
        {home(QStringLiteral("Library/Caches/com.apple.Photos")), caches},
        {home(QStringLiteral("Library/Caches/com.apple.photoanalysisd")), QStringLiteral("feat.photos.lib.analysis")},
        {home(QStringLiteral("Library/Caches/com.apple.ImageCaptureCore")), caches},
        {cache(QStringLiteral("shotwell")), caches},
        {cache(QStringLiteral("darktable")), caches},
        {cache(QStringLiteral("digikam")), caches},
    };
    return table;
}

const QList<LibraryFolder> &libraryTable()
{
    static const QList<LibraryFolder> table{
        {QStringLiteral("resources/caches"), QStringLiteral("feat.photos.lib.caches")},
        {QStringLiteral("resources/renders"), QStringLiteral("feat.photos.lib.renders")},
        {QStringLiteral("resources/derivatives"), QStringLiteral("feat.photos.lib.derivatives")},
        {QStringLiteral("private/com.apple.mediaanalysisd"), QStringLiteral("feat.photos.lib.analysis")},
    };
    return table;
}

Texts lookUpTexts()
{
    // Copies of both tables; their labels stay keys until the two loops below overwrite each one
    // with its translation.
    Texts texts{L(QStringLiteral("feat.photos.section")), cacheTable(), libraryTable()};
    for (Candidate &c : texts.caches)
        c.label = L(c.label);
    for (LibraryFolder &f : texts.libraryFolders)
        f.label = L(f.label);
    return texts;
}

QList<ReclaimSection> photoJunk(const Texts &texts, const ProgressCallback &onProgress)
{
    const UserLocations &locations = UserLocations::shared();
    QList<ReclaimItem> items;
    for (const Candidate &c : texts.caches) {
        if (auto item = wholeItem(absolutePath(c.place, locations), PathSafety::isLibraryLeftoverDeletable, c.label,
                                  displayPath(c.place, locations, true), false))
            items.append(std::move(*item));
    }
    // Only libraries directly in Pictures, named exactly "<name>.photoslibrary".
    for (const QUrl &library : FS::childDirectories(QUrl::fromLocalFile(locations.inHome(QStringLiteral("Pictures"))))) {
        const QString folderName = library.fileName();
        // The suffix test is exact and case-sensitive: Family.photoslibrary (20 characters) passes
        // and chopped(14) leaves Family, while a folder named only .photoslibrary is skipped
        // because it would leave an empty name.
        if (!folderName.endsWith(librarySuffix()) || folderName.size() == librarySuffix().size())
            continue;
        const QString name = folderName.chopped(librarySuffix().size());
        for (const LibraryFolder &f : texts.libraryFolders) {
            const QString path = library.toLocalFile() + QLatin1Char('/') + f.relative;
            // Each rebuildable folder is its own item under the photo-cache rule, titled by its
            // label joined with the library name, with its path inside the library, such as
            // resources/renders, as the detail.
            if (auto item = wholeItem(path, PathSafety::isPhotoCacheDeletable,
                                      f.label + QStringLiteral(" \u00B7 ") + name, f.relative, false))
                items.append(std::move(*item));
        }
    }
    // Progress is reported once, after both loops, not once per folder.
    reportDone(onProgress);
    // No items means no section, which keeps every returned section non-empty.
    if (items.isEmpty())
        return {};
    return {ReclaimSection{QUuid::createUuid(), texts.section, QStringLiteral("photo.stack.fill"), std::move(items), false}};
}

} // namespace

PhotoJunkFeature::PhotoJunkFeature(QString id, QString systemImage, QString tint)
    : ReclaimFeature(std::move(id), std::move(systemImage), std::move(tint))
{
}

QString PhotoJunkFeature::title() const { return L(QStringLiteral("feat.photos.title")); }
QString PhotoJunkFeature::subtitle() const { return L(QStringLiteral("feat.photos.subtitle")); }
QString PhotoJunkFeature::scanCTA() const { return L(QStringLiteral("feat.photos.cta")); }
DeletionGate PhotoJunkFeature::gate() const { return acceptedByEitherRule; }

QFuture<QList<ReclaimSection>> PhotoJunkFeature::scan(ProgressCallback onProgress) const
{
    // Texts are taken in the language of the moment the scan starts.
    return runDetached([texts = lookUpTexts(), onProgress = std::move(onProgress)] {
        // The work sees only the captured copy, so every label in this scan keeps the wording it
        // had when scan() was called.
        return photoJunk(texts, onProgress);
    });
}

} // namespace Nimbral
