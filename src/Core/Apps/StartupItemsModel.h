#pragma once

#include "Models/StartupItem.h"
#include "Scanning/FileCleaner.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

namespace Nimbral {

// The user's launch items (launch-agent property lists and autostart entries)
// for the startup-items screen, and their removal to the Trash. Lives on the
// main thread; listing and removal run on workers.
class StartupItemsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<StartupItem> items READ items NOTIFY itemsChanged)
    Q_PROPERTY(bool didScan READ didScan NOTIFY didScanChanged)

public:
    explicit StartupItemsModel(QObject *parent = nullptr);

    const QList<StartupItem> &items() const { return m_items; }
    bool didScan() const { return m_didScan; }

    // Lists the items off the main thread, then publishes them and marks the
    // model scanned. A scan started later wins over one started earlier.
    Q_INVOKABLE void scan();
    // Moves the item's file to the Trash through the startup-item gate. The row
    // goes once the file is gone; a file that stayed (refused, or the Trash
    // failed) keeps its row, and removeFinished tells which happened and
    // whether the file went to a Trash (else it was deleted for good).
    Q_INVOKABLE void remove(const StartupItem &item);

    // How a removal ended for its item.
    struct Removal {
        bool removed = false;   // the file is gone, whatever the cleaner says
        bool toTrash = false;   // it went to a Trash (else it was gone already)
        bool cancelled = false; // cancelled while it waited: nothing was touched
    };
    // The removal itself, without a model: it goes on whoever waits for it.
    static QFuture<Removal> removal(const StartupItem &item);
    // Shows `items` as scanned, for a screen that takes over a list (an
    // older scan still on its way is dropped).
    void show(const QList<StartupItem> &items);
    // Takes out the rows of `ids` whose files went.
    void drop(const QSet<QUuid> &ids);

    // The listing itself, blocking: every launch-item file the session starts
    // at login, with its label in `locale` and its program, sorted by
    // lower-cased label (stable).
    static QList<StartupItem> listItems(const QString &locale = {});
    // One launch-item file: its label (else the file name without extension)
    // and its program (a non-empty program, else the first argument). A file
    // that cannot be read still gives an item.
    static StartupItem readItem(const QString &path, const QString &locale = {});
    // The removal gate of launch items, for every feature that removes one:
    // a launch-item file (never a link) that the session starts at login.
    static bool isRemovable(const QUrl &url);
    // The locale labels are read in: the interface language's.
    static QString labelLocale();

signals:
    void itemsChanged();
    void didScanChanged();
    void removeFinished(QUuid id, bool removed, bool toTrash);
    void removeCancelled(QUuid id);

private:
    QList<StartupItem> m_items;
    bool m_didScan = false;
    quint64 m_latestScan = 0;
};

} // namespace Nimbral
