#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

namespace Nimbral {

// What a screen reader is told when something happens that Qt Quick 6.4
// sends no event for: a section opened from its row, a result that appears
// where the keyboard goes on.
class ScreenReader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // `row` was selected or left (its `Accessible.selected` changed): the
    // bus hears the row's selected state and its list's selection change.
    Q_INVOKABLE static void selectionChanged(QQuickItem *row);

    // The keyboard goes on at `control` because `source` appeared (a phase
    // holding it, or a result shown beside it): while `source` stays shown,
    // the control's description starts with what `source` heads itself with
    // (the `handedOnWords` it declares; else its shown headings before the
    // control; a result without headings, all its texts), so the result is
    // heard with the control. Call it
    // before giving `control` the focus. It is said once: when the keys
    // leave the control after it had them, it reads only itself again.
    Q_INVOKABLE static void handOn(QQuickItem *source, QQuickItem *control);

    // `control` no longer reads what was handed on to it (it was heard).
    Q_INVOKABLE static void letGo(QQuickItem *control);

    // Hands `source` on to the control that has the keys, once the lists
    // have let go of rows just removed. When none a reader can name has
    // them (a disabled control, a row that went, the window) and the keys
    // are in use, `fallback` takes them (else the control Tab reaches from
    // `source`; a list: its current row) and reads `source` as it does.
    // False when nothing could take it.
    Q_INVOKABLE static bool handOnToKeys(QQuickItem *source, QQuickItem *fallback);

    // Whether a control a reader can name and act on has the keys in the
    // window of `item` (see liveFocus).
    Q_INVOKABLE static bool liveKeys(QQuickItem *item);

    // Whether the keys are in use and elsewhere than on the screen that
    // holds `item`: in another window, or on a live control outside it
    // (the sidebar) while the screen has a control they can come to. Keys
    // that went with a control are nowhere yet.
    Q_INVOKABLE static bool keysAway(QQuickItem *item);

    // The screen that holds `item`: the outermost item around it with a
    // view model (`vm`); null when none does.
    static QQuickItem *screenOf(QQuickItem *item);

    // A reader asked `item` what it says, and it says what was handed on to
    // it or announced by it: the item that said it hears of it
    // (`readerHeard()`, where it has one).
    static void toldToReader(QQuickItem *item);

    // The control that has the keys in `window` once lists have dropped the
    // rows just removed, if it is one a reader can name and act on.
    static QQuickItem *liveFocus(QQuickWindow *window);

    // What `control` reads first because something handed the keyboard on
    // to it; empty when nothing did or that went.
    static QString handedOnWith(const QQuickItem *control);

    // Hides the announcements `item` holds, before it is destroyed: an item
    // that goes shows its children again on the way out, and a screen
    // reader would say a shown announcement anew (without its words).
    Q_INVOKABLE static void silence(QQuickItem *item);

    // The shown headings under `item`, in the order of its children; a
    // screen's title heads the screen, not one of its phases or results.
    static QStringList headings(const QQuickItem *item);
};

} // namespace Nimbral
