#include "Safety/PathSafety.h"

#include "Platform/CanonicalPath.h"
#include "Platform/DirectoryHandle.h"
#include "Platform/Flatpak.h"
#include "Platform/UserLocations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbral::PathSafety {

namespace {

using Location = UserLocations::Location;

constexpr double kOldAfterDays = 90.0;
constexpr qint64 kLargeAboveBytes = 52'428'799;

// The lists, built once per process on first use.
struct Lists {
    QString home;
    QHash<QString, QStringList> deniedExact; // canonical path -> labels of what put it there
    QStringList allowedBases;
    QStringList librarySupportBases;
    QStringList librarySupportExclusions;
    QStringList trashFolders; // the user's Trash, as far as it is an allowed base
    // Every protected entry as written (home-relative, not resolved) and as
    // resolved: a base may lie inside a protected entry only where its own
    // written place does.
    QList<std::pair<QString, QString>> protectedPlaces;
    // The user's own folders (documents, pictures, downloads...), resolved.
    QStringList userFolders;
    // Bases reached through a link: good for the Trash move, never for
    // removing anything for good.
    QStringList linkedBases;
};

const Lists &lists();

thread_local const LookedAt *t_lookedAt = nullptr;

} // namespace

struct LookedAtAccess {
    // The type of the entry at `path` when the look in scope is of that very path.
    static std::optional<mode_t> typeAt(const QString &path)
    {
        const LookedAt *look = t_lookedAt;
        if (!look || look->m_path != path)
            return std::nullopt;
        return mode_t(look->m_type);
    }
};

namespace {

std::optional<mode_t> lookedAtType(const QString &path)
{
    return t_lookedAt ? LookedAtAccess::typeAt(path) : std::nullopt;
}

// A volume's Trash (".Trash-<uid>", or a shared ".Trash") and all it holds:
// what lies there was trashed already, and no scan offers it as junk. The
// macOS-layout "~/.Trash" is the user's own Trash, emptied as such.
bool isInVolumeTrash(const QString &canonical)
{
    const QString ownTrash = lists().home + QStringLiteral("/.Trash");
    if (isInsidePath(canonical, ownTrash))
        return false;
    for (const QStringView piece : QStringView(canonical).split(QLatin1Char('/'))) {
        if (piece == u".Trash")
            return true;
        if (piece.size() > 7 && piece.startsWith(u".Trash-")
            && std::all_of(piece.cbegin() + 7, piece.cend(), [](QChar c) { return c.isDigit(); }))
            return true;
    }
    return false;
}

bool isDenied(const QString &canonical)
{
    return lists().deniedExact.contains(canonical) || isInVolumeTrash(canonical);
}

// A location may widen the gate only when trusting it cannot expose the home
// folder or a protected place: it is not home, holds neither home nor any
// denied entry, is not a protected place other than its own entry, and lies
// neither in one of the user's own folders nor inside a protected entry that
// its written place `nominal` is not inside. `ignoreBelow` names subtrees
// whose denied entries the location may hold because the rules using it
// refuse them anyway.
bool isSafeBase(const Lists &l, const QString &base, const QString &id, const QString &nominal,
                const QStringList &ignoreBelow = {})
{
    if (base.isEmpty() || base == QLatin1String("/") || base == l.home || isInsidePath(l.home, base))
        return false;
    for (auto it = l.deniedExact.cbegin(); it != l.deniedExact.cend(); ++it) {
        const QString &denied = it.key();
        if (denied == base) {
            for (const QString &label : it.value()) {
                if (label != id)
                    return false;
            }
        } else if (isInsidePath(denied, base)) {
            const bool ignored = std::any_of(ignoreBelow.cbegin(), ignoreBelow.cend(), [&](const QString &e) {
                return denied == e || isInsidePath(denied, e);
            });
            if (!ignored)
                return false;
        } else if (isInsidePath(base, denied)) {
            const bool expected = std::any_of(l.protectedPlaces.cbegin(), l.protectedPlaces.cend(), [&](const auto &p) {
                return p.second == denied && isInsidePath(nominal, p.first);
            });
            if (!expected)
                return false;
        }
    }
    return std::none_of(l.userFolders.cbegin(), l.userFolders.cend(),
                        [&](const QString &folder) { return isInsidePath(base, folder); });
}

// At or inside a system place; private folders inside the shared temporary
// folders are not system places.
bool isSystemLocation(const QString &c)
{
    for (const char *shared : {"/tmp", "/var/tmp"}) {
        if (isInsidePath(c, QLatin1String(shared)))
            return false;
    }
    const QStringList &system = UserLocations::deniedSystemPaths();
    return std::any_of(system.cbegin(), system.cend(), [&](const QString &s) {
        return c == s || (s != QLatin1String("/") && isInsidePath(c, s));
    });
}

// The temporary folder is trusted only as a private folder of this user
// (owned by it, writable by nobody else) that passes the base rule, is not
// itself denied, is no system place and is no dot-folder of home or inside
// one (the cache base aside).
bool isSafeTempFolder(const Lists &l, const QString &base, const QString &nominal)
{
    if (base.isEmpty() || l.deniedExact.contains(base) || !isSafeBase(l, base, QStringLiteral("temp"), nominal))
        return false;
    if (!isInsidePath(base, l.home) && isSystemLocation(base))
        return false;
    const QString cacheHome = canonicalPath(UserLocations::shared().cacheHome);
    if (UserLocations::isInHomeDotFolder(base, l.home) && !isInsidePath(base, cacheHome))
        return false;
    struct stat st;
    return ::stat(QFile::encodeName(base).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Reached through a link on the way from home (or from the root for places
// outside home), or through a base variable that named a link.
bool isReachedThroughLink(const UserLocations &locations, const Location &location, const QString &canonical)
{
    if (canonical != QDir::cleanPath(location.path))
        return true;
    return std::any_of(locations.linkedXdgBases.cbegin(), locations.linkedXdgBases.cend(),
                       [&](const QString &b) { return canonical == b || isInsidePath(canonical, b); });
}

bool isTrashBase(const UserLocations &locations, const Location &location)
{
    const QList<Location> trash = locations.trashFolders();
    return std::any_of(trash.cbegin(), trash.cend(), [&](const Location &t) { return t.path == location.path; });
}

Lists buildLists()
{
    const UserLocations &locations = UserLocations::shared();
    Lists l;
    l.home = locations.home;
    for (const QString &path : UserLocations::deniedSystemPaths()) {
        l.deniedExact[path].append(QStringLiteral("system"));
        l.protectedPlaces.append({path, path});
    }
    for (const Location &location : locations.deniedLocations()) {
        const QString canonical = canonicalPath(location.path);
        if (canonical.isEmpty())
            continue;
        l.deniedExact[canonical].append(location.id);
        l.protectedPlaces.append({QDir::cleanPath(location.path), canonical});
    }
    for (const Location &location : locations.userFolderLocations()) {
        const QString canonical = canonicalPath(location.path);
        if (!canonical.isEmpty())
            l.userFolders.append(canonical);
    }
    for (const Location &location : locations.allowedBases()) {
        const QString canonical = canonicalPath(location.path);
        const QString nominal = QDir::cleanPath(location.path);
        const bool safe = location.id == QLatin1String("temp") ? isSafeTempFolder(l, canonical, nominal)
                                                                : isSafeBase(l, canonical, location.id, nominal);
        if (!safe)
            continue;
        if (isReachedThroughLink(locations, location, canonical)) {
            // A linked Trash is never emptied, and emptying is all that is done there.
            if (isTrashBase(locations, location))
                continue;
            l.linkedBases.append(canonical);
        }
        l.allowedBases.append(canonical);
    }
    for (const Location &location : locations.trashFolders()) {
        const QString canonical = canonicalPath(location.path);
        if (l.allowedBases.contains(canonical))
            l.trashFolders.append(canonical);
    }
    for (const QString &path : locations.librarySupportExclusions())
        l.librarySupportExclusions.append(canonicalPath(path));
    for (const Location &location : locations.librarySupportBases()) {
        const QString canonical = canonicalPath(location.path);
        if (!isSafeBase(l, canonical, location.id, QDir::cleanPath(location.path), l.librarySupportExclusions))
            continue;
        if (isReachedThroughLink(locations, location, canonical))
            l.linkedBases.append(canonical);
        l.librarySupportBases.append(canonical);
    }
    return l;
}

const Lists &lists()
{
    static const Lists built = buildLists();
    return built;
}

// Fixed single locations are canonicalised afresh on each call.
QStringList safeFolders(const QList<Location> &locations)
{
    QStringList folders;
    for (const Location &location : locations) {
        const QString canonical = canonicalPath(location.path);
        if (isSafeBase(lists(), canonical, location.id, QDir::cleanPath(location.path)))
            folders.append(canonical);
    }
    return folders;
}

// A path not in clean form ("..", ".", empty pieces, a trailing "/") is
// refused rather than cleaned: cleaning ".." as text before links are
// resolved can name another place than the one the system would reach.
QString canonicalOf(const QUrl &url)
{
    const QString path = localPathOf(url);
    // A link's own path is not its canonical one: that is where it leads.
    if (const std::optional<mode_t> type = lookedAtType(path); type && *type != S_IFLNK)
        return path;
    return isCleanAbsolutePath(QFile::encodeName(path)) ? canonicalPath(path) : QString();
}

// Every predicate starts alike: a link is never deletable, anything else is
// judged by its canonical path (empty when it cannot be judged).
QString canonicalOfNonLink(const QUrl &url)
{
    return isSymlink(url) ? QString() : canonicalOf(url);
}

// Inside any of the safe folders among `locations` (canonicalised now).
bool insideAnySafeFolder(const QString &c, const QList<Location> &locations)
{
    const QStringList folders = safeFolders(locations);
    return std::any_of(folders.cbegin(), folders.cend(), [&](const QString &f) { return isInsidePath(c, f); });
}

// Walks bases in order: equal to a base refuses, inside a base allows.
bool insideFirstBase(const QString &c, const QStringList &bases)
{
    for (const QString &base : bases) {
        if (c == base)
            return false;
        if (isInsidePath(c, base))
            return true;
    }
    return false;
}

bool isAtOrBelowAny(const QString &c, const QStringList &roots)
{
    return std::any_of(roots.cbegin(), roots.cend(),
                       [&](const QString &r) { return !r.isEmpty() && (c == r || isInsidePath(c, r)); });
}

// The folder a canonical path lies in directly, and its own name.
std::pair<QString, QString> splitLast(const QString &c)
{
    const qsizetype slash = c.lastIndexOf(QLatin1Char('/'));
    return {slash <= 0 ? QStringLiteral("/") : c.left(slash), c.mid(slash + 1)};
}

bool isFlatpakApplicationPath(const QString &c)
{
    if (c.isEmpty())
        return false;
    const auto [folder, name] = splitLast(c);
    if (!Flatpak::isValidAppId(name))
        return false;
    struct stat st;
    if (::lstat(QFile::encodeName(c).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    for (const Flatpak::Installation &installation : Flatpak::standardInstallations()) {
        const QString apps = canonicalPath(installation.appsFolder());
        if (!apps.isEmpty() && folder == apps)
            return true;
    }
    return false;
}

// An AppImage is one file directly in the user's Applications folder.
bool isAppImagePath(const QString &c)
{
    if (!c.endsWith(QLatin1String(".AppImage")))
        return false;
    const QString applications = canonicalPath(UserLocations::shared().userApplicationsFolder());
    struct stat st;
    return !applications.isEmpty() && splitLast(c).first == applications
        && ::lstat(QFile::encodeName(c).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool startsWithAfter(const QString &rel, const QString &sub)
{
    return rel == sub || rel.startsWith(sub + QLatin1Char('/'));
}

// The path a URL names, in clean form, and the type of the entry there
// (not followed); 0 when there is none or the path is not in clean form.
std::pair<QString, mode_t> entryOf(const QUrl &url)
{
    const QString path = localPathOf(url);
    if (const std::optional<mode_t> type = lookedAtType(path))
        return {path, *type};
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st;
    if (!isCleanAbsolutePath(encoded) || ::lstat(encoded.constData(), &st) != 0)
        return {path, 0};
    return {path, st.st_mode & S_IFMT};
}

// A symbolic link lying directly in one of the user's Trash folders, judged
// by where it lies: emptying removes the link itself.
bool isLinkInUserTrash(const QUrl &url)
{
    const auto [path, type] = entryOf(url);
    if (type != S_IFLNK)
        return false;
    const auto [folder, name] = splitLast(path);
    return !name.isEmpty() && lists().trashFolders.contains(canonicalPath(folder));
}

// The home Trash's "files" folder when it is one the gate empties (never
// reached through a link), and its "info" folder beside it.
std::optional<std::pair<QString, QString>> homeTrashFolders()
{
    const QString files = canonicalPath(UserLocations::shared().xdgTrashFiles());
    if (files.isEmpty() || !lists().trashFolders.contains(files))
        return std::nullopt;
    const QString info = splitLast(files).first + QStringLiteral("/info");
    // A link in place of "info" would lead anywhere.
    if (canonicalPath(info) != info)
        return std::nullopt;
    return std::pair{files, info};
}

} // namespace

bool isSymlink(const QUrl &url)
{
    const QString path = localPathOf(url);
    if (const std::optional<mode_t> type = lookedAtType(path))
        return *type == S_IFLNK;
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isOrphanTrashRecord(const QUrl &url)
{
    static const QString suffix = QStringLiteral(".trashinfo");
    const auto [path, type] = entryOf(url);
    if (type != S_IFREG)
        return false;
    const auto [folder, name] = splitLast(path);
    if (name.size() <= suffix.size() || !name.endsWith(suffix))
        return false;
    const auto trash = homeTrashFolders();
    if (!trash || canonicalPath(folder) != trash->second)
        return false;
    const QByteArray entry = QFile::encodeName(trash->first + QLatin1Char('/') + name.chopped(suffix.size()));
    struct stat st;
    return ::lstat(entry.constData(), &st) != 0 && errno == ENOENT;
}

namespace {

// isDeletable's rule for what is neither a link nor an orphan record, by
// its canonical path.
bool isCanonicalPathDeletable(const QString &c)
{
    if (c.isEmpty() || c == QLatin1String("/") || pathComponentCount(c) < 3 || isDenied(c))
        return false;
    return insideFirstBase(c, lists().allowedBases);
}

} // namespace

bool isDeletable(const QUrl &url)
{
    if (isLinkInUserTrash(url) || isOrphanTrashRecord(url))
        return true;
    return isCanonicalPathDeletable(canonicalOfNonLink(url));
}

bool isEntryDeletable(const QString &folder, const QString &name, quint32 type)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)) || !folder.startsWith(QLatin1Char('/')))
        return false;
    const QString path = folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
    // A record of the Trash is judged by what its entry is now.
    if (type == S_IFREG && name.endsWith(QLatin1String(".trashinfo")))
        return isDeletable(QUrl::fromLocalFile(path));
    if (type == S_IFLNK)
        return lists().trashFolders.contains(folder);
    return isCanonicalPathDeletable(path);
}

LookedAt::LookedAt(const QString &canonical, quint32 type)
    : m_previous(t_lookedAt), m_path(canonical), m_type(type & S_IFMT)
{
    t_lookedAt = this;
}

LookedAt::~LookedAt()
{
    t_lookedAt = m_previous;
}

bool isDownloadsItemDeletable(const QUrl &url)
{
    const QString c = canonicalOfNonLink(url);
    if (c.isEmpty() || !insideAnySafeFolder(c, UserLocations::shared().downloadsFolders()))
        return false;
    // Attributes of the item as it was named, not of its canonical path.
    struct stat st;
    if (::lstat(QFile::encodeName(localPathOf(url)).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const qint64 size = qint64(st.st_blocks) * 512;
    const qint64 modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    const double ageSeconds = double(QDateTime::currentMSecsSinceEpoch() - modifiedMs) / 1000.0;
    return ageSeconds / 86400.0 > kOldAfterDays || size > kLargeAboveBytes;
}

bool isUserContentDeletable(const QUrl &url)
{
    const QString c = canonicalOfNonLink(url);
    const QString &home = lists().home;
    if (c.isEmpty() || isDenied(c) || !isInsidePath(c, home))
        return false;
    // Depth counts from home, whatever home's own depth: nothing directly in
    // home, and every dot-folder of home is part of its "Library".
    if (pathComponentCount(c) - pathComponentCount(home) < 2 || UserLocations::isInHomeDotFolder(c, home))
        return false;
    QStringList libraries;
    for (const QString &root : UserLocations::shared().libraryRoots())
        libraries.append(canonicalPath(root));
    return !isAtOrBelowAny(c, libraries);
}

bool isLibraryLeftoverDeletable(const QUrl &url)
{
    const QString c = canonicalOfNonLink(url);
    if (c.isEmpty() || c == QLatin1String("/") || isAtOrBelowAny(c, lists().librarySupportExclusions))
        return false;
    return insideFirstBase(c, lists().librarySupportBases);
}

bool isPhotoCacheDeletable(const QUrl &url)
{
    static const QStringList refused{QStringLiteral("originals"), QStringLiteral("database"),
                                     QStringLiteral("scopes"), QStringLiteral("private/com.apple.photolibraryd")};
    static const QStringList allowed{QStringLiteral("resources/caches"), QStringLiteral("resources/renders"),
                                     QStringLiteral("resources/derivatives"),
                                     QStringLiteral("private/com.apple.mediaanalysisd")};
    const QString c = canonicalOfNonLink(url);
    if (c.isEmpty() || c == QLatin1String("/") || !isInsidePath(c, lists().home))
        return false;
    static const QString marker = QStringLiteral(".photoslibrary/");
    const qsizetype at = c.indexOf(marker);
    if (at < 0)
        return false;
    const QString rel = c.mid(at + marker.size());
    for (const QString &sub : refused) {
        if (startsWithAfter(rel, sub))
            return false;
    }
    return std::any_of(allowed.cbegin(), allowed.cend(), [&](const QString &sub) { return startsWithAfter(rel, sub); });
}

bool isStartupItemDeletable(const QUrl &url)
{
    const QString c = canonicalOfNonLink(url);
    return !c.isEmpty() && insideAnySafeFolder(c, UserLocations::shared().launchAgentFolders());
}

bool isUninstallTarget(const QUrl &url)
{
    const QString c = canonicalOfNonLink(url);
    if (c.isEmpty() || c == QLatin1String("/"))
        return false;
    if (c.endsWith(QLatin1String(".app"))) {
        if (c.startsWith(QLatin1String("/Applications/")))
            return true;
        if (isInsidePath(c, canonicalPath(UserLocations::shared().userApplicationsFolder())))
            return true;
    }
    if (isAppImagePath(c) || isFlatpakApplicationPath(c))
        return true;
    if (isAtOrBelowAny(c, lists().librarySupportExclusions))
        return false;
    return insideFirstBase(c, lists().librarySupportBases);
}

bool isFlatpakApplication(const QUrl &url)
{
    return isFlatpakApplicationPath(canonicalOfNonLink(url));
}

bool isInsideUserTrash(const QUrl &url)
{
    return isCanonicalPathInsideUserTrash(canonicalOf(url));
}

bool isCanonicalPathInLinkedBase(const QString &c)
{
    const QStringList &linked = lists().linkedBases;
    return !c.isEmpty()
        && std::any_of(linked.cbegin(), linked.cend(), [&](const QString &b) { return isInsidePath(c, b); });
}

bool isCanonicalPathInsideUserTrash(const QString &c)
{
    const QStringList &folders = lists().trashFolders;
    return !c.isEmpty()
        && std::any_of(folders.cbegin(), folders.cend(), [&](const QString &t) { return isInsidePath(c, t); });
}

} // namespace Nimbral::PathSafety
