/*
 * Works out where the user's home, standard folders, XDG base folders, temp folder and Trash are.
 * From these it builds named lists of places to deny, allow or scan. resolve computes everything
 * once from the environment and QStandardPaths, and shared keeps that result for the whole
 * process. Each list method builds its answer from those resolved fields and fixed relative paths.
 * Each XDG base is first validated alone by xdgBase and then checked against the other bases.
 */
#include "Platform/UserLocations.h"

#include "Platform/CanonicalPath.h"

#include <QDir>
#include <QStandardPaths>

namespace Nimbral {

namespace {

// Home-relative places that stay protected whatever the XDG bases are.
const QStringList &macDeniedRelative();

// The XDG base a variable names, when it may be trusted: inside home; no
// dot-folder of home or place inside one (keys, keyrings and profiles live
// there) unless it is the base's own standard place, or lies inside the
// standard cache folder for the cache base; neither a protected place of
// home (the user's own folders among them), nor a folder holding one or
// lying inside one. Anything else (relative, empty, outside home, unsafe)
// leaves the standard default in force. `linked` tells whether the value
// that was used named its folder through a link.
QString xdgBase(const char *variable, const QString &home, const QString &fallback,
                const QList<UserLocations::Location> &userFolders, bool &linked)
{
    linked = false;
    const QString standard = home + QLatin1Char('/') + fallback;
    const QString value = qEnvironmentVariable(variable);
    // Only absolute values count; an empty or relative one keeps the standard place.
    if (!value.startsWith(QLatin1Char('/')))
        return standard;
    // Every later test uses the resolved form, so a link that leads out of home or into a
    // protected place is judged by where it lands.
    const QString canonical = canonicalPath(value);
    if (!isInsidePath(canonical, home))
        return standard;
    // The base's own standard place passes even though it is a dot-folder, as ~/.config does for
    // XDG_CONFIG_HOME. XDG_CONFIG_HOME=~/.ssh is refused.
    if (UserLocations::isInHomeDotFolder(canonical, home) && canonical != canonicalPath(standard)) {
        // A cache set elsewhere inside ~/.cache, such as ~/.cache/alt, still passes although it is
        // not the standard place.
        const bool inCacheFolder = qstrcmp(variable, "XDG_CACHE_HOME") == 0
            && isInsidePath(canonical, canonicalPath(home + QStringLiteral("/.cache")));
        if (!inCacheFolder)
            return standard;
    }
    QStringList protectedPlaces;
    for (const QString &relative : macDeniedRelative())
        protectedPlaces.append(canonicalPath(home + QLatin1Char('/') + relative));
    for (const UserLocations::Location &folder : userFolders)
        protectedPlaces.append(canonicalPath(folder.path));
    for (const QString &place : protectedPlaces) {
        // A value is refused when it equals, lies inside or holds a protected place. With
        // ~/Documents protected, XDG_DATA_HOME=~/Documents/data is refused, and home itself holds
        // every protected place.
        if (place == canonical || isInsidePath(place, canonical) || isInsidePath(canonical, place))
            return standard;
    }
    // The variable may name home by another of its names; only links below
    // that count.
    QString given = QDir::cleanPath(value);
    const QString rawHome = QDir::cleanPath(QDir::homePath());
    // The prefix is matched on the cleaned raw home plus a slash, so a sibling such as
    // /home/alice2 is not rewritten.
    if (given.startsWith(rawHome + QLatin1Char('/')))
        given = home + given.mid(rawHome.size());
    // Say home resolves to /data/alice while HOME=/home/alice is a link. /home/alice/.cache is
    // then rewritten to /data/alice/.cache and matches, so linked stays false; only a link below
    // home makes the two differ.
    linked = given != canonical;
    return canonical;
}

// The Trash in the data folder g_get_user_data_dir() names: the variable
// as it stands when set, else ~/.local/share (a relative value is no value,
// as the XDG rules and later GLib have it). Home's own spelling is taken
// for home's other names, so only links below it show.
QString glibTrash(const QString &home)
{
    const QString value = qEnvironmentVariable("XDG_DATA_HOME");
    if (!value.startsWith(QLatin1Char('/')))
        return home + QStringLiteral("/.local/share/Trash");
    QString given = QDir::cleanPath(value);
    const QString rawHome = QDir::cleanPath(QDir::homePath());
    // Home itself is rewritten as well, so XDG_DATA_HOME equal to home gives home followed by
    // /Trash.
    if (given == rawHome || given.startsWith(rawHome + QLatin1Char('/')))
        given = home + given.mid(rawHome.size());
    // A value of "/" would otherwise give "//Trash".
    return given == QLatin1String("/") ? QStringLiteral("/Trash") : given + QStringLiteral("/Trash");
}

QString userFolder(QStandardPaths::StandardLocation location, const QString &home)
{
    const QString path = QStandardPaths::writableLocation(location);
    // An empty or relative answer gives no folder.
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    const QString cleaned = QDir::cleanPath(path);
    // A user folder "disabled" by pointing it at home is no folder at all.
    if (cleaned == home || canonicalPath(cleaned) == home)
        return {};
    return cleaned;
}

const QStringList &macDeniedRelative()
{
    // Used both to build deniedLocations and, once resolved, as protected places inside xdgBase.
    static const QStringList list{
        QStringLiteral("Library"),        QStringLiteral("Documents"),
        QStringLiteral("Desktop"),        QStringLiteral("Pictures"),
        QStringLiteral("Movies"),         QStringLiteral("Music"),
        QStringLiteral("Downloads"),      QStringLiteral("Public"),
        QStringLiteral("Applications"),   QStringLiteral("Library/Caches"),
        QStringLiteral("Library/Logs"),   QStringLiteral("Library/Application Support"),
        QStringLiteral(".Trash"),
    };
    return list;
}

// The user's own folders among them.
const QStringList &macUserFolders()
{
    static const QStringList list{
        QStringLiteral("Documents"), QStringLiteral("Desktop"), QStringLiteral("Pictures"),
        QStringLiteral("Movies"),    QStringLiteral("Music"),   QStringLiteral("Downloads"),
        QStringLiteral("Public"),
    };
    return list;
}

const QStringList &macAllowedRelative()
{
    static const QStringList list{
        QStringLiteral("Library/Caches"),
        QStringLiteral("Library/Logs"),
        QStringLiteral("Library/Application Support/CrashReporter"),
        QStringLiteral("Library/Developer/Xcode/DerivedData"),
        QStringLiteral("Library/Developer/Xcode/Archives"),
        QStringLiteral("Library/Developer/Xcode/iOS DeviceSupport"),
        QStringLiteral("Library/Developer/Xcode/watchOS DeviceSupport"),
        QStringLiteral("Library/Developer/Xcode/tvOS DeviceSupport"),
        QStringLiteral("Library/Developer/CoreSimulator/Caches"),
        QStringLiteral(".Trash"),
    };
    return list;
}

const QStringList &macSupportRelative()
{
    static const QStringList list{
        QStringLiteral("Library/Caches"),
        QStringLiteral("Library/Application Support"),
        QStringLiteral("Library/Preferences"),
        QStringLiteral("Library/Logs"),
        QStringLiteral("Library/Containers"),
        QStringLiteral("Library/Group Containers"),
        QStringLiteral("Library/Saved Application State"),
        QStringLiteral("Library/HTTPStorages"),
        QStringLiteral("Library/WebKit"),
        QStringLiteral("Library/Cookies"),
        QStringLiteral("Library/Safari"),
        QStringLiteral("Library/Mail"),
    };
    return list;
}

// These ids are shared by several lists, so one place carries the same id in each.
const QString kCacheId = QStringLiteral("xdg:cache");
const QString kConfigId = QStringLiteral("xdg:config");
const QString kDataId = QStringLiteral("xdg:data");
const QString kStateId = QStringLiteral("xdg:state");
const QString kTrashFilesId = QStringLiteral("xdg:trash/files");

} // namespace

UserLocations UserLocations::resolve()
{
    UserLocations l;
    const QString rawHome = QDir::homePath();
    l.home = canonicalPath(rawHome);
    // When the home path does not resolve, the cleaned raw path is used so home still has a usable
    // value.
    if (l.home.isEmpty())
        l.home = QDir::cleanPath(rawHome);
    // The temp folder is only cleaned, not resolved through links.
    l.tempFolder = QDir::cleanPath(QDir::tempPath());

    const struct {
        QStandardPaths::StandardLocation location;
        const char *id;
    } folders[] = {
        {QStandardPaths::DocumentsLocation, "xdg:documents"},
        {QStandardPaths::DesktopLocation, "xdg:desktop"},
        {QStandardPaths::PicturesLocation, "xdg:pictures"},
        {QStandardPaths::MoviesLocation, "xdg:videos"},
        {QStandardPaths::MusicLocation, "xdg:music"},
        // Labelled like the macOS Downloads: both are the one downloads folder.
        {QStandardPaths::DownloadLocation, "Downloads"},
        {QStandardPaths::PublicShareLocation, "xdg:publicshare"},
        {QStandardPaths::TemplatesLocation, "xdg:templates"},
    };
    for (const auto &folder : folders) {
        // userFolder gets the resolved home, so a user folder pointed at home is dropped here.
        const QString path = userFolder(folder.location, l.home);
        if (path.isEmpty())
            continue;
        l.userFolders.append({QString::fromLatin1(folder.id), path});
        // The downloads folder is also kept on its own for downloadsFolders.
        if (folder.location == QStandardPaths::DownloadLocation)
            l.downloadFolder = path;
    }
    // Indexed in the same order as bases below (cache, config, data, state), so &base - bases
    // picks the matching flag.
    bool linked[4] = {};
    // The user folders are collected first because xdgBase treats them as protected places.
    l.cacheHome = xdgBase("XDG_CACHE_HOME", l.home, QStringLiteral(".cache"), l.userFolders, linked[0]);
    l.configHome = xdgBase("XDG_CONFIG_HOME", l.home, QStringLiteral(".config"), l.userFolders, linked[1]);
    l.dataHome = xdgBase("XDG_DATA_HOME", l.home, QStringLiteral(".local/share"), l.userFolders, linked[2]);
    l.stateHome = xdgBase("XDG_STATE_HOME", l.home, QStringLiteral(".local/state"), l.userFolders, linked[3]);
    // Two bases in one place, or one holding another, would let the rules of
    // one reach into the other (the cache rule into application data): each
    // base so placed falls back to its standard place.
    struct Base {
        QString *path;
        const char *fallback;
    };
    const Base bases[] = {{&l.cacheHome, ".cache"}, {&l.configHome, ".config"},
                          {&l.dataHome, ".local/share"}, {&l.stateHome, ".local/state"}};
    for (const Base &base : bases) {
        // inHome joins the resolved home the same way xdgBase builds its fallback, so a base that
        // fell back compares equal here.
        const QString standard = l.inHome(QString::fromLatin1(base.fallback));
        // A base already at its standard place is never reset, so the standard place wins when it
        // meets a non-standard base.
        if (*base.path == standard)
            continue;
        for (const Base &other : bases) {
            // other.path != base.path compares pointers, so a base is never tested against itself.
            if (other.path != base.path
                && (*other.path == *base.path || isInsidePath(*other.path, *base.path))) {
                *base.path = standard;
                // A base sent back to its standard place no longer names its folder through a
                // link.
                linked[&base - bases] = false;
                break;
            }
        }
    }
    // Only bases still marked after the overlap pass are listed as linked.
    for (const Base &base : bases) {
        if (linked[&base - bases])
            l.linkedXdgBases.append(*base.path);
    }
    // The Trash follows the raw XDG_DATA_HOME, not dataHome, so a value xdgBase refused still
    // places the Trash where GLib would look.
    l.trashHome = glibTrash(l.home);
    return l;
}

const UserLocations &UserLocations::shared()
{
    // Built on first use and kept for the process, so a later change to the environment is not
    // seen.
    static const UserLocations locations = resolve();
    return locations;
}

bool UserLocations::isInHomeDotFolder(const QString &path, const QString &home)
{
    // The character just after home and its slash starts the next name, so a dot there means the
    // path is or lies in a dot-folder of home, such as /home/a/.config/x.
    return isInsidePath(path, home) && path.at(home.size() + 1) == QLatin1Char('.');
}

QString UserLocations::inHome(const QString &relative) const
{
    return home + QLatin1Char('/') + relative;
}

QString UserLocations::withTilde(const QString &path) const
{
    // For example, /home/a/Music gives ~/Music, and home itself gives ~.
    if (path == home)
        return QStringLiteral("~");
    // A sibling such as "/home/user2" is not below "/home/user".
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

const QStringList &UserLocations::deniedSystemPaths()
{
    static const QStringList list{
        // The macOS system places.
        QStringLiteral("/"), QStringLiteral("/System"), QStringLiteral("/Library"),
        QStringLiteral("/Applications"), QStringLiteral("/usr"), QStringLiteral("/bin"),
        QStringLiteral("/sbin"), QStringLiteral("/etc"), QStringLiteral("/var"),
        QStringLiteral("/private"), QStringLiteral("/cores"), QStringLiteral("/Volumes"),
        QStringLiteral("/opt"), QStringLiteral("/dev"), QStringLiteral("/tmp"),
        // Their Linux neighbours.
        QStringLiteral("/boot"), QStringLiteral("/home"), QStringLiteral("/root"),
        QStringLiteral("/srv"), QStringLiteral("/lib"), QStringLiteral("/lib64"),
        QStringLiteral("/usr/local"), QStringLiteral("/run"), QStringLiteral("/proc"),
        QStringLiteral("/sys"), QStringLiteral("/mnt"), QStringLiteral("/media"),
        QStringLiteral("/snap"), QStringLiteral("/var/tmp"),
    };
    return list;
}

QList<UserLocations::Location> UserLocations::deniedLocations() const
{
    // Home itself is denied as a whole, besides every place inside it listed after.
    QList<Location> list{{QStringLiteral("home"), home}};
    for (const QString &relative : macDeniedRelative())
        list.append({relative, inHome(relative)});
    list.append({kCacheId, cacheHome});
    list.append({kConfigId, configHome});
    list.append({kDataId, dataHome});
    list.append({kStateId, stateHome});
    list.append({QStringLiteral("~/.local"), inHome(QStringLiteral(".local"))});
    // dataHome's Trash and the Trash GLib uses share one id. They differ when xdgBase refused the
    // variable or resolved a link in it.
    list.append({QStringLiteral("xdg:trash"), dataHome + QStringLiteral("/Trash")});
    list.append({QStringLiteral("xdg:trash"), trashHome});
    list.append({kTrashFilesId, xdgTrashFiles()});
    list.append({QStringLiteral("xdg:trash/info"), xdgTrashInfo()});
    list.append(userFolders);
    return list;
}

QList<UserLocations::Location> UserLocations::userFolderLocations() const
{
    QList<Location> list;
    for (const QString &relative : macUserFolders())
        list.append({relative, inHome(relative)});
    list.append(userFolders);
    return list;
}

QList<UserLocations::Location> UserLocations::allowedBases() const
{
    QList<Location> list;
    for (const QString &relative : macAllowedRelative())
        list.append({relative, inHome(relative)});
    list.append({kCacheId, cacheHome});
    list.append({kTrashFilesId, xdgTrashFiles()});
    list.append({QStringLiteral("temp"), tempFolder});
    return list;
}

QList<UserLocations::Location> UserLocations::librarySupportBases() const
{
    QList<Location> list;
    for (const QString &relative : macSupportRelative())
        list.append({relative, inHome(relative)});
    // The four resolved XDG bases join the fixed Library places, so a base set by a variable is
    // covered wherever it lies in home.
    list.append({kCacheId, cacheHome});
    list.append({kConfigId, configHome});
    list.append({kDataId, dataHome});
    list.append({kStateId, stateHome});
    // Flatpak keeps each application's own home (its container) here.
    list.append({QStringLiteral("flatpak:var/app"), flatpakDataFolder()});
    return list;
}

// dataHome is among librarySupportBases, and these four folders inside it are returned as
// exclusions from it.
QStringList UserLocations::librarySupportExclusions() const
{
    // The user's Flatpak installation is changed only by the flatpak command.
    return {dataHome + QStringLiteral("/keyrings"), dataHome + QStringLiteral("/kwalletd"),
            dataHome + QStringLiteral("/Trash"), dataHome + QStringLiteral("/flatpak")};
}

QString UserLocations::flatpakDataFolder() const
{
    return inHome(QStringLiteral(".var/app"));
}

QStringList UserLocations::libraryRoots() const
{
    return {inHome(QStringLiteral("Library")), cacheHome, configHome, dataHome, stateHome};
}

QList<UserLocations::Location> UserLocations::downloadsFolders() const
{
    QList<Location> list{{QStringLiteral("Downloads"), inHome(QStringLiteral("Downloads"))}};
    // A second entry is added only when the configured downloads folder lies elsewhere, so no path
    // is listed twice.
    if (!downloadFolder.isEmpty() && downloadFolder != list.first().path)
        list.append({QStringLiteral("Downloads"), downloadFolder});
    return list;
}

QList<UserLocations::Location> UserLocations::launchAgentFolders() const
{
    // The autostart folder follows configHome, so it moves with an accepted XDG_CONFIG_HOME.
    return {{QStringLiteral("Library/LaunchAgents"), inHome(QStringLiteral("Library/LaunchAgents"))},
            {QStringLiteral("xdg:autostart"), configHome + QStringLiteral("/autostart")}};
}

QStringList UserLocations::adwareSignatureRoots() const
{
    return QStringList{inHome(QStringLiteral("Library/LaunchAgents")),
                       inHome(QStringLiteral("Library/Application Support")),
                       inHome(QStringLiteral("Library/Caches")),
                       inHome(QStringLiteral("Library/Preferences")),
                       inHome(QStringLiteral("Library/Internet Plug-Ins"))}
           + xdgAdwareSignatureRoots();
}

QStringList UserLocations::xdgAdwareSignatureRoots() const
{
    return {configHome + QStringLiteral("/autostart"), dataHome, cacheHome, configHome};
}

QString UserLocations::userApplicationsFolder() const
{
    return inHome(QStringLiteral("Applications"));
}

QList<UserLocations::Location> UserLocations::trashFolders() const
{
    return {{QStringLiteral(".Trash"), inHome(QStringLiteral(".Trash"))}, {kTrashFilesId, xdgTrashFiles()}};
}

QString UserLocations::xdgTrashFiles() const
{
    // Both Trash parts derive from trashHome, not from dataHome.
    return trashHome + QStringLiteral("/files");
}

QString UserLocations::xdgTrashInfo() const
{
    return trashHome + QStringLiteral("/info");
}

QStringList UserLocations::cacheFolders() const
{
    return {inHome(QStringLiteral("Library/Caches")), cacheHome};
}

QStringList UserLocations::browserCacheFolders() const
{
    // The XDG entries follow cacheHome, so they move with XDG_CACHE_HOME when it is accepted.
    return {
        inHome(QStringLiteral("Library/Caches/com.apple.Safari")),
        inHome(QStringLiteral("Library/Caches/Google/Chrome")),
        inHome(QStringLiteral("Library/Caches/Firefox")),
        inHome(QStringLiteral("Library/Caches/BraveSoftware")),
        inHome(QStringLiteral("Library/Caches/com.microsoft.edgemac")),
        cacheHome + QStringLiteral("/google-chrome"),
        cacheHome + QStringLiteral("/chromium"),
        cacheHome + QStringLiteral("/mozilla/firefox"),
        cacheHome + QStringLiteral("/BraveSoftware"),
        cacheHome + QStringLiteral("/microsoft-edge"),
    };
}

const QStringList &UserLocations::browserCacheTopLevelNames()
{
    // These are the first path parts of browserCacheFolders below Library/Caches or cacheHome:
    // Google covers Google/Chrome, and mozilla covers mozilla/firefox.
    static const QStringList names{
        QStringLiteral("com.apple.Safari"), QStringLiteral("Google"),
        QStringLiteral("Firefox"),          QStringLiteral("BraveSoftware"),
        QStringLiteral("com.microsoft.edgemac"),
        QStringLiteral("google-chrome"),    QStringLiteral("chromium"),
        QStringLiteral("mozilla"),          QStringLiteral("microsoft-edge"),
    };
    return names;
}

QStringList UserLocations::developerJunkFolders() const
{
    return {
        inHome(QStringLiteral("Library/Developer/Xcode/DerivedData")),
        inHome(QStringLiteral("Library/Developer/Xcode/iOS DeviceSupport")),
        inHome(QStringLiteral("Library/Developer/Xcode/watchOS DeviceSupport")),
        inHome(QStringLiteral("Library/Developer/Xcode/tvOS DeviceSupport")),
        inHome(QStringLiteral("Library/Developer/Xcode/Archives")),
        inHome(QStringLiteral("Library/Developer/CoreSimulator/Caches")),
    };
}

QStringList UserLocations::logFolders() const
{
    return {inHome(QStringLiteral("Library/Logs")),
            inHome(QStringLiteral("Library/Application Support/CrashReporter"))};
}

} // namespace Nimbral
