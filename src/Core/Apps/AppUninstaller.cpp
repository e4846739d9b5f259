#include "Apps/AppUninstaller.h"

#include "Platform/BundleInfo.h"
#include "Platform/LaunchItemReader.h"
#include "Platform/UserLocations.h"
#include "Scanning/TreeWalk.h"
#include "Support/FS.h"
#include "Support/WorkerPools.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace Nimbral {

namespace {

struct Identity {
    QString path;
    QString name;
    std::optional<QString> bundleID;
};

struct Entry {
    QString path;
    LeftoverKind kind;
    QString last;         // last path component, lower-cased
    QString base;         // `last` without its last extension
    QString strippedLast; // `last` without a team or "group." prefix
    QString strippedBase;
    qint64 size = -1;     // measured once, when first needed
};

QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The text after the last dot is the extension ("a.b.plist" gives "a.b",
// ".bashrc" gives "").
QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

qint64 sizeOf(const QString &path)
{
    return allocatedTreeSize(path);
}

qint64 entrySize(Entry &entry)
{
    if (entry.size < 0)
        entry.size = sizeOf(entry.path);
    return entry.size;
}

bool isRegularFile(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QStringList childPaths(const QString &folder, bool skipsHidden)
{
    QStringList paths;
    for (const QUrl &url : FS::children(QUrl::fromLocalFile(folder), skipsHidden))
        paths.append(url.toLocalFile());
    return paths;
}

std::optional<QString> bundleIdentifier(const QString &bundlePath)
{
    const std::optional<BundleInfo::Values> info = BundleInfo::read(bundlePath);
    if (!info || !info->identifier || info->identifier->isEmpty())
        return std::nullopt;
    return info->identifier;
}

// ".app" children of a folder (links and hidden entries left out).
QStringList bundlesIn(const QString &folder)
{
    QStringList bundles;
    for (const QString &path : childPaths(folder, true)) {
        if (path.endsWith(QLatin1String(".app")))
            bundles.append(path);
    }
    return bundles;
}

// Bundles one folder below (not inside bundles): they are installed, but
// the scan does not list them.
QStringList nestedBundlesIn(const QString &folder)
{
    QStringList bundles;
    for (const QUrl &url : FS::childDirectories(QUrl::fromLocalFile(folder))) {
        const QString sub = url.toLocalFile();
        if (!lastComponent(sub).startsWith(QLatin1Char('.')) && !sub.endsWith(QLatin1String(".app")))
            bundles.append(bundlesIn(sub));
    }
    return bundles;
}

QString flatpakName(const Flatpak::Installation &installation, const QString &id)
{
    const QString entry = installation.appsFolder() + QLatin1Char('/') + id
        + QStringLiteral("/current/active/export/share/applications/") + id + QStringLiteral(".desktop");
    const std::optional<LaunchItemDefinition> definition = LaunchItemReader::readDesktopEntry(entry);
    if (definition && definition->label) {
        const QString name = definition->label->simplified();
        if (!name.isEmpty())
            return name;
    }
    return id.mid(id.lastIndexOf(QLatin1Char('.')) + 1);
}

// A set of texts with a quick "does this begin with one of them" test: only
// the prefixes of the lengths present are looked up.
struct TextSet {
    QSet<QString> texts;
    std::set<qsizetype> lengths;

    void insert(const QString &text)
    {
        if (text.isEmpty())
            return;
        texts.insert(text);
        lengths.insert(text.size());
    }
    bool contains(const QString &text) const { return texts.contains(text); }
    bool isPrefixOf(const QString &text) const
    {
        for (qsizetype length : lengths) {
            if (length > text.size())
                break;
            if (texts.contains(text.left(length)))
                return true;
        }
        return false;
    }
};

bool isAppleName(const QString &name)
{
    return name == QLatin1String("com.apple") || name.startsWith(QLatin1String("com.apple."));
}

void report(const ProgressCallback &onProgress, double fraction, const QString &message)
{
    if (onProgress)
        onProgress(ScanProgress{fraction, message});
}

} // namespace

UninstallerPlaces UninstallerPlaces::standard()
{
    const UserLocations &l = UserLocations::shared();
    UninstallerPlaces places;
    places.applicationFolders = {QStringLiteral("/Applications"), QStringLiteral("/Applications/Utilities"),
                                 l.userApplicationsFolder()};
    places.claimOnlyFolders = {QStringLiteral("/System/Applications")};
    places.appImageFolder = l.userApplicationsFolder();
    places.flatpakInstallations = Flatpak::standardInstallations();

    const struct {
        const char *folder;
        LeftoverKind kind;
    } library[] = {
        {"Library/Caches", LeftoverKind::cache},
        {"Library/Application Support", LeftoverKind::appSupport},
        {"Library/Preferences", LeftoverKind::preferences},
        {"Library/Logs", LeftoverKind::logs},
        {"Library/Containers", LeftoverKind::container},
        {"Library/Group Containers", LeftoverKind::container},
        {"Library/Saved Application State", LeftoverKind::savedState},
        {"Library/HTTPStorages", LeftoverKind::webData},
        {"Library/WebKit", LeftoverKind::webData},
    };
    for (const auto &root : library)
        places.leftoverRoots.append({l.inHome(QString::fromLatin1(root.folder)), root.kind, {}});
    places.leftoverRoots.append({l.cacheHome, LeftoverKind::cache, {}});
    places.leftoverRoots.append({l.configHome, LeftoverKind::preferences, {}});
    places.leftoverRoots.append({l.dataHome, LeftoverKind::appSupport,
                                 {QStringLiteral("keyrings"), QStringLiteral("kwalletd"), QStringLiteral("Trash"),
                                  QStringLiteral("flatpak"), QStringLiteral("applications")}});
    places.leftoverRoots.append({l.stateHome, LeftoverKind::savedState, {}});
    places.leftoverRoots.append({l.flatpakDataFolder(), LeftoverKind::container, {}});
    // One folder is one root, even when the environment names it twice.
    QSet<QString> seen;
    places.leftoverRoots.removeIf([&seen](const LeftoverRoot &root) {
        const bool twice = seen.contains(root.path);
        seen.insert(root.path);
        return twice;
    });

    QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (dataDirs.isEmpty())
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    places.desktopEntryFolders.append(l.dataHome + QStringLiteral("/applications"));
    for (const QString &dir : dataDirs) {
        if (dir.startsWith(QLatin1Char('/')))
            places.desktopEntryFolders.append(dir + QStringLiteral("/applications"));
    }
    for (const Flatpak::Installation &installation : places.flatpakInstallations)
        places.desktopEntryFolders.append(installation.root + QStringLiteral("/exports/share/applications"));
    places.desktopEntryFolders.removeDuplicates();
    return places;
}

AppUninstaller::AppUninstaller(UninstallerPlaces places) : m_places(std::move(places)) {}

QFuture<UninstallerScanResult> AppUninstaller::scan(ProgressCallback onProgress) const
{
    return QtConcurrent::run(WorkerPools::scans(), [places = m_places, onProgress = std::move(onProgress)] {
        return performScan(places, onProgress);
    });
}

QString AppUninstaller::appImageName(const QString &fileName)
{
    static const QString extension = QStringLiteral(".AppImage");
    const QString stem = fileName.endsWith(extension) ? fileName.chopped(extension.size()) : fileName;
    static const QLatin1String architectures[] = {QLatin1String("x86_64"), QLatin1String("aarch64"),
                                                   QLatin1String("amd64"), QLatin1String("i386")};
    for (qsizetype i = 1; i + 1 < stem.size(); ++i) {
        const QChar c = stem.at(i);
        if (c != u'-' && c != u'_')
            continue;
        const QStringView rest = QStringView(stem).mid(i + 1);
        const bool cut = rest.front().isDigit()
            || std::any_of(std::begin(architectures), std::end(architectures),
                           [&](QLatin1String a) { return rest.startsWith(a, Qt::CaseInsensitive); });
        if (cut)
            return stem.left(i);
    }
    return stem;
}

QString AppUninstaller::strippedName(const QString &fileName)
{
    QString name = fileName;
    // A team identifier: ten capitals or digits, then a dot.
    if (name.size() > 11 && name.at(10) == u'.'
        && std::all_of(name.cbegin(), name.cbegin() + 10,
                       [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }))
        name = name.mid(11);
    name = name.toLower();
    if (name.startsWith(QLatin1String("group.")))
        name = name.mid(6);
    return name;
}

UninstallerScanResult AppUninstaller::performScan(const UninstallerPlaces &places, const ProgressCallback &onProgress)
{
    report(onProgress, 0.05, QStringLiteral("Finding applications…"));

    QList<Identity> identities;
    TextSet installedIDs;
    QSet<QString> installedNames;
    auto addIdentity = [&](Identity identity) {
        if (identity.bundleID)
            installedIDs.insert(identity.bundleID->toLower());
        installedNames.insert(identity.name.toLower());
        identities.append(std::move(identity));
    };
    for (const QString &folder : places.applicationFolders) {
        for (const QString &bundle : bundlesIn(folder))
            addIdentity({bundle, withoutExtension(lastComponent(bundle)), bundleIdentifier(bundle)});
    }
    if (!places.appImageFolder.isEmpty()) {
        for (const QString &path : childPaths(places.appImageFolder, true)) {
            if (path.endsWith(QLatin1String(".AppImage")) && isRegularFile(path))
                addIdentity({path, appImageName(lastComponent(path)), std::nullopt});
        }
    }
    for (const Flatpak::Installation &installation : places.flatpakInstallations) {
        for (const QUrl &url : FS::childDirectories(QUrl::fromLocalFile(installation.appsFolder()))) {
            const QString path = url.toLocalFile();
            const QString id = lastComponent(path);
            if (Flatpak::isValidAppId(id))
                addIdentity({path, flatpakName(installation, id), id});
        }
    }

    // Installed, but not listed: their support items are not orphans.
    TextSet claimingIDs = installedIDs;
    QStringList claimingBundles;
    for (const QString &folder : places.applicationFolders)
        claimingBundles.append(nestedBundlesIn(folder));
    for (const QString &folder : places.claimOnlyFolders) {
        claimingBundles.append(bundlesIn(folder));
        claimingBundles.append(nestedBundlesIn(folder));
    }
    for (const QString &bundle : claimingBundles) {
        if (const std::optional<QString> id = bundleIdentifier(bundle))
            claimingIDs.insert(id->toLower());
    }
    for (const QString &folder : places.desktopEntryFolders) {
        for (const QString &path : childPaths(folder, true)) {
            if (path.endsWith(QLatin1String(".desktop")))
                claimingIDs.insert(withoutExtension(lastComponent(path)).toLower());
        }
    }

    report(onProgress, 0.2, QStringLiteral("Scanning support files…"));

    QList<Entry> entries;
    for (const UninstallerPlaces::LeftoverRoot &root : places.leftoverRoots) {
        for (const QString &path : childPaths(root.path, false)) {
            const QString name = lastComponent(path);
            if (root.skippedNames.contains(name))
                continue;
            Entry entry{path, root.kind, name.toLower(), {}, strippedName(name), {}};
            entry.base = withoutExtension(entry.last);
            entry.strippedBase = withoutExtension(entry.strippedLast);
            entries.append(std::move(entry));
        }
    }

    // Which entries each application matches, in entry order: an index of
    // identifiers and names instead of comparing every pair.
    const qsizetype n = identities.size();
    QHash<QString, QList<qsizetype>> byID;
    QHash<QString, QList<qsizetype>> byName;
    for (qsizetype i = 0; i < n; ++i) {
        if (identities[i].bundleID)
            byID[identities[i].bundleID->toLower()].append(i);
        byName[identities[i].name.toLower()].append(i);
    }
    QList<QList<qsizetype>> matches(n);
    for (qsizetype e = 0; e < entries.size(); ++e) {
        const Entry &entry = entries.at(e);
        std::set<qsizetype> owners;
        auto add = [&](const QHash<QString, QList<qsizetype>> &index, const QString &key) {
            const auto it = index.constFind(key);
            if (it != index.cend())
                owners.insert(it->cbegin(), it->cend());
        };
        add(byID, entry.base);
        add(byID, entry.last);
        for (qsizetype dot = entry.last.indexOf(QLatin1Char('.')); dot > 0;
             dot = entry.last.indexOf(QLatin1Char('.'), dot + 1))
            add(byID, entry.last.left(dot));
        if (entry.kind == LeftoverKind::appSupport || entry.kind == LeftoverKind::logs
            || entry.kind == LeftoverKind::cache) {
            const auto it = byName.constFind(entry.base);
            if (it != byName.cend())
                owners.insert(it->cbegin(), it->cend());
        }
        for (qsizetype owner : owners)
            matches[owner].append(e);
    }

    QList<InstalledApp> apps;
    QSet<QString> claimed;
    for (qsizetype i = 0; i < n; ++i) {
        const Identity &identity = identities.at(i);
        report(onProgress, double(i) * 0.4 / double(std::max<qsizetype>(n, 1)) + 0.3,
               QStringLiteral("Inspecting ") + identity.name + QStringLiteral("…"));
        InstalledApp app;
        app.id = QUuid::createUuid();
        app.name = identity.name;
        app.bundleID = identity.bundleID;
        app.url = QUrl::fromLocalFile(identity.path);
        for (qsizetype e : matches.at(i)) {
            Entry &entry = entries[e];
            const qint64 size = entrySize(entry);
            if (size < 1)
                continue;
            app.leftovers.append({QUuid::createUuid(), QUrl::fromLocalFile(entry.path), entry.kind, size, true});
            claimed.insert(entry.path);
        }
        app.appSize = sizeOf(identity.path);
        apps.append(std::move(app));
    }
    std::stable_sort(apps.begin(), apps.end(),
                     [](const InstalledApp &a, const InstalledApp &b) { return a.totalSize() > b.totalSize(); });

    report(onProgress, 0.78, QStringLiteral("Looking for orphaned files…"));

    QList<OrphanItem> orphans;
    for (Entry &entry : entries) {
        if (claimed.contains(entry.path))
            continue;
        if (entry.base.split(QLatin1Char('.'), Qt::SkipEmptyParts).size() < 3)
            continue;
        if (entry.base.startsWith(QLatin1Char('.')))
            continue;
        // Identifier tests on the name as it stands and without a team or
        // group prefix, against the listed applications and the claiming ones.
        const QString forms[] = {entry.base, entry.strippedBase, entry.strippedLast};
        if (std::any_of(std::begin(forms), std::end(forms),
                        [&](const QString &f) { return claimingIDs.contains(f) || claimingIDs.isPrefixOf(f); }))
            continue;
        if (installedNames.contains(entry.base))
            continue;
        if (std::any_of(std::begin(forms), std::end(forms), [](const QString &f) { return isAppleName(f); }))
            continue;
        const qint64 size = entrySize(entry);
        if (size < 1)
            continue;
        orphans.append({QUuid::createUuid(), lastComponent(entry.path), QUrl::fromLocalFile(entry.path), entry.kind,
                        size, false});
    }
    std::stable_sort(orphans.begin(), orphans.end(),
                     [](const OrphanItem &a, const OrphanItem &b) { return a.size > b.size; });

    report(onProgress, 1.0, QStringLiteral("Done"));
    return {std::move(apps), std::move(orphans)};
}

} // namespace Nimbral
