#pragma once

#include "Models/InstalledApp.h"
#include "Models/LeftoverKind.h"
#include "Models/OrphanItem.h"
#include "Models/ScanProgress.h"
#include "Platform/Flatpak.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

namespace Nimbral {

// Where the uninstaller looks. The standard places read this machine; tests
// and benchmarks hand in fixture trees.
struct UninstallerPlaces {
    // A folder whose direct children are support items of one kind.
    struct LeftoverRoot {
        QString path;
        LeftoverKind kind = LeftoverKind::other;
        QStringList skippedNames; // children that are never entries
        // Linux applications keep folders here named after themselves
        // ($XDG_CONFIG_HOME): a folder's name is taken whole, an AppImage's
        // name matches it, and a folder no installed software answers to is
        // an orphan whatever its name.
        bool namedFolders = false;
        // Children are application identifiers as they stand (~/.var/app):
        // no extension is taken off.
        bool identifierNames = false;
    };

    // Application bundles (".app") directly inside, in order.
    QStringList applicationFolders;
    // Bundles here, and one folder deeper in the application folders, only
    // claim their support items; they are not listed.
    QStringList claimOnlyFolders;
    // ".AppImage" files directly inside.
    QString appImageFolder;
    QList<Flatpak::Installation> flatpakInstallations;
    QList<LeftoverRoot> leftoverRoots;
    // Folders of desktop entries (system packages included): each entry
    // answers to its file name, the program it runs and its name.
    QStringList desktopEntryFolders;
    // Installed software that is no listed application: the programs on
    // PATH, the system's configuration folders (/etc, $XDG_CONFIG_DIRS) and
    // the Debian package lists ("<package>[:arch].list") answer to their names.
    QStringList programFolders;
    QStringList systemConfigFolders;
    QStringList packageListFolders;

    static UninstallerPlaces standard();
};

struct UninstallerScanResult {
    QList<InstalledApp> apps;
    QList<OrphanItem> orphans;
};

// Finds the applications installed for the user with the support items they
// left in the user's folders, and the support items no installed application
// claims. Reads only; never changes anything.
class AppUninstaller final {
public:
    explicit AppUninstaller(UninstallerPlaces places = UninstallerPlaces::standard());

    // Runs on the scan pool; the callback is called on that worker, in order.
    QFuture<UninstallerScanResult> scan(ProgressCallback onProgress) const;

    // The scan itself, blocking.
    static UninstallerScanResult performScan(const UninstallerPlaces &places, const ProgressCallback &onProgress);

    // "Obsidian-1.4.16.AppImage" gives "Obsidian": the name without its
    // extension, cut before the first "-" or "_" that a digit or an
    // architecture word follows.
    static QString appImageName(const QString &fileName);
    // What the identifier tests compare: a leading team identifier and
    // "group." taken off a support item's name, lower-cased.
    static QString strippedName(const QString &fileName);

    const UninstallerPlaces &places() const { return m_places; }

private:
    UninstallerPlaces m_places;
};

} // namespace Nimbral
