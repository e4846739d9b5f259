#pragma once

#include "Platform/Flatpak.h"
#include "Scanning/FileCleaner.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

namespace Nimbral {

// How the remover reaches Flatpak.
struct AppRemoverOptions {
    QList<Flatpak::Installation> flatpakInstallations = Flatpak::standardInstallations();
    QString flatpakProgram = QStringLiteral("flatpak");
    // The system installation may wait for the administrator's password.
    int flatpakTimeoutMs = 5 * 60 * 1000;
};

// Moves applications and their support items to the Trash, one at a time,
// through the cleaner's removal layer; a Flatpak application is uninstalled
// by the flatpak command instead. Each item's fate is what was done to it:
// moved by the cleaner, or (for a Flatpak) its folder gone once the command
// ran. Never builds a script or a shell line.
class AppRemover final {
public:
    struct Item {
        QUrl url;
        qint64 size = 0; // as the scan measured it
        // The application this support item belongs to: it is touched only
        // once that application is gone. Empty for an item of its own.
        QUrl application;
        FoundObject found{}; // as the scan found it; acted on only while unchanged
    };
    struct Result {
        QSet<QString> trashed; // paths (as given) of the items this run removed
        qint64 freed = 0;      // their sizes, each path counted once
        // Cancelled while it waited for its turn: nothing was touched.
        bool cancelled = false;
    };
    using Options = AppRemoverOptions;

    // Blocking. Applications and items of their own are handled first, in
    // order, then support items; a path given twice counts once. An item is
    // passed on only when it is no symbolic link, the gate says yes and
    // something is there; a support item only when this run removed every
    // application it was given for.
    static Result recycle(const QList<Item> &items, const DeletionGate &gate, const Options &options = {});
    // The same on the removal pool.
    static QFuture<Result> recycleAsync(QList<Item> items, DeletionGate gate, Options options = {});

    // The flatpak command's arguments for an application folder of one of the
    // installations; nothing when the folder is none or its name is no valid
    // application identifier.
    static std::optional<QStringList> flatpakArguments(const QString &path,
                                                       const QList<Flatpak::Installation> &installations);
};

} // namespace Nimbral
