#pragma once

#include <QAccessible>
#include <QString>

class QQuickItem;

namespace Nimbral {

// What Qt Quick 6.4 leaves out of the accessibility tree, put back for every
// item of the app: a disabled control reads as disabled; a button's Press
// (and a switch's Toggle) does exactly what a click does; a control that
// declares `accessibleRole` keeps that role (Qt resets the one set in QML);
// a list row that can be ticked reads as a check box (its checkable state
// never reaches the AT-SPI bus);
// every shown text that no control already reads is a static text of its
// own, so nothing on screen is silent; a dialog is named by its question
// (its first heading), which its buttons carry as their description, and
// described by what its popup declares as `accessibleDescription`, else by
// the rest of what it says (what it acts on, its warning); a
// control the keyboard was handed on to when its phase appeared reads that
// phase's headline first.
namespace AccessibleItems {

// Puts the fixes in place for all items made from then on; idempotent.
void install();

// Whether an event would have a reader speak an announcement with nothing
// in it (one hiding, or shown outside a window or without words); such
// events are not sent on.
bool saysNothing(const QAccessibleEvent *event);

// The role declared with `Accessible.role` (NoRole when none).
QAccessible::Role declaredRole(const QQuickItem *item);

// What a text item reads: its declared name, else its plain text.
QString shownText(const QQuickItem *item);

} // namespace AccessibleItems

} // namespace Nimbral
