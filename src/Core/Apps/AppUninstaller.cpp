#include "Apps/AppUninstaller.h"

#include "Platform/BundleInfo.h"
#include "Platform/CanonicalPath.h"
#include "Platform/FoundObjectReader.h"
#include "Platform/LaunchItemReader.h"
#include "Platform/UserLocations.h"
#include "Support/FS.h"
#include "Support/WorkerPools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace Nimbral {

namespace {

enum class AppKind { bundle, appImage, flatpak };

struct Identity {
    QString path;
    QString name;
    std::optional<QString> bundleID;
    AppKind kind = AppKind::bundle;
};

struct Entry {
    QString path;
    LeftoverKind kind;
    QString last;         // last path component, lower-cased
    QString base;         // `last` without its last extension
    QString strippedLast; // `last` without a team or "group." prefix
    QString strippedBase;
    bool inNamedRoot = false; // a root where applications keep folders named after themselves
    bool namedFolder = false; // a folder there: its name is taken whole
    bool flatpakData = false; // in ~/.var/app: only a Flatpak keeps data there
    std::optional<FS::Footprint> footprint{}; // measured once, when first needed
};

// Installed software that answers to support items: a listed application
// or something that is not listed (a desktop entry, a program, a package).
struct Claimant {
    qsizetype identity = -1; // the listed application, -1 for none
    QString id;              // lower-cased identifier; empty for none
    QString program;         // what it runs, to tell an application's own desktop entries and links apart
    bool desktopEntry = false;
    bool exported = false;   // a Flatpak's exported desktop entry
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

// What leaves the disk with it: a file still named outside stays.
qint64 sizeOf(const QString &path)
{
    return FS::size(QUrl::fromLocalFile(path));
}

const FS::Footprint &entryFootprint(Entry &entry)
{
    if (!entry.footprint)
        entry.footprint = FS::footprint(QUrl::fromLocalFile(entry.path));
    return *entry.footprint;
}

// Something to offer: it frees space, alone or with the other names of what it holds.
bool holdsAnything(const FS::Footprint &footprint)
{
    return footprint.size > 0 || !footprint.shared.isEmpty();
}

bool isRegularFile(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QStringList childPaths(const QString &folder, bool skipsHidden)
{
    QStringList paths;
    for (const QUrl &url : FS::children(QUrl::fromLocalFile(folder), skipsHidden))
        paths.append(url.toLocalFile());
    return paths;
}

// The desktop entries of a folder, each with the path to read it from. A
// Flatpak installation exports its entries as links into the application's
// deployment, and packages may link theirs: such an entry is read where
// its link leads (under the link's own name). Only ever read.
QList<std::pair<QString, QString>> desktopEntriesIn(const QString &folder)
{
    QList<std::pair<QString, QString>> entries;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        if (!name.endsWith(QLatin1String(".desktop")))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const QString readable = QFileInfo(path).isSymLink() ? canonicalPath(path) : path;
        if (!readable.isEmpty())
            entries.append({path, readable});
    }
    return entries;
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

// The program a desktop entry runs: its Exec line's first word, past an
// "env" and its settings.
QString execProgram(const LaunchItemDefinition &definition)
{
    if (!definition.arguments)
        return {};
    const QStringList &arguments = *definition.arguments;
    qsizetype i = 0;
    if (i < arguments.size() && lastComponent(arguments.at(i)) == u"env") {
        ++i;
        while (i < arguments.size()
               && (arguments.at(i).contains(QLatin1Char('=')) || arguments.at(i).startsWith(QLatin1Char('-'))))
            ++i;
    }
    return i < arguments.size() ? arguments.at(i) : QString();
}

bool existsAt(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A desktop entry whose TryExec program, or the program its Exec line names
// by path, is missing stands for nothing installed (an AppImage's entry
// left behind, for one). A bare program name is taken on trust.
bool isInstalledEntry(const LaunchItemDefinition &entry, const QString &program, const QStringList &programFolders)
{
    if (program.startsWith(QLatin1Char('/')) && !existsAt(program))
        return false;
    if (!entry.tryExec || entry.tryExec->isEmpty())
        return true;
    const QString &tryExec = *entry.tryExec;
    if (tryExec.startsWith(QLatin1Char('/')))
        return existsAt(tryExec);
    return std::any_of(programFolders.cbegin(), programFolders.cend(),
                       [&](const QString &folder) { return existsAt(folder + QLatin1Char('/') + tryExec); });
}

// Folders the desktop itself keeps, or several programs share (spelling
// dictionaries, the Mozilla profiles), and our own settings: nobody's
// leftovers, never orphans.
const QStringList &desktopOwnNames()
{
    static const QStringList names{
        QStringLiteral("autostart"),   QStringLiteral("dconf"),      QStringLiteral("enchant"),
        QStringLiteral("environment.d"), QStringLiteral("fontconfig"), QStringLiteral("goa-1.0"),
        QStringLiteral("gtk-2.0"),     QStringLiteral("gtk-3.0"),    QStringLiteral("gtk-4.0"),
        QStringLiteral("ibus"),        QStringLiteral("menus"),      QStringLiteral("mozilla"),
        QStringLiteral("pipewire"),    QStringLiteral("pulse"),      QStringLiteral("systemd"),
        QStringLiteral("wireplumber"), QStringLiteral("xdg-desktop-portal"), QStringLiteral("nimbral"),
    };
    return names;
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
    places.leftoverRoots.append({l.configHome, LeftoverKind::preferences, {}, true});
    places.leftoverRoots.append({l.dataHome, LeftoverKind::appSupport,
                                 {QStringLiteral("keyrings"), QStringLiteral("kwalletd"), QStringLiteral("Trash"),
                                  QStringLiteral("flatpak"), QStringLiteral("applications")}});
    places.leftoverRoots.append({l.stateHome, LeftoverKind::savedState, {}});
    places.leftoverRoots.append({l.flatpakDataFolder(), LeftoverKind::container, {}, false, true});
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

    for (const QString &dir : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (dir.startsWith(QLatin1Char('/')))
            places.programFolders.append(dir);
    }
    places.programFolders.removeDuplicates();
    QStringList configDirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (configDirs.isEmpty())
        configDirs = {QStringLiteral("/etc/xdg")};
    places.systemConfigFolders.append(QStringLiteral("/etc"));
    for (const QString &dir : configDirs) {
        if (dir.startsWith(QLatin1Char('/')))
            places.systemConfigFolders.append(dir);
    }
    places.systemConfigFolders.removeDuplicates();
    places.packageListFolders = {QStringLiteral("/var/lib/dpkg/info")};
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
    for (const QString &folder : places.applicationFolders) {
        for (const QString &bundle : bundlesIn(folder))
            identities.append({bundle, withoutExtension(lastComponent(bundle)), bundleIdentifier(bundle), AppKind::bundle});
    }
    if (!places.appImageFolder.isEmpty()) {
        for (const QString &path : childPaths(places.appImageFolder, true)) {
            if (path.endsWith(QLatin1String(".AppImage")) && isRegularFile(path))
                identities.append({path, appImageName(lastComponent(path)), std::nullopt, AppKind::appImage});
        }
    }
    for (const Flatpak::Installation &installation : places.flatpakInstallations) {
        for (const QUrl &url : FS::childDirectories(QUrl::fromLocalFile(installation.appsFolder()))) {
            const QString path = url.toLocalFile();
            const QString id = lastComponent(path);
            if (Flatpak::isValidAppId(id))
                identities.append({path, flatpakName(installation, id), id, AppKind::flatpak});
        }
    }
    const qsizetype n = identities.size();

    // Everything installed that answers to support items, by identifier and
    // by name. A Flatpak answers by its identifier only: its display name is
    // borrowed from whatever it packages.
    QList<Claimant> claimants;
    QHash<QString, QList<qsizetype>> claimsByID;
    QHash<QString, QList<qsizetype>> claimsByName;
    TextSet claimingIDs;
    auto addClaimant = [&](Claimant claimant, const QStringList &names) {
        const qsizetype index = claimants.size();
        if (!claimant.id.isEmpty()) {
            claimsByID[claimant.id].append(index);
            claimingIDs.insert(claimant.id);
        }
        for (const QString &name : names) {
            if (!name.isEmpty())
                claimsByName[name].append(index);
        }
        claimants.append(std::move(claimant));
    };
    for (qsizetype i = 0; i < n; ++i) {
        const Identity &identity = identities.at(i);
        const QString id = identity.bundleID ? identity.bundleID->toLower() : QString();
        addClaimant({i, id, {}},
                    identity.kind == AppKind::flatpak ? QStringList() : QStringList{identity.name.toLower()});
    }

    // Installed, but not listed: their support items are not orphans.
    QStringList claimingBundles;
    for (const QString &folder : places.applicationFolders)
        claimingBundles.append(nestedBundlesIn(folder));
    for (const QString &folder : places.claimOnlyFolders) {
        claimingBundles.append(bundlesIn(folder));
        claimingBundles.append(nestedBundlesIn(folder));
    }
    for (const QString &bundle : claimingBundles) {
        if (const std::optional<QString> id = bundleIdentifier(bundle))
            addClaimant({-1, id->toLower(), {}}, {});
    }
    QStringList flatpakDeployments;
    for (const Flatpak::Installation &installation : places.flatpakInstallations) {
        const QString apps = canonicalPath(installation.appsFolder());
        if (!apps.isEmpty())
            flatpakDeployments.append(apps);
    }
    for (const QString &folder : places.desktopEntryFolders) {
        for (const auto &[path, readable] : desktopEntriesIn(folder)) {
            const QString fileID = withoutExtension(lastComponent(path)).toLower();
            const std::optional<LaunchItemDefinition> entry = LaunchItemReader::readDesktopEntry(readable);
            const QString program = entry ? execProgram(*entry) : QString();
            if (entry && !isInstalledEntry(*entry, program, places.programFolders))
                continue;
            QStringList names{fileID};
            // An exported Flatpak entry leads into the application's
            // deployment and runs "flatpak run <id>": like the Flatpak
            // itself, it answers by its identifier only.
            const bool exported = lastComponent(program) == u"flatpak"
                || std::any_of(flatpakDeployments.cbegin(), flatpakDeployments.cend(),
                               [&](const QString &apps) { return isInsidePath(readable, apps); });
            if (!exported) {
                const QStringList parts = fileID.split(QLatin1Char('.'));
                if (parts.size() >= 3)
                    names.append(parts.last());
                if (!program.isEmpty())
                    names.append(lastComponent(program).toLower());
                if (entry && entry->tryExec)
                    names.append(lastComponent(*entry->tryExec).toLower());
                if (entry && entry->label)
                    names.append(entry->label->toLower());
            }
            addClaimant({-1, fileID, program, true, exported}, names);
        }
    }
    for (const QString &folder : places.programFolders) {
        for (const QString &path : childPaths(folder, true))
            addClaimant({-1, {}, path}, {lastComponent(path).toLower()});
    }
    // System configuration and packages: one claimant that is never a
    // listed application.
    QStringList systemNames = desktopOwnNames();
    for (const QString &folder : places.systemConfigFolders) {
        for (const QString &path : childPaths(folder, true))
            systemNames.append(lastComponent(path).toLower());
    }
    for (const QString &folder : places.packageListFolders) {
        for (const QString &path : childPaths(folder, true)) {
            const QString file = lastComponent(path);
            if (file.endsWith(QLatin1String(".list")))
                systemNames.append(file.chopped(5).section(QLatin1Char(':'), 0, 0).toLower());
        }
    }
    systemNames.removeDuplicates();
    addClaimant({}, systemNames);

    report(onProgress, 0.2, QStringLiteral("Scanning support files…"));

    QList<Entry> entries;
    for (const UninstallerPlaces::LeftoverRoot &root : places.leftoverRoots) {
        for (const QString &path : childPaths(root.path, false)) {
            const QString name = lastComponent(path);
            if (root.skippedNames.contains(name))
                continue;
            Entry entry{path, root.kind, name.toLower(), {}, strippedName(name), {}};
            entry.inNamedRoot = root.namedFolders;
            entry.flatpakData = root.identifierNames;
            entry.namedFolder = root.namedFolders && isDirectory(path);
            const bool whole = root.identifierNames || entry.namedFolder;
            entry.base = whole ? entry.last : withoutExtension(entry.last);
            entry.strippedBase = whole ? entry.strippedLast : withoutExtension(entry.strippedLast);
            entries.append(std::move(entry));
        }
    }

    // What a program claimant runs, resolved once: a bare name is looked up
    // in the program folders.
    QHash<qsizetype, QString> resolvedPrograms;
    auto resolvedProgram = [&](qsizetype c) {
        const auto it = resolvedPrograms.constFind(c);
        if (it != resolvedPrograms.cend())
            return *it;
        QString program = claimants.at(c).program;
        if (!program.startsWith(QLatin1Char('/'))) {
            QString found;
            for (const QString &folder : places.programFolders) {
                const QString candidate = folder + QLatin1Char('/') + program;
                if (existsAt(candidate)) {
                    found = candidate;
                    break;
                }
            }
            program = found;
        }
        const QString resolved = program.isEmpty() ? QString() : canonicalPath(program);
        resolvedPrograms.insert(c, resolved);
        return resolved;
    };
    QList<QString> canonicalApps(n);
    auto canonicalApp = [&](qsizetype i) -> const QString & {
        if (canonicalApps[i].isEmpty())
            canonicalApps[i] = canonicalPath(identities.at(i).path);
        return canonicalApps[i];
    };
    // Copies of one application (of one kind, with the same identifier, or
    // the same name when neither has one) and the desktop entries or program
    // links that start it are that application, not another one. An
    // identifier alone proves nothing: anyone can write another program's
    // into a bundle.
    auto sameApplication = [&](qsizetype i, qsizetype c) {
        const Claimant &claimant = claimants.at(c);
        const Identity &identity = identities.at(i);
        const QString id = identity.bundleID ? identity.bundleID->toLower() : QString();
        if (claimant.identity == i)
            return true;
        if (claimant.identity >= 0) {
            const Identity &other = identities.at(claimant.identity);
            if (identity.kind != other.kind)
                return false;
            if (identity.bundleID && other.bundleID)
                return id == other.bundleID->toLower();
            return !identity.bundleID && !other.bundleID && identity.name.toLower() == other.name.toLower();
        }
        if (!id.isEmpty() && claimant.id == id) {
            // Another copy of a bundle; a Flatpak's own exported entry, which
            // runs flatpak. Any other entry of that name must start it.
            if (!claimant.desktopEntry)
                return identity.kind == AppKind::bundle;
            if (identity.kind == AppKind::flatpak && claimant.exported)
                return true;
        }
        if (claimant.program.isEmpty())
            return false;
        const QString program = resolvedProgram(c);
        const QString app = canonicalApp(i);
        return !program.isEmpty() && !app.isEmpty() && (program == app || isInsidePath(program, app));
    };

    // Which entries each application matches, in entry order, and whether
    // by identifier. An entry another installed application also answers
    // to belongs to neither.
    struct Match {
        qsizetype entry;
        bool byID;
    };
    QList<QList<Match>> matches(n);
    for (qsizetype e = 0; e < entries.size(); ++e) {
        const Entry &entry = entries.at(e);
        std::set<qsizetype> answering;
        auto add = [&](const QHash<QString, QList<qsizetype>> &index, const QString &key) {
            const auto it = index.constFind(key);
            if (it != index.cend())
                answering.insert(it->cbegin(), it->cend());
        };
        add(claimsByID, entry.base);
        add(claimsByID, entry.last);
        for (qsizetype dot = entry.last.indexOf(QLatin1Char('.')); dot > 0;
             dot = entry.last.indexOf(QLatin1Char('.'), dot + 1))
            add(claimsByID, entry.last.left(dot));
        add(claimsByName, entry.base);
        add(claimsByName, entry.last);

        const bool nameKind = entry.kind == LeftoverKind::appSupport || entry.kind == LeftoverKind::logs
            || entry.kind == LeftoverKind::cache;
        // Only a Flatpak keeps data in ~/.var/app: whatever else answers
        // to a folder there neither claims it nor takes it from one.
        if (entry.flatpakData) {
            std::erase_if(answering, [&](qsizetype c) {
                const qsizetype i = claimants.at(c).identity;
                return i < 0 || identities.at(i).kind != AppKind::flatpak;
            });
        }
        std::set<qsizetype> owners;
        for (qsizetype c : answering) {
            const qsizetype i = claimants.at(c).identity;
            if (i >= 0)
                owners.insert(i);
        }
        for (qsizetype i : owners) {
            const Identity &identity = identities.at(i);
            const QString id = identity.bundleID ? identity.bundleID->toLower() : QString();
            const QString nm = identity.name.toLower();
            bool byID = false;
            bool byName = false;
            switch (identity.kind) {
            case AppKind::flatpak:
                byID = entry.last == id;
                break;
            case AppKind::bundle:
                byID = !id.isEmpty()
                    && (entry.base == id || entry.last == id
                        || (entry.last.startsWith(id) && entry.last.size() > id.size() && entry.last.at(id.size()) == u'.'));
                byName = !byID && nameKind && entry.base == nm;
                break;
            case AppKind::appImage:
                byName = (nameKind || entry.inNamedRoot) && entry.base == nm;
                break;
            }
            if (!byID && !byName)
                continue;
            if (std::all_of(answering.cbegin(), answering.cend(), [&](qsizetype c) { return sameApplication(i, c); }))
                matches[i].append({e, byID});
        }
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
        app.found = FoundObjectReader::read(identity.path);
        for (const Match &match : matches.at(i)) {
            Entry &entry = entries[match.entry];
            const FS::Footprint &footprint = entryFootprint(entry);
            if (!holdsAnything(footprint))
                continue;
            // A match by name alone waits for the user's tick.
            app.leftovers.append({QUuid::createUuid(), QUrl::fromLocalFile(entry.path), entry.kind, footprint.size,
                                  match.byID, FoundObjectReader::read(entry.path), footprint.shared});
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
        // A folder where applications keep folders named after themselves
        // needs no dotted name to be one.
        if (!entry.namedFolder && entry.base.split(QLatin1Char('.'), Qt::SkipEmptyParts).size() < 3)
            continue;
        if (entry.base.startsWith(QLatin1Char('.')))
            continue;
        // Identifier tests on the name as it stands and without a team or
        // group prefix, against the listed applications and the claiming ones.
        const QString forms[] = {entry.base, entry.strippedBase, entry.strippedLast};
        if (std::any_of(std::begin(forms), std::end(forms),
                        [&](const QString &f) { return claimingIDs.contains(f) || claimingIDs.isPrefixOf(f); }))
            continue;
        if (claimsByName.contains(entry.base) || claimsByName.contains(entry.last))
            continue;
        if (std::any_of(std::begin(forms), std::end(forms), [](const QString &f) { return isAppleName(f); }))
            continue;
        const FS::Footprint &footprint = entryFootprint(entry);
        if (!holdsAnything(footprint))
            continue;
        orphans.append({QUuid::createUuid(), lastComponent(entry.path), QUrl::fromLocalFile(entry.path), entry.kind,
                        footprint.size, false, FoundObjectReader::read(entry.path), footprint.shared});
    }
    std::stable_sort(orphans.begin(), orphans.end(),
                     [](const OrphanItem &a, const OrphanItem &b) { return a.size > b.size; });

    report(onProgress, 1.0, QStringLiteral("Done"));
    return {std::move(apps), std::move(orphans)};
}

} // namespace Nimbral
