#pragma once

#include <QUrl>

// The one gate every deletion passes. Each predicate reduces the URL to its
// canonical path and compares it, as text, against fixed lists of locations;
// symbolic links are never deletable (but for the Trash's own entries, which
// are removed as themselves), a listed base folder itself never is, and
// everything not explicitly allowed is refused. Safe to call from any
// thread.
namespace Nimbral::PathSafety {

// Is the item at this URL itself a symbolic link? (Folders above it are
// resolved by the other predicates, not refused.)
bool isSymlink(const QUrl &url);
// May the smart cleanup remove this? Emptying the Trash also takes the
// symbolic links lying directly in it (removed, never followed) and the
// records of the home Trash whose file is gone.
bool isDeletable(const QUrl &url);
// Is this an old (over 90 days) or large (at least 50 MiB) regular file in Downloads?
bool isDownloadsItemDeletable(const QUrl &url);
// Is this a user file inside the home folder but outside its Library?
bool isUserContentDeletable(const QUrl &url);
// Is this inside one of the folders where applications keep support data?
bool isLibraryLeftoverDeletable(const QUrl &url);
// Is this a regenerable part of a photo library?
bool isPhotoCacheDeletable(const QUrl &url);
// Is this inside the user's login-agent folders?
bool isStartupItemDeletable(const QUrl &url);
// May the uninstaller remove this application or leftover?
bool isUninstallTarget(const QUrl &url);
// Is this an application folder of the user's or the system's Flatpak
// installation? Such an application is removed by the flatpak command only,
// never moved.
bool isFlatpakApplication(const QUrl &url);

// Does this item already lie in the user's Trash? Such items are emptied, not
// moved to the Trash a second time.
bool isInsideUserTrash(const QUrl &url);
// The same for a path already in canonical form (as the gate judged it).
bool isCanonicalPathInsideUserTrash(const QString &canonical);
// Is this a record of the home Trash ("info/<name>.trashinfo", a regular
// file) whose entry ("files/<name>") is gone? Such a record describes nothing
// the desktop shows and goes when the Trash is emptied.
bool isOrphanTrashRecord(const QUrl &url);
// Does this canonical path lie in a base reached through a link? Such items
// may go to the Trash, but are never removed for good.
bool isCanonicalPathInLinkedBase(const QString &canonical);

// isDeletable for the entry `name` of the folder at the canonical path
// `folder`, whose type (the S_IFMT bits, the entry not followed) a look
// relative to that folder held open has just told: the same judgement
// without looking again.
bool isEntryDeletable(const QString &folder, const QString &name, quint32 type);

// A look the caller has just taken at the entry at `canonical` (a path
// whose folders were reached without a link), relative to its folder held
// open: while in scope, every predicate on this thread judges exactly that
// path by this look instead of looking again. Never outlives the look.
class LookedAt final {
public:
    LookedAt(const QString &canonical, quint32 type);
    ~LookedAt();
    LookedAt(const LookedAt &) = delete;
    LookedAt &operator=(const LookedAt &) = delete;

private:
    const LookedAt *m_previous;
    QString m_path;
    quint32 m_type;
    friend struct LookedAtAccess;
};

} // namespace Nimbral::PathSafety
