#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace Nimbral {

// The one table of per-user locations: every macOS place the cleanup rules
// name, with its Linux counterparts beside it. Paths here are as the
// environment gives them (absolute, cleaned, not yet canonical); the safety
// gate canonicalises them and decides which may widen what it allows.
struct UserLocations {
    // A location with a stable label, so the gate can tell a base folder's own
    // protective entry from a different protected folder at the same path.
    struct Location {
        QString id;
        QString path;
    };

    QString home;       // the home folder, canonical
    QString cacheHome;  // $XDG_CACHE_HOME, else ~/.cache
    QString configHome; // $XDG_CONFIG_HOME, else ~/.config
    QString dataHome;   // $XDG_DATA_HOME, else ~/.local/share
    QString stateHome;  // $XDG_STATE_HOME, else ~/.local/state
    // The home Trash where the desktop (GLib) keeps it: under $XDG_DATA_HOME
    // as given when absolute, else ~/.local/share, whether or not that is
    // trusted as a base.
    QString trashHome;
    QString tempFolder; // the process's temporary folder
    // XDG user folders (documents, desktop, pictures, videos, music, downloads,
    // public share, templates); empty where unset or equal to home.
    QList<Location> userFolders;
    QString downloadFolder; // the XDG download folder, empty when none
    // The XDG bases among the four above whose variable named them through a link.
    QStringList linkedXdgBases;

    // Reads the environment now.
    static UserLocations resolve();
    // Resolved once per process (thread-safe) and kept.
    static const UserLocations &shared();

    QString inHome(const QString &relative) const;
    // A path as a person reads it: home itself "~", below it "~/...".
    QString withTilde(const QString &path) const;
    // A dot-folder directly under `home`, or anything inside one: keys,
    // keyrings, profiles and settings live there.
    static bool isInHomeDotFolder(const QString &path, const QString &home);

    // Literal system paths that are never deletable, compared as written.
    static const QStringList &deniedSystemPaths();
    // Home-relative places that are never deletable themselves.
    QList<Location> deniedLocations() const;
    // The user's own folders: the macOS ones and the XDG user folders.
    QList<Location> userFolderLocations() const;
    // Folders whose contents the smart cleanup may remove, in order.
    QList<Location> allowedBases() const;
    // Folders where an application keeps support data, in order.
    QList<Location> librarySupportBases() const;
    // Never removable by the support-data rules, at any depth.
    QStringList librarySupportExclusions() const;
    // "Library" of the user-content rule: the macOS Library and the XDG bases.
    QStringList libraryRoots() const;
    QList<Location> downloadsFolders() const;
    QList<Location> launchAgentFolders() const;
    // Folders whose immediate children the adware scan matches against known
    // family names, in scan order: the macOS ones, then the XDG counterparts.
    QStringList adwareSignatureRoots() const;
    // The XDG ones among them: their names were never proof of adware.
    QStringList xdgAdwareSignatureRoots() const;
    QString userApplicationsFolder() const;
    // "~/.var/app": the per-application data of Flatpak applications.
    QString flatpakDataFolder() const;
    // The user's Trash: folders whose entries are trashed items.
    QList<Location> trashFolders() const;
    QString xdgTrashFiles() const;
    QString xdgTrashInfo() const;

    // Candidate folders of the disk scanner.
    QStringList cacheFolders() const;
    QStringList browserCacheFolders() const;
    static const QStringList &browserCacheTopLevelNames();
    QStringList developerJunkFolders() const;
    QStringList logFolders() const;
};

} // namespace Nimbral
